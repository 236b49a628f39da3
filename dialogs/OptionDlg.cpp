// dialogs/OptionDlg.cpp: controls, sample and marker handling, and Preview of the compression
// options dialog.
#include "dialogs/OptionDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/CQualitySweep.h"
#include "app/CStatusText.h"
#include "codec/CWvtComp.h"
#include "dialogs/AdvanceOption.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/LastUsedOptions.h"
#include "dialogs/QualityChart.h"
#include "dialogs/TargetControls.h"
#include "dialogs/TextFit.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"
#include "platform/qt/DibDraw.h"

namespace {

constexpr int kKeepMin = 1;
constexpr int kKeepMax = 1000;

COptionDlg::ExecHook& TheHook() {
  static COptionDlg::ExecHook hook;
  return hook;
}

COptionDlg::ChartHook& TheChartHook() {
  static COptionDlg::ChartHook hook;
  return hook;
}

int RoundHalfUp(double d) { return static_cast<int>(d + 0.5); }

QRect ToQRect(const CRect& rc) { return QRect(rc.left, rc.top, rc.Width(), rc.Height()); }

QLabel* Label(QWidget* pParent, const char* pszText, const char* pszName, int nId, int x, int y,
              int cx, int cy) {
  auto* pLabel = new QLabel(QString::fromLatin1(pszText), pParent);
  dlu::Place(pLabel, pszName, nId, x, y, cx, cy);
  return pLabel;
}

// The marker's pixels, drawn as lines that include their first point and stop before their
// last (outline clockwise from the top left), so every pixel is inverted exactly once.
std::vector<QRect> MarkerSegments(const CRect& rcMarker, const CRect& rcPreview) {
  const int l = rcMarker.left, t = rcMarker.top, r = rcMarker.right, b = rcMarker.bottom;
  const int cx = (l + r) / 2, cy = (t + b) / 2;
  std::vector<QRect> segments = {
      QRect(QPoint(l, t), QPoint(r - 1, t)),                   // top edge, left to right
      QRect(QPoint(r, t), QPoint(r, b - 1)),                   // right edge, downwards
      QRect(QPoint(l + 1, b), QPoint(r, b)),                   // bottom edge, right to left
      QRect(QPoint(l, t + 1), QPoint(l, b)),                   // left edge, upwards
      QRect(QPoint(rcPreview.left, cy), QPoint(l - 1, cy)),    // from the preview's left edge
      QRect(QPoint(r + 1, cy), QPoint(rcPreview.right, cy)),   // from its right edge
      QRect(QPoint(cx, rcPreview.top), QPoint(cx, t - 1)),     // from its top edge
      QRect(QPoint(cx, b + 1), QPoint(cx, rcPreview.bottom)),  // from its bottom edge
  };
  std::vector<QRect> result;
  for (const QRect& rc : segments)
    if (rc.isValid()) result.push_back(rc);
  return result;
}

}  // namespace

COptionDlg::COptionDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(QStringLiteral("Wavelet Compress Options"));
  setFont(dlu::DialogFont());
  // Below the template's 273 units: one row for the target.
  setFixedSize(dlu::X(413), dlu::Y(293));
  setMouseTracking(true);

  auto* pCompress =
      dlu::Place(new QPushButton(QStringLiteral("Compress"), this), "IDOK", 1, 287, 10, 85, 14);
  pCompress->setDefault(true);
  pCompress->setAutoDefault(true);
  auto* pCancel =
      dlu::Place(new QPushButton(QStringLiteral("Cancel"), this), "IDCANCEL", 2, 287, 29, 85, 14);
  // Reset shares its row with "Last Used": the defaults, or the options of the last compression.
  auto* pReset = dlu::Place(new QPushButton(QStringLiteral("Reset"), this), "IDC_RESET", 1068, 287,
                            48, 41, 14);
  m_buttonLastUsed = dlu::Place(new QPushButton(QStringLiteral("Last Used"), this), "IDC_LAST_USED",
                                -1, 331, 48, 41, 14);
  m_buttonChart =
      dlu::Place(new QPushButton(QStringLiteral("Chart"), this), "IDC_CHART", -1, 107, 145, 40, 15);
  auto* pAdvanced = dlu::Place(new QPushButton(QStringLiteral("Advanced Option"), this),
                               "IDC_ADVANCED_OPTION", 1003, 287, 67, 85, 14);
  auto* pPreview = dlu::Place(new QPushButton(QStringLiteral("Preview"), this), "IDC_PREVIEW", 1002,
                              107, 126, 40, 15);
  for (QPushButton* pButton :
       {pCancel, pReset, pAdvanced, pPreview, m_buttonLastUsed, m_buttonChart})
    pButton->setAutoDefault(false);
  connect(m_buttonLastUsed, &QPushButton::clicked, this, &COptionDlg::OnLastUsed);
  connect(m_buttonChart, &QPushButton::clicked, this, &COptionDlg::OnChart);
  connect(pCompress, &QPushButton::clicked, this, &COptionDlg::OnOK);
  connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pReset, &QPushButton::clicked, this, &COptionDlg::OnReset);
  connect(pAdvanced, &QPushButton::clicked, this, &COptionDlg::OnAdvancedOption);
  connect(pPreview, &QPushButton::clicked, this, &COptionDlg::OnPreview);

  Label(this, "Original image", "IDC_STATIC", -1, 102, 3, 45, 8)->setEnabled(false);
  Label(this, "Sample", "IDC_STATIC", -1, 43, 89, 24, 8)->setEnabled(false);
  Label(this, "Compressed Sample", "IDC_STATIC", -1, 166, 89, 65, 8)->setEnabled(false);

  dlu::Place(new QGroupBox(QStringLiteral(" Wavelet "), this), "IDC_STATIC", -1, 258, 94, 84, 85);
  m_groupWavelet = new QButtonGroup(this);
  static const struct {
    const char* pszText;
    const char* pszName;
  } kWavelets[] = {{"Standard Haar", "IDC_STD_HAAR"},
                   {"Non-standard Haar", "IDC_NONSTD_HAAR"},
                   {"Daubachies 4", "IDC_DAUB4"},
                   {"Daubachies 6", "IDC_DAUB6"},
                   {"Daubachies 8", "IDC_DAUB8"}};
  for (int i = 0; i < 5; ++i) {
    auto* pRadio = new QRadioButton(QString::fromLatin1(kWavelets[i].pszText), this);
    dlu::Place(pRadio, kWavelets[i].pszName, 1012 + i, 265, 105 + 14 * i, 74, 10);
    m_groupWavelet->addButton(pRadio, i);
  }

  dlu::Place(new QGroupBox(QStringLiteral(" Sample mode "), this), "IDC_STATIC", -1, 348, 94, 55,
             85);
  m_groupSample = new QButtonGroup(this);
  static const char* const kSampleModes[][2] = {
      {"H1V1", "IDC_H1V1"}, {"H2V1", "IDC_H2V1"}, {"H2V2", "IDC_H2V2"}};
  for (int i = 0; i < 3; ++i) {
    auto* pRadio = new QRadioButton(QString::fromLatin1(kSampleModes[i][0]), this);
    dlu::Place(pRadio, kSampleModes[i][1], 1006 + i, 360, 105 + 28 * i, 38, 10);
    m_groupSample->addButton(pRadio, i);
    if (i == 1) m_radioH2V1 = pRadio;
    if (i == 2) m_radioH2V2 = pRadio;
  }

  dlu::Place(new QGroupBox(QStringLiteral(" Keep Infomation ( 1 unit = 0.1 percent ) "), this),
             "IDC_STATIC", -1, 11, 185, 392, 60);
  Label(this, "GrayScale", "IDC_STATIC", -1, 15, 198, 44, 8);
  m_staticSpace1 = Label(this, "ColorSpace1", "IDC_COLOR_SPACE1", 1060, 15, 211, 44, 8);
  m_staticSpace2 = Label(this, "ColorSpace2", "IDC_COLOR_SPACE2", 1061, 15, 224, 44, 8);
  // Digits only, as the template's number-only edit boxes; an empty box is still possible.
  auto* pDigits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  static const char* const kEditNames[] = {"IDC_EDIT_KEEP0", "IDC_EDIT_KEEP1", "IDC_EDIT_KEEP2"};
  static const char* const kSliderNames[] = {"IDC_SLIDER_KEEP0", "IDC_SLIDER_KEEP1",
                                             "IDC_SLIDER_KEEP2"};
  QLineEdit* edits[3];
  QSlider* sliders[3];
  for (int i = 0; i < 3; ++i) {
    edits[i] = dlu::Place(new QLineEdit(this), kEditNames[i], 1083 + i, 60, 196 + 13 * i, 21, 12);
    edits[i]->setValidator(pDigits);
    edits[i]->setFrame(true);
    sliders[i] = dlu::Place(new QSlider(Qt::Horizontal, this), kSliderNames[i], 1009 + i, 84,
                            196 + 13 * i, 317, 12);
    sliders[i]->setTickPosition(QSlider::TicksBelow);
  }
  m_editKeep0 = edits[0];
  m_editKeep1 = edits[1];
  m_editKeep2 = edits[2];
  m_sliderKeep0 = sliders[0];
  m_sliderKeep1 = sliders[1];
  m_sliderKeep2 = sliders[2];
  static const char* const kScale[] = {"1",   "100", "200", "300", "400", "500",
                                       "600", "700", "800", "900", "1000"};
  for (int i = 0; i < 11; ++i) {
    // Under the slider positions 1, 100, ... 1000 (the track runs about 5 units in from each end).
    const int nCentre = 89 + (307 * (i == 0 ? 0 : 100 * i - 1)) / 999;
    Label(this, kScale[i], "IDC_STATIC", -1, nCentre - 9, 234, 18, 8)
        ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }

  m_staticPsnr = Label(this, "", "IDC_PSNR", 1081, 259, 251, 120, 14);
  m_staticPsnr->setAlignment(Qt::AlignCenter);
  m_staticRatio = Label(this, "", "IDC_RATIO", 1082, 34, 251, 198, 14);
  m_staticRatio->setAlignment(Qt::AlignCenter);

  m_pTarget = std::make_unique<CTargetControls>(this);
  m_pTarget->m_onChanged = [this] { MarkPreviewStale(); };
  m_comboTarget = m_pTarget->m_comboTarget;
  m_spinTarget = m_pTarget->m_spinTarget;
  m_staticTargetInfo = m_pTarget->m_staticTargetInfo;
  m_checkOptimize = m_pTarget->m_checkOptimize;

  // What the terms mean, one sentence each.
  m_buttonChart->setToolTip(QStringLiteral(
      "Compresses the whole image at a range of keep values and charts PSNR against size."));
  m_buttonLastUsed->setToolTip(
      QStringLiteral("Puts back every option as it was for the last compression."));
  static const char* const kWaveletTips[] = {
      ("The Haar wavelet on all rows, then on all columns: the fastest, and blocky at high "
       "compression."),
      ("The Haar wavelet one level at a time on rows and columns in turn (a pyramid): as fast, "
       "usually a little sharper."),
      "Daubechies' wavelet of 4 taps: smoother pictures than Haar at the same size.",
      "Daubechies' wavelet of 6 taps: smoother still, a little slower.",
      "Daubechies' wavelet of 8 taps: the smoothest and slowest of the five."};
  for (int i = 0; i < 5; ++i)
    m_groupWavelet->button(i)->setToolTip(QString::fromLatin1(kWaveletTips[i]));
  static const char* const kSampleTips[] = {
      "H1V1: both colour channels keep every pixel (no chroma subsampling).",
      "H2V1: the colour channels keep every second pixel across, which the eye hardly sees.",
      ("H2V2: the colour channels keep every second pixel across and down, a quarter of the "
       "data, which the eye hardly sees.")};
  for (int i = 0; i < 3; ++i)
    m_groupSample->button(i)->setToolTip(QString::fromLatin1(kSampleTips[i]));
  const QString kKeepTips[] = {
      QStringLiteral("GrayScale: share of the brightness (or grey) channel's largest wavelet "
                     "coefficients that is kept, in tenths of a percent."),
      QStringLiteral("ColorSpace1: share of the blue-difference colour channel's (Cb) largest "
                     "wavelet coefficients that is kept, in tenths of a percent."),
      QStringLiteral("ColorSpace2: share of the red-difference colour channel's (Cr) largest "
                     "wavelet coefficients that is kept, in tenths of a percent.")};
  for (QLabel* pLabel : findChildren<QLabel*>()) {
    if (pLabel->text() == QLatin1String("GrayScale")) pLabel->setToolTip(kKeepTips[0]);
  }
  m_staticSpace1->setToolTip(kKeepTips[1]);
  m_staticSpace2->setToolTip(kKeepTips[2]);
  for (int i = 0; i < 3; ++i) {
    edits[i]->setToolTip(kKeepTips[i]);
    sliders[i]->setToolTip(kKeepTips[i]);
  }

  connect(m_groupWavelet, &QButtonGroup::idToggled, this, [this] { MarkPreviewStale(); });
  connect(m_groupSample, &QButtonGroup::idToggled, this, [this] { MarkPreviewStale(); });

  for (int i = 0; i < 3; ++i) {
    QSlider* pSlider = sliders[i];
    connect(pSlider, &QSlider::valueChanged, this, [this, pSlider] {
      MarkPreviewStale();
      OnHScroll(pSlider);
    });
  }
  FitTextsToFont(this);
  connect(m_editKeep0, &QLineEdit::textChanged, this,
          [this] { OnChangeKeep(m_sliderKeep0, m_nKeep0); });
  connect(m_editKeep1, &QLineEdit::textChanged, this,
          [this] { OnChangeKeep(m_sliderKeep1, m_nKeep1); });
  connect(m_editKeep2, &QLineEdit::textChanged, this,
          [this] { OnChangeKeep(m_sliderKeep2, m_nKeep2); });
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::setVisible(bool bVisible) {
  if (bVisible && !m_bInitialized) OnInitDialog();
  QDialog::setVisible(bVisible);
}

int COptionDlg::exec() {
  if (TheHook()) {
    if (!m_bInitialized) OnInitDialog();
    return TheHook()(*this);
  }
  return QDialog::exec();
}

COptionDlg::ExecHook COptionDlg::SetExecHook(ExecHook hook) {
  return std::exchange(TheHook(), std::move(hook));
}

COptionDlg::ChartHook COptionDlg::SetChartHook(ChartHook hook) {
  return std::exchange(TheChartHook(), std::move(hook));
}

bool COptionDlg::IsInside(const CRect& rcInner, const CRect& rcOuter) {
  return CSampleGeometry::IsInside(rcInner, rcOuter);
}

void COptionDlg::TakeGeometry() {
  m_nSampleFit = m_geometry.GetFit();
  m_rcRegion = m_geometry.GetRegion();
  m_rcMarker = m_geometry.GetMarker();
  m_dScaleX = m_geometry.GetScaleX();
  m_dScaleY = m_geometry.GetScaleY();
}

void COptionDlg::OnInitDialog() {
  m_bInitialized = true;
  UpdateData(false);
  m_ptAnchor = CPoint(0, 0);

  // Sunken borders around the three image rectangles; they draw nothing inside and let the
  // mouse through to the dialog.
  const struct {
    QFrame** ppFrame;
    const char* pszName;
    int nId;
    CRect rc;
  } frames[] = {{&m_frameOriginal, "IDC_FRAME_ORIGINAL", 1001, m_rcPreview},
                {&m_frameSample, "IDC_FRAME_SAMPLE", 1004, m_rcSample},
                {&m_frameCompSample, "IDC_FRAME_COMP_SAMPLE", 1000, m_rcCompSample}};
  for (const auto& f : frames) {
    auto* pFrame = new QFrame(this);
    pFrame->setObjectName(QString::fromLatin1(f.pszName));
    pFrame->setProperty("ctrlId", f.nId);
    pFrame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    pFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    pFrame->setGeometry(ToQRect(f.rc).adjusted(-2, -2, 2, 2));
    pFrame->lower();
    pFrame->show();
    *f.ppFrame = pFrame;
  }

  m_geometry =
      CSampleGeometry(m_pOriginal ? m_pOriginal->GetImageSize() : CSize(0, 0), m_rcPreview);
  TakeGeometry();
  m_pSample.reset();
  if (m_pOriginal) {
    auto pSample = std::make_unique<CDib>(m_rcRegion.Size(), m_pOriginal->GetColorMode());
    // An image of one pixel's width or height leaves no sample, as does an image the codec
    // cannot take.
    if (m_rcRegion.IsRectEmpty() || !pSample->GetBits()) {
      MessageBox("Image created failed", MB_OK | MB_ICONWARNING);
    } else {
      m_pOriginal->CopyRectTo(pSample.get(), m_rcRegion);
      m_pSample = std::move(pSample);
    }
  }

  if (m_pOriginal) {
    // The original does not change while the dialog is open: stretch it once, reading only as
    // many of a large photograph's pixels as the preview can show.
    m_imgPreview = StretchDib(*m_pOriginal, QSize(m_rcPreview.Width(), m_rcPreview.Height()));
  }

  m_bUpdating = true;
  for (QSlider* pSlider : {m_sliderKeep0, m_sliderKeep1, m_sliderKeep2}) {
    pSlider->setRange(kKeepMin, kKeepMax);
    pSlider->setTickInterval(50);
    pSlider->setPageStep(50);
  }
  m_bUpdating = false;

  if (m_WavImg.GetChannels() == 1) {
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_sliderKeep1, m_staticSpace1, m_sliderKeep2, m_staticSpace2, m_editKeep1, m_editKeep2,
             m_radioH2V1, m_radioH2V2})
      pWidget->hide();
    m_WavImg.m_nSampleMode = SM_H1V1;
  }

  m_hArrow = QCursor(Qt::ArrowCursor);
  switch (m_nSampleFit) {
    case SAMPLE_ROWS:
      m_hMoveCursor = QCursor(Qt::SizeVerCursor);
      break;
    case SAMPLE_COLUMNS:
      m_hMoveCursor = QCursor(Qt::SizeHorCursor);
      break;
    case SAMPLE_BLOCK:
      m_hMoveCursor = QCursor(Qt::SizeAllCursor);
      break;
    default:
      m_hMoveCursor = m_hArrow;
      break;
  }

  UpdateControls();
  ShowGoal();
  m_buttonLastUsed->setEnabled(CLastUsedOptions::Exists());
  m_buttonChart->setEnabled(m_pOriginal != nullptr && m_pSample != nullptr);
}

bool COptionDlg::UpdateData(bool bSaveAndValidate) {
  if (!bSaveAndValidate) {
    m_bUpdating = true;
    for (auto [pGroup, nIndex] :
         {std::pair(m_groupWavelet, m_nWaveletRadio), std::pair(m_groupSample, m_nSampleRadio)}) {
      if (QAbstractButton* pButton = pGroup->button(nIndex)) {
        pButton->setChecked(true);
      } else if (QAbstractButton* pChecked = pGroup->checkedButton()) {
        pGroup->setExclusive(false);
        pChecked->setChecked(false);
        pGroup->setExclusive(true);
      }
    }
    m_staticPsnr->setText(m_strPsnr);
    m_staticRatio->setText(m_strRatio);
    for (auto [pEdit, nValue] : {std::pair(m_editKeep1, m_nKeep1), std::pair(m_editKeep2, m_nKeep2),
                                 std::pair(m_editKeep0, m_nKeep0)}) {
      // Rewriting an unchanged text would move the caret of a box being typed in.
      QString strValue = QString::number(nValue);
      if (pEdit->text() != strValue) pEdit->setText(strValue);
    }
    m_bUpdating = false;
    return true;
  }

  m_nWaveletRadio = m_groupWavelet->checkedId();
  m_nSampleRadio = m_groupSample->checkedId();
  for (auto [pEdit, pValue] : {std::pair(m_editKeep1, &m_nKeep1), std::pair(m_editKeep2, &m_nKeep2),
                               std::pair(m_editKeep0, &m_nKeep0)}) {
    bool bNumber = false;
    const int nValue = pEdit->text().trimmed().toInt(&bNumber);
    if (!bNumber) {
      MessageBox("Please enter an integer.", MB_OK | MB_ICONWARNING);
      return false;
    }
    if (nValue < kKeepMin || nValue > kKeepMax) {
      MessageBox("Please enter an integer between 1 and 1000.", MB_OK | MB_ICONWARNING);
      return false;
    }
    *pValue = nValue;
  }
  return true;
}

BOOL COptionDlg::UpdateOptions() {
  const bool bValid = UpdateData(true);
  // A validation failure is ignored here: the keep values come from the sliders, which always
  // hold a valid position.
  if (m_nSampleRadio >= 0) m_WavImg.m_nSampleMode = m_nSampleRadio;
  if (m_nWaveletRadio >= 0) m_WavImg.m_nWavelet = m_nWaveletRadio;
  m_WavImg.m_fKeep[0] = static_cast<float>(m_sliderKeep0->value()) / 10.0f;
  if (m_WavImg.GetChannels() == 3) {
    m_WavImg.m_fKeep[1] = static_cast<float>(m_sliderKeep1->value()) / 10.0f;
    m_WavImg.m_fKeep[2] = static_cast<float>(m_sliderKeep2->value()) / 10.0f;
  }
  return bValid ? TRUE : FALSE;
}

void COptionDlg::UpdateControls() {
  m_nSampleRadio = m_WavImg.m_nSampleMode;
  m_nWaveletRadio = m_WavImg.m_nWavelet;
  m_bUpdating = true;
  m_nKeep0 = RoundHalfUp(m_WavImg.m_fKeep[0] * 10.0);
  m_sliderKeep0->setValue(m_nKeep0);
  if (m_WavImg.GetChannels() == 3) {
    m_nKeep1 = RoundHalfUp(m_WavImg.m_fKeep[1] * 10.0);
    m_nKeep2 = RoundHalfUp(m_WavImg.m_fKeep[2] * 10.0);
    m_sliderKeep1->setValue(m_nKeep1);
    m_sliderKeep2->setValue(m_nKeep2);
  }
  m_bUpdating = false;
  UpdateData(false);
}

void COptionDlg::OnHScroll(QSlider* pSlider) {
  if (m_bUpdating) return;
  // The slider's position becomes its edit box's value; no other control changes.
  QLineEdit* pEdit = pSlider == m_sliderKeep0   ? m_editKeep0
                     : pSlider == m_sliderKeep1 ? m_editKeep1
                                                : m_editKeep2;
  int& nKeep = pSlider == m_sliderKeep0 ? m_nKeep0 : pSlider == m_sliderKeep1 ? m_nKeep1 : m_nKeep2;
  nKeep = pSlider->value();
  m_bUpdating = true;
  pEdit->setText(QString::number(nKeep));
  m_bUpdating = false;
}

void COptionDlg::OnChangeKeep(QSlider* pSlider, const int& nKeep) {
  if (m_bUpdating) return;
  // After a failed read nKeep still holds the last valid value, which the box then shows again.
  UpdateData(true);
  m_bUpdating = true;
  pSlider->setValue(nKeep);
  m_bUpdating = false;
  UpdateData(false);
}

void COptionDlg::OnReset() {
  m_WavImg.SetDefaultOptions();
  // A greyscale image has nothing to subsample, and its other sample-mode buttons are hidden:
  // it keeps H1V1 rather than a hidden checked H2V2.
  if (m_WavImg.GetChannels() == 1) m_WavImg.m_nSampleMode = SM_H1V1;
  UpdateControls();
  MarkPreviewStale();
}

void COptionDlg::OnAdvancedOption() {
  CAdvanceOption dlg(this);
  dlg.m_WavImg = m_WavImg;
  // The new settings take effect at the next Preview or at OK; nothing is refreshed here.
  if (dlg.exec() == QDialog::Accepted) {
    m_WavImg = dlg.m_WavImg;
    MarkPreviewStale();
  }
}

void COptionDlg::OnPreview() {
  UpdateOptions();
  UpdateGoal();
  if (!m_pSample || !m_pOriginal) return;
  if (m_goal.nKind != GOAL_SETTINGS || m_goal.bOptimize) return PreviewSearch();
  m_pCompSample = std::make_unique<CDib>();
  *m_pCompSample = *m_pSample;
  // The codec takes its own copy of the settings, described for the sample; the dialog's
  // settings go on describing the original.
  m_WavImg.SetImage(*m_pCompSample);
  auto pCodec = std::make_unique<CWvtComp>(m_pCompSample.get(), m_WavImg);
  m_WavImg.SetImage(*m_pOriginal);
  // A failed compression leaves in the sample whatever the driver wrote; the texts follow it.
  if (pCodec->Compress() == 0 && !pCodec->GetMessage().empty())
    MessageBox(pCodec->GetMessage(), pCodec->GetMessageType());
  update(ToQRect(m_rcCompSample));

  ShowPreviewTexts(m_pCompSample->GetPsnr(*m_pSample), pCodec->GetRatio());
  m_bPreviewStale = false;
  ShowPreviewState();
  UpdateData(false);
}

void COptionDlg::ShowPreviewTexts(double fPsnr, double fRatio) {
  m_strPsnr = QString::fromStdString(CStatusText::PreviewPsnr(fPsnr));
  const DWORD nBytes = m_pCompSample ? m_pCompSample->GetBitsSize() : 0;
  m_strRatio = QString::fromStdString(CStatusText::PreviewRatio(fRatio, nBytes));
}

void COptionDlg::OnOK() {
  if (!UpdateOptions()) return;
  UpdateGoal();
  accept();
}

void COptionDlg::DrawMarker(QPainter& painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // White XOR the pixel inverts it; a second pass restores it.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  for (const QRect& rc : MarkerSegments(m_rcMarker, m_rcPreview)) painter.fillRect(rc, Qt::white);
  painter.restore();
}

QRegion COptionDlg::MarkerRegion() const {
  QRegion region;
  for (const QRect& rc : MarkerSegments(m_rcMarker, m_rcPreview)) region += rc;
  return region;
}

void COptionDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_imgPreview.isNull()) painter.drawImage(ToQRect(m_rcPreview).topLeft(), m_imgPreview);
  if (m_pSample) DrawDibCentered(painter, *m_pSample, m_rcSample);
  if (m_pCompSample) {
    DrawDibCentered(painter, *m_pCompSample, m_rcCompSample);
    // Out of date: veiled until the next Preview.
    if (m_bPreviewStale) {
      QColor veil = palette().color(QPalette::Window);
      veil.setAlpha(170);
      painter.fillRect(ToQRect(m_rcCompSample), veil);
    }
  }
  if (m_pOriginal) DrawMarker(painter);
}

void COptionDlg::mousePressEvent(QMouseEvent* pEvent) {
  const QPoint pos = pEvent->position().toPoint();
  if (pEvent->button() == Qt::LeftButton && m_rcPreview.PtInRect(CPoint(pos.x(), pos.y())))
    m_ptAnchor = CPoint(pos.x(), pos.y());
  QDialog::mousePressEvent(pEvent);
}

void COptionDlg::mouseMoveEvent(QMouseEvent* pEvent) {
  const QPoint pos = pEvent->position().toPoint();
  const CPoint point(pos.x(), pos.y());
  const bool bInPreview = m_rcPreview.PtInRect(point);
  setCursor(m_pOriginal && m_pSample && bInPreview ? m_hMoveCursor : m_hArrow);

  if ((pEvent->buttons() & Qt::LeftButton) && m_pOriginal && m_pSample &&
      m_geometry.CanDrag(point)) {
    // Only the old and new marker and the sample are repainted, never the whole preview.
    QRegion dirty = MarkerRegion();
    if (m_geometry.Drag(m_ptAnchor, point)) {
      TakeGeometry();
      dirty += MarkerRegion();
      m_ptAnchor = point;
      // Copies nothing when the region left the image; the sample then keeps its pixels.
      m_pOriginal->CopyRectTo(m_pSample.get(), m_rcRegion);
      update(dirty + ToQRect(m_rcSample));
      MarkPreviewStale();
    }
  }
  QDialog::mouseMoveEvent(pEvent);
}

// --- target, preview state, chart and last used --------------------------------------------

double COptionDlg::SampleTargetBytes(double fTargetBytes, long long nImagePixels,
                                     long long nSamplePixels) {
  if (nImagePixels <= 0) return 0.0;
  return fTargetBytes * static_cast<double>(nSamplePixels) / static_cast<double>(nImagePixels);
}

void COptionDlg::UpdateGoal() { m_goal = m_pTarget->GetGoal(); }

void COptionDlg::ShowGoal() {
  m_pTarget->SetImage(m_pOriginal);
  m_pTarget->SetGoal(m_goal);
}

void COptionDlg::MarkPreviewStale() {
  if (m_bPreviewStale || !m_pCompSample) return;
  m_bPreviewStale = true;
  ShowPreviewState();
}

void COptionDlg::ShowPreviewState() {
  // Disabled labels are drawn dimmed; the compressed sample gets a veil in paintEvent.
  m_staticPsnr->setEnabled(!m_bPreviewStale);
  m_staticRatio->setEnabled(!m_bPreviewStale);
  update(ToQRect(m_rcCompSample));
}

void COptionDlg::PreviewSearch() {
  CWavImg settings = m_WavImg;
  settings.SetImage(*m_pSample);
  ENCODE_GOAL goal = m_goal;
  // A size is a budget for the whole image: the sample gets the same bits per pixel.
  if (goal.nKind == GOAL_SIZE) {
    const CSize whole = m_pOriginal->GetImageSize(), part = m_pSample->GetImageSize();
    goal.fTarget = SampleTargetBytes(goal.fTarget, static_cast<long long>(whole.cx) * whole.cy,
                                     static_cast<long long>(part.cx) * part.cy);
  }
  CQualitySweep::SAMPLE_RESULT result;
  const bool bDone = CBackgroundJob::Run(
      this, QStringLiteral("Searching the settings on the sample..."),
      [&](const CBackgroundJob::ProgressFn& progress) {
        result = CQualitySweep::CompressSample(*m_pSample, settings, goal, progress);
      });
  // Cancelled: the last Preview stays as it was.
  if (!bDone || result.bCancelled) return;
  if (result.bOk) {
    m_pCompSample = std::move(result.pRecon);
    ShowPreviewTexts(result.fPsnr, result.fRatio);
  } else {
    // Unreachable or refused: the encoder's sentence (naming the nearest value) in place of the
    // ratio, and no compressed sample that could be taken for an answer.
    m_pCompSample.reset();
    m_strPsnr = QStringLiteral("PSNR");
    m_strRatio = QString::fromStdString(result.strMessage);
  }
  m_bPreviewStale = false;
  ShowPreviewState();
  update(ToQRect(m_rcCompSample));
  UpdateData(false);
}

void COptionDlg::OnChart() {
  UpdateOptions();
  if (!m_pOriginal || !m_pSample) return;
  const int nCurrent = m_sliderKeep0->value();
  const std::vector<int> keeps = CQualitySweep::SweepKeeps(nCurrent);
  std::vector<CHART_POINT> points;
  bool bSwept = false;
  const CWavImg settings = m_WavImg;
  if (!CBackgroundJob::Run(this, QStringLiteral("Compressing the image at every keep..."),
                           [&](const CBackgroundJob::ProgressFn& progress) {
                             bSwept = CQualitySweep::Sweep(*m_pOriginal, settings, keeps, progress,
                                                           points);
                           }) ||
      !bSwept)
    return;
  const CSize size = m_pOriginal->GetImageSize();
  CQualityChart chart(std::move(points), nCurrent, static_cast<long long>(size.cx) * size.cy, this);
  chart.PlaceClearOf(*this);
  const int nResult = TheChartHook() ? TheChartHook()(chart) : chart.exec();
  if (nResult != QDialog::Accepted || chart.GetChosenKeep() < 1) return;
  m_WavImg = CQualitySweep::SettingsAt(m_WavImg, chart.GetChosenKeep());
  UpdateControls();
  MarkPreviewStale();
}

void COptionDlg::OnLastUsed() {
  CWavImg settings = m_WavImg;
  ENCODE_GOAL goal = m_goal;
  if (!CLastUsedOptions::Load(settings, goal)) return;
  // A greyscale image has nothing to subsample, whatever the last image had.
  if (settings.GetChannels() == 1) settings.m_nSampleMode = SM_H1V1;
  m_WavImg = settings;
  m_goal = goal;
  UpdateControls();
  ShowGoal();
  MarkPreviewStale();
}
