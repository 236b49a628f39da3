// dialogs/AdvanceOption.h: the advanced options dialog: wavelet block size, entropy coding
// schema and the quantization precision of every subband, edited on a copy of the settings.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "codec/CWavImg.h"

class QButtonGroup;
class QSlider;
class QSpinBox;

class CAdvanceOption : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kColumns = 12;  // subbands 0 ... 11: block sizes up to 2048

  // The caller copies its settings into m_WavImg before running the dialog and reads them back
  // after Accepted; the dialog never reaches anything else.
  explicit CAdvanceOption(QWidget* pParent = nullptr);

  // Runs the dialog modally (or through the hook); Accepted after OK, Rejected after Cancel.
  int exec() override;

  // Sets the controls from m_WavImg. Runs once, when the dialog is first shown or run; a test
  // may call it directly.
  void OnInitDialog();
  // Shows one column per subband of the current block size (the colour row for colour images
  // only) and sets the visible spin boxes from m_WavImg's precisions.
  void ShowRows();
  // Stores block size, schema and the visible precisions into m_WavImg.
  void StoreOptions();
  // The "OK" button: StoreOptions, then close with Accepted.
  void OnOK();

  // Runs the dialog in place of the modal loop: the hook gets the initialised dialog and returns
  // the result (calling OnOK or reject as the user would). Returns the previous hook.
  using ExecHook = std::function<int(CAdvanceOption& dlg)>;
  static ExecHook SetExecHook(ExecHook hook);

  void setVisible(bool bVisible) override;

  // Controls, bound by id (objectName "IDC_SLIDER_BLOCK", "IDC_SPIN_GRAY0" ...).
  QSlider* m_sliderBlock = nullptr;
  int m_nSchemaRadio = -1;
  // Each spin box stands for the template's edit box and the spin box attached to it: the
  // number shown is the edit box, the value the spin box's position (1 ... 255).
  std::array<QSpinBox*, kColumns> m_spinGray{};
  std::array<QSpinBox*, kColumns> m_spinColor{};
  QButtonGroup* m_groupSchema = nullptr;

  CWavImg m_WavImg;

 private:
  void OnHScroll(int nPos);
  // Reads (TRUE) or writes (FALSE) the bound values: the entropy-schema choice.
  void UpdateData(bool bSaveAndValidate);

  bool m_bInitialized = false;
  bool m_bInitializing = false;
};
