// dialogs/TargetControls.h: the options dialog's target row: what Compress aims for (the
// settings as chosen, a file size in KB, a PSNR in dB, an SSIM), its value, what a size means in
// bits per pixel of the image, "Optimize settings" and what an optimised file is best at (the
// tuning). Turns the controls into an ENCODE_GOAL and back.
#pragma once

#include <functional>

#include "app/CTargetLogic.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CDib.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QWidget;

class CTargetControls {
 public:
  static constexpr double kBytesPerKB = CTargetLogic::kBytesPerKB;

  // Creates the row's controls on pDialog, in the template's dialog units below its 273 units.
  explicit CTargetControls(QWidget* pDialog);

  // The image the target is for (not owned): the size range, the default size and the bits
  // per pixel come from it.
  void SetImage(const CDib* pOriginal) { m_pOriginal = pOriginal; }
  // Shows the goal; a target not set yet starts from something sensible for the image.
  void SetGoal(const ENCODE_GOAL& goal);
  // The goal the controls show. Without "Optimize settings" a target is met by the keep alone,
  // every other knob fixed as the user set it.
  ENCODE_GOAL GetGoal() const;

  // Called after the user changed any of the controls.
  std::function<void()> m_onChanged;

  QComboBox* m_comboTarget = nullptr;      // IDC_TARGET
  QDoubleSpinBox* m_spinTarget = nullptr;  // IDC_TARGET_VALUE
  QLabel* m_staticTargetInfo = nullptr;    // IDC_TARGET_INFO: a size target in bits per pixel
  QCheckBox* m_checkOptimize = nullptr;    // IDC_OPTIMIZE
  QComboBox* m_comboTune = nullptr;        // IDC_TUNE: TUNE_* in their order, with Optimize

 private:
  void OnKind(int nKind);
  void ShowInfo();
  void Changed() const {
    if (!m_bUpdating && m_onChanged) m_onChanged();
  }

  const CDib* m_pOriginal = nullptr;
  // The values of both kinds, so switching between them keeps what was typed.
  double m_fSizeKB = 0.0;
  double m_fPsnrDB = 0.0;
  double m_fSsim = 0.0;
  bool m_bUpdating = false;
};
