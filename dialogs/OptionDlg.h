// dialogs/OptionDlg.h: the compression options dialog: sample mode, wavelet and keep
// percentages, a preview of the whole image with a marker that chooses a 128 x 128 sample, and
// Preview, which compresses that sample with the current settings and shows its reconstruction,
// PSNR and ratio. Block size, schema and precisions are edited through CAdvanceOption. Beside the
// settings: a target (a file size or a PSNR) and "Optimize settings", a quality chart over the
// keep percentage, and the options of the last compression.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "app/CSampleGeometry.h"
#include "app/CTargetLogic.h"
#include "codec/CWavImg.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CDib.h"
#include "platform/Geometry.h"
#include "platform/Types.h"

class CKeepControls;
class CModeControls;
class CQualityChart;
class CSamplePictures;
class CTargetControls;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class COptionDlg : public QDialog {
  Q_OBJECT

 public:
  // How the sample fits the image: the whole image, a band of rows, a band of columns, a block.
  enum { SAMPLE_WHOLE = 0, SAMPLE_ROWS = 1, SAMPLE_COLUMNS = 2, SAMPLE_BLOCK = 3 };

  // The caller sets m_pOriginal and copies its settings into m_WavImg (whose colour mode and
  // size describe the original) and its goal into m_goal before running the dialog, and reads
  // m_WavImg and m_goal after Accepted.
  explicit COptionDlg(QWidget* pParent = nullptr);
  ~COptionDlg() override;

  // Runs the dialog modally (or through the hook); Accepted after "Compress", Rejected after
  // "Cancel".
  int exec() override;
  // Runs the dialog in place of the modal loop: the hook gets the initialised dialog and returns
  // the result (calling OnOK or reject as the user would). Returns the previous hook.
  using ExecHook = std::function<int(COptionDlg& dlg)>;
  static ExecHook SetExecHook(ExecHook hook);

  // Sample, marker, scales, cursors and controls from m_pOriginal and m_WavImg. Runs once, when
  // the dialog is first shown or run; a test may call it directly.
  void OnInitDialog();
  // Stores the controls into m_WavImg (keep values from the sliders). FALSE when an edit box
  // held no valid value; its message has been shown and the settings are stored all the same.
  BOOL UpdateOptions();
  // Shows m_WavImg in the controls.
  void UpdateControls();
  void OnPreview();
  void OnAdvancedOption();
  void OnReset();
  // "Compress": UpdateOptions and UpdateGoal, and close with Accepted when every edit box was
  // valid.
  void OnOK();
  // "Chart": compresses the whole image at a range of keeps in the background and shows PSNR
  // against size; a point clicked there becomes the keep.
  void OnChart();
  // "Last Used": every control of both dialogs, and the target, as for the last compression.
  void OnLastUsed();
  // Stores the target controls into m_goal.
  void UpdateGoal();
  // Shows m_goal in the target controls.
  void ShowGoal();
  // TRUE once a setting or the sample changed after the last Preview: the compressed sample
  // and its texts are dimmed until the next Preview.
  bool IsPreviewStale() const { return m_bPreviewStale; }
  // Bytes a sample of nSamplePixels gets for a size target of fTargetBytes over nImagePixels:
  // the same bits per pixel.
  static double SampleTargetBytes(double fTargetBytes, long long nImagePixels,
                                  long long nSamplePixels) {
    return CTargetLogic::SampleTargetBytes(fTargetBytes, nImagePixels, nSamplePixels);
  }

  // Runs the chart in place of its modal loop (tests click a point here). Returns the previous.
  using ChartHook = std::function<int(CQualityChart& chart)>;
  static ChartHook SetChartHook(ChartHook hook);

  // TRUE when no edge of rcInner lies outside rcOuter (edges may coincide).
  static bool IsInside(const CRect& rcInner, const CRect& rcOuter);

  void setVisible(bool bVisible) override;

  // Controls (objectName = template id name, property "ctrlId" = numeric id).
  QLineEdit* m_editKeep2 = nullptr;  // IDC_EDIT_KEEP2, 1085
  QLineEdit* m_editKeep1 = nullptr;  // IDC_EDIT_KEEP1, 1084
  QLineEdit* m_editKeep0 = nullptr;  // IDC_EDIT_KEEP0, 1083
  QLabel* m_staticSpace2 = nullptr;  // IDC_COLOR_SPACE2, 1061
  QLabel* m_staticSpace1 = nullptr;  // IDC_COLOR_SPACE1, 1060
  QSlider* m_sliderKeep2 = nullptr;  // IDC_SLIDER_KEEP2, 1011
  QSlider* m_sliderKeep1 = nullptr;  // IDC_SLIDER_KEEP1, 1010
  QSlider* m_sliderKeep0 = nullptr;  // IDC_SLIDER_KEEP0, 1009
  int m_nWaveletRadio = -1;
  int m_nSampleRadio = -1;
  QString m_strPsnr = QStringLiteral("PSNR");
  QString m_strRatio = QStringLiteral("Image Data Compression Ratio");
  int m_nKeep1 = 1000;  // tenths of a percent, 1 ... 1000
  int m_nKeep2 = 1000;
  int m_nKeep0 = 1000;
  QRadioButton* m_radioH2V1 = nullptr;  // IDC_H2V1, 1007
  QRadioButton* m_radioH2V2 = nullptr;  // IDC_H2V2, 1008
  // The target row (owned by m_pTarget): settings, a size in KB or a PSNR in dB; its value;
  // what a size means in bits per pixel; "Optimize settings".
  QComboBox* m_comboTarget = nullptr;
  QDoubleSpinBox* m_spinTarget = nullptr;
  QLabel* m_staticTargetInfo = nullptr;
  QCheckBox* m_checkOptimize = nullptr;
  QPushButton* m_buttonLastUsed = nullptr;  // IDC_LAST_USED
  QPushButton* m_buttonChart = nullptr;     // IDC_CHART

  ENCODE_GOAL m_goal;

  CWavImg m_WavImg;
  const CDib* m_pOriginal = nullptr;    // not owned
  std::unique_ptr<CDib> m_pSample;      // a copy of m_rcRegion of the original
  std::unique_ptr<CDib> m_pCompSample;  // the sample's reconstruction by the last Preview

  // Fixed client pixels, whatever the dialog font.
  const CRect m_rcPreview{20, 22, 360, 142};
  const CRect m_rcSample{20, 162, 148, 290};
  const CRect m_rcCompSample{232, 162, 360, 290};
  CRect m_rcRegion;                     // the sample's rectangle in original-image pixels
  QFrame* m_frameOriginal = nullptr;    // IDC_FRAME_ORIGINAL, 1001
  QFrame* m_frameSample = nullptr;      // IDC_FRAME_SAMPLE, 1004
  QFrame* m_frameCompSample = nullptr;  // IDC_FRAME_COMP_SAMPLE, 1000
  CRect m_rcMarker;                     // client pixels, over the preview
  int m_nSampleFit = SAMPLE_WHOLE;
  double m_dScaleX = 1.0;  // image pixels per preview pixel
  double m_dScaleY = 1.0;
  CPoint m_ptAnchor;
  QCursor m_hArrow;
  QCursor m_hMoveCursor;

 protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;

 private:
  // Reads (true, with validation) or writes (false) the bound values. Reading stops at the first
  // edit box without a valid value, shows its message and returns false.
  bool UpdateData(bool bSaveAndValidate);
  // The keep value of a row: 0 grey, 1 and 2 colour.
  int& Keep(int nRow);
  // A slider moved: its edit box follows.
  void OnHScroll(int nRow);
  // An edit box changed: its value is read and its slider follows.
  void OnChangeKeep(int nRow);
  // Preview toward a target or with the search: a CEncoder on the sample, in the background.
  void PreviewSearch();
  // After any change of a setting or of the sample: the last Preview no longer shows them.
  void MarkPreviewStale();
  void ShowPreviewState();
  // The Preview texts for a sample reconstructed at fPsnr with the stream's ratio fRatio.
  void ShowPreviewTexts(double fPsnr, double fRatio);
  // Copies the sample geometry into the members that show it.
  void TakeGeometry();

  QButtonGroup* m_groupWavelet = nullptr;
  QButtonGroup* m_groupSample = nullptr;
  QLabel* m_staticPsnr = nullptr;   // IDC_PSNR, 1081
  QLabel* m_staticRatio = nullptr;  // IDC_RATIO, 1082
  bool m_bInitialized = false;
  bool m_bUpdating = false;  // the dialog itself is writing the controls
  bool m_bPreviewStale = false;
  std::unique_ptr<CTargetControls> m_pTarget;
  std::unique_ptr<CModeControls> m_pModes;
  std::unique_ptr<CKeepControls> m_pKeeps;
  std::unique_ptr<CSamplePictures> m_pPictures;
  CSampleGeometry m_geometry{CSize(0, 0), CRect(20, 22, 360, 142)};
};
