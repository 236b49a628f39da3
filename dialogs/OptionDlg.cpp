// dialogs/OptionDlg.cpp: controls, sample and marker handling, and Preview of the compression
// options dialog.
#include "dialogs/OptionDlg.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <utility>
#include <vector>

#include "app/CQualitySweep.h"
#include "app/CStatusText.h"
#include "app/CTargetLogic.h"
#include "codec/CWvtComp.h"
#include "dialogs/AdvanceOption.h"
#include "dialogs/CKeepControls.h"
#include "dialogs/CModeControls.h"
#include "dialogs/CSamplePictures.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/LastUsedOptions.h"
#include "dialogs/QualityChart.h"
#include "dialogs/TargetControls.h"
#include "dialogs/TextFit.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"

namespace {

// This is a function-local static: one hook shared by every dialog, created on first use and empty
// by default, so exec runs the normal modal loop.
COptionDlg::ExecHook& TheHook() {
  static COptionDlg::ExecHook hook;
  return hook;
}

COptionDlg::ChartHook& TheChartHook() {
  static COptionDlg::ChartHook hook;
  return hook;
}

int RoundHalfUp(double d) { return static_cast<int>(d + 0.5); }

QRect ToQRect(const CRect& rc) { return CSamplePictures::ToQRect(rc); }

QLabel* Label(QWidget* pParent, const char* pszText, const char* pszName, int nId, int x, int y,
              int cx, int cy) {
  auto* pLabel = new QLabel(QString::fromLatin1(pszText), pParent);
  dlu::Place(pLabel, pszName, nId, x, y, cx, cy);
  return pLabel;
}

}  // namespace

// The constructor builds every control but reads neither m_WavImg nor the image; OnInitDialog does
// that. The caller can therefore set the settings, the image and the goal between construction and
// exec.
COptionDlg::COptionDlg(QWidget* pParent)
    : QDialog(pParent),
      m_pPictures(std::make_unique<CSamplePictures>(m_rcPreview, m_rcSample, m_rcCompSample)) {
  setWindowTitle(QStringLiteral("Wavelet Compress Options"));
  setFont(dlu::DialogFont());
  // Below the template's 273 units: one row for the target.
  setFixedSize(dlu::X(413), dlu::Y(293));
  // Mouse tracking delivers mouseMoveEvent without a pressed button, so the cursor can change over
  // the preview.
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
  // In Qt an auto-default button becomes the default while it has focus. Turning that off leaves
  // Compress as the button Enter presses.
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

  // Disabled labels are drawn dimmed, as plain captions.
  Label(this, "Original image", "IDC_STATIC", -1, 102, 3, 45, 8)->setEnabled(false);
  Label(this, "Sample", "IDC_STATIC", -1, 43, 89, 24, 8)->setEnabled(false);
  Label(this, "Compressed Sample", "IDC_STATIC", -1, 166, 89, 65, 8)->setEnabled(false);

  // Created here, in the template's order, which is also the order of the Tab key.
  m_pModes = std::make_unique<CModeControls>(this);
  // These are aliases of the helpers' widgets. The helpers keep ownership with the dialog as
  // parent.
  m_groupWavelet = m_pModes->m_groupWavelet;
  m_groupSample = m_pModes->m_groupSample;
  m_radioH2V1 = m_pModes->m_radioH2V1;
  m_radioH2V2 = m_pModes->m_radioH2V2;
  m_pKeeps = std::make_unique<CKeepControls>(this);
  m_editKeep0 = m_pKeeps->m_edits[0];
  m_editKeep1 = m_pKeeps->m_edits[1];
  m_editKeep2 = m_pKeeps->m_edits[2];
  m_sliderKeep0 = m_pKeeps->m_sliders[0];
  m_sliderKeep1 = m_pKeeps->m_sliders[1];
  m_sliderKeep2 = m_pKeeps->m_sliders[2];
  m_staticSpace1 = m_pKeeps->m_staticSpace1;
  m_staticSpace2 = m_pKeeps->m_staticSpace2;

  m_staticPsnr = Label(this, "", "IDC_PSNR", 1081, 259, 251, 120, 14);
  m_staticPsnr->setAlignment(Qt::AlignCenter);
  m_staticRatio = Label(this, "", "IDC_RATIO", 1082, 34, 251, 198, 14);
  m_staticRatio->setAlignment(Qt::AlignCenter);

  m_pTarget = std::make_unique<CTargetControls>(this);
  // Any change to the target veils a shown reconstruction.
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
  // idToggled fires twice per change, once for the old button and once for the new.
  // MarkPreviewStale returns early on the second call.
  connect(m_groupWavelet, &QButtonGroup::idToggled, this, [this] { MarkPreviewStale(); });
  connect(m_groupSample, &QButtonGroup::idToggled, this, [this] { MarkPreviewStale(); });

  // MarkPreviewStale runs before OnHScroll checks m_bUpdating. Slider moves caused by typing,
  // Reset or Last Used therefore also veil the preview.
  m_pKeeps->m_onSlider = [this](int nRow) {
    MarkPreviewStale();
    OnHScroll(nRow);
  };
  // An edit change is not marked stale here. OnChangeKeep moves the slider, and that move marks
  // it.
  m_pKeeps->m_onEdit = [this](int nRow) { OnChangeKeep(nRow); };
  FitTextsToFont(this);
}

COptionDlg::~COptionDlg() = default;

void COptionDlg::setVisible(bool bVisible) {
  // This runs once, on the first show, before Qt shows the dialog. QDialog::exec also shows
  // through setVisible, so both paths initialise.
  if (bVisible && !m_bInitialized) OnInitDialog();
  QDialog::setVisible(bVisible);
}

int COptionDlg::exec() {
  if (TheHook()) {
    // The hook never shows the dialog, so initialisation has to happen here.
    if (!m_bInitialized) OnInitDialog();
    return TheHook()(*this);
  }
  return QDialog::exec();
}

COptionDlg::ExecHook COptionDlg::SetExecHook(ExecHook hook) {
  // Returning the previous hook lets a test put it back afterwards.
  return std::exchange(TheHook(), std::move(hook));
}

COptionDlg::ChartHook COptionDlg::SetChartHook(ChartHook hook) {
  return std::exchange(TheChartHook(), std::move(hook));
}

bool COptionDlg::IsInside(const CRect& rcInner, const CRect& rcOuter) {
  return CSampleGeometry::IsInside(rcInner, rcOuter);
}

// Cached copies of the geometry's results. They must be refreshed after every change to
// m_geometry, as mouseMoveEvent does after a drag.
void COptionDlg::TakeGeometry() {
  m_nSampleFit = m_geometry.GetFit();
  m_rcRegion = m_geometry.GetRegion();
  m_rcMarker = m_geometry.GetMarker();
  m_dScaleX = m_geometry.GetScaleX();
  m_dScaleY = m_geometry.GetScaleY();
}

void COptionDlg::OnInitDialog() {
  m_bInitialized = true;
  // This pushes the member values into the controls first. UpdateControls below replaces them with
  // m_WavImg's.
  UpdateData(false);
  m_ptAnchor = CPoint(0, 0);

  const std::vector<QFrame*> frames = m_pPictures->MakeFrames(this);
  m_frameOriginal = frames[0];
  m_frameSample = frames[1];
  m_frameCompSample = frames[2];

  // Without an image the geometry is built for size 0 × 0.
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
      // The sample takes the region's pixels of the original. It is set only when the copy
      // succeeded, so m_pSample is either null or filled.
      m_pOriginal->CopyRectTo(pSample.get(), m_rcRegion);
      m_pSample = std::move(pSample);
    }
  }

  if (m_pOriginal) m_pPictures->SetOriginal(*m_pOriginal);

  // setRange can move a slider and emit valueChanged. The flag makes OnHScroll ignore that, and
  // MarkPreviewStale returns because there is no reconstruction yet.
  m_bUpdating = true;
  m_pKeeps->InitSliders();
  m_bUpdating = false;

  if (m_WavImg.GetChannels() == 1) {
    m_pKeeps->HideColourRows();
    m_radioH2V1->hide();
    m_radioH2V2->hide();
    m_WavImg.m_nSampleMode = SM_H1V1;
  }

  m_hArrow = QCursor(Qt::ArrowCursor);
  // The cursor shows the direction in which the sample can move inside the preview.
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
  // Last Used is enabled only when the store holds saved options.
  m_buttonLastUsed->setEnabled(CLastUsedOptions::Exists());
  m_buttonChart->setEnabled(m_pOriginal != nullptr && m_pSample != nullptr);
}

bool COptionDlg::UpdateData(bool bSaveAndValidate) {
  // The current values are the starting point, so a row that fails keeps its last valid value.
  std::array<int, 3> keeps = {m_nKeep0, m_nKeep1, m_nKeep2};
  if (!bSaveAndValidate) {
    m_bUpdating = true;
    m_pModes->Show(m_nWaveletRadio, m_nSampleRadio);
    m_staticPsnr->setText(m_strPsnr);
    m_staticRatio->setText(m_strRatio);
    m_pKeeps->ShowValues(keeps);
    m_bUpdating = false;
    return true;
  }

  // checkedId gives -1 when no button is checked. UpdateOptions then leaves the setting unchanged.
  m_nWaveletRadio = m_groupWavelet->checkedId();
  m_nSampleRadio = m_groupSample->checkedId();
  const int nFailed = m_pKeeps->ReadValues(keeps);
  m_nKeep0 = keeps[0];
  m_nKeep1 = keeps[1];
  m_nKeep2 = keeps[2];
  return nFailed < 0;
}

BOOL COptionDlg::UpdateOptions() {
  const bool bValid = UpdateData(true);
  // A validation failure is ignored here: the keep values come from the sliders, which always
  // hold a valid position.
  if (m_nSampleRadio >= 0) m_WavImg.m_nSampleMode = m_nSampleRadio;
  if (m_nWaveletRadio >= 0) m_WavImg.m_nWavelet = m_nWaveletRadio;
  // The slider's tenths become percent, so position 255 gives 25.5.
  m_WavImg.m_fKeep[0] = static_cast<float>(m_sliderKeep0->value()) / 10.0f;
  // A greyscale image leaves m_fKeep[1] and [2] unchanged.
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
  // For example, a keep of 25.5 percent gives RoundHalfUp(255.0) = 255 on the slider and in the
  // box.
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

// Any row other than 0 and 1 selects m_nKeep2.
int& COptionDlg::Keep(int nRow) { return nRow == 0 ? m_nKeep0 : nRow == 1 ? m_nKeep1 : m_nKeep2; }

void COptionDlg::OnHScroll(int nRow) {
  if (m_bUpdating) return;
  // The slider's position becomes its edit box's value; no other control changes.
  Keep(nRow) = m_pKeeps->m_sliders[nRow]->value();
  m_bUpdating = true;
  // The flag makes the resulting textChanged return in OnChangeKeep instead of writing the slider
  // back.
  m_pKeeps->m_edits[nRow]->setText(QString::number(Keep(nRow)));
  m_bUpdating = false;
}

void COptionDlg::OnChangeKeep(int nRow) {
  if (m_bUpdating) return;
  // After a failed read the value still holds the last valid one, which the box then shows
  // again.
  UpdateData(true);
  m_bUpdating = true;
  // The flag stops OnHScroll from writing the box back. m_onSlider still marks the preview stale.
  m_pKeeps->m_sliders[nRow]->setValue(Keep(nRow));
  m_bUpdating = false;
  UpdateData(false);
}

void COptionDlg::OnReset() {
  // Reset replaces every setting with the defaults, including block size, schema and precisions,
  // which are not visible in this dialog.
  m_WavImg.SetDefaultOptions();
  // A greyscale image has nothing to subsample, and its other sample-mode buttons are hidden:
  // it keeps H1V1 rather than a hidden checked H2V2.
  if (m_WavImg.GetChannels() == 1) m_WavImg.m_nSampleMode = SM_H1V1;
  UpdateControls();
  MarkPreviewStale();
}

void COptionDlg::OnAdvancedOption() {
  // The advanced dialog works on a copy, so Cancel leaves m_WavImg as it was.
  CAdvanceOption dlg(this);
  dlg.m_WavImg = m_WavImg;
  // The new settings take effect at the next Preview or at OK; nothing is refreshed here.
  if (dlg.exec() == QDialog::Accepted) {
    m_WavImg = dlg.m_WavImg;
    MarkPreviewStale();
  }
}

void COptionDlg::OnPreview() {
  // The result of validation is not checked here: the preview uses the sliders' positions.
  UpdateOptions();
  UpdateGoal();
  if (!m_pSample || !m_pOriginal) return;
  // A target goal, or optimisation, is searched on the sample in the background instead of being
  // compressed once here.
  if (m_goal.nKind != GOAL_SETTINGS || m_goal.bOptimize) return PreviewSearch();
  // A new copy of the sample each time, so the sample itself stays the uncompressed reference.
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

  // PSNR is measured against the uncompressed sample; the ratio comes from the codec.
  ShowPreviewTexts(m_pCompSample->GetPsnr(*m_pSample), pCodec->GetRatio());
  m_bPreviewStale = false;
  ShowPreviewState();
  UpdateData(false);
}

void COptionDlg::ShowPreviewTexts(double fPsnr, double fRatio) {
  m_strPsnr = QString::fromStdString(CStatusText::PreviewPsnr(fPsnr));
  // With no reconstruction, the byte count passed is 0.
  const DWORD nBytes = m_pCompSample ? m_pCompSample->GetBitsSize() : 0;
  m_strRatio = QString::fromStdString(CStatusText::PreviewRatio(fRatio, nBytes));
}

void COptionDlg::OnOK() {
  // Compress closes the dialog only when all three boxes pass. On failure the bad box has the
  // focus and its message has been shown.
  if (!UpdateOptions()) return;
  UpdateGoal();
  accept();
}

void COptionDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Out of date: the reconstruction is veiled until the next Preview.
  QColor veil = palette().color(QPalette::Window);
  veil.setAlpha(170);
  m_pPictures->Paint(painter, m_pOriginal ? m_geometry.MarkerSegments() : std::vector<CRect>(),
                     m_pSample.get(), m_pCompSample.get(), m_bPreviewStale, veil);
}

void COptionDlg::mousePressEvent(QMouseEvent* pEvent) {
  const QPoint pos = pEvent->position().toPoint();
  // The anchor moves only on a left press inside the preview; otherwise it keeps its previous
  // point.
  if (pEvent->button() == Qt::LeftButton && m_rcPreview.PtInRect(CPoint(pos.x(), pos.y())))
    m_ptAnchor = CPoint(pos.x(), pos.y());
  QDialog::mousePressEvent(pEvent);
}

void COptionDlg::mouseMoveEvent(QMouseEvent* pEvent) {
  const QPoint pos = pEvent->position().toPoint();
  const CPoint point(pos.x(), pos.y());
  const bool bInPreview = m_rcPreview.PtInRect(point);
  // The move cursor appears only when there is a sample to drag.
  setCursor(m_pOriginal && m_pSample && bInPreview ? m_hMoveCursor : m_hArrow);

  if ((pEvent->buttons() & Qt::LeftButton) && m_pOriginal && m_pSample &&
      m_geometry.CanDrag(point)) {
    // Only the old and new marker and the sample are repainted, never the whole preview.
    QRegion dirty = CSamplePictures::Region(m_geometry.MarkerSegments());
    if (m_geometry.Drag(m_ptAnchor, point)) {
      TakeGeometry();
      dirty += CSamplePictures::Region(m_geometry.MarkerSegments());
      // Each Drag measures from the last point reached, not from the original press.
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

void COptionDlg::UpdateGoal() { m_goal = m_pTarget->GetGoal(); }

void COptionDlg::ShowGoal() {
  m_pTarget->SetImage(m_pOriginal);
  m_pTarget->SetGoal(m_goal);
}

void COptionDlg::MarkPreviewStale() {
  // Nothing is repainted when the preview is already stale or there is no reconstruction to veil.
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
  // A copy described for the sample. m_WavImg goes on describing the original.
  CWavImg settings = m_WavImg;
  settings.SetImage(*m_pSample);
  // The goal, set for the whole original, is converted for the sample's smaller size.
  const ENCODE_GOAL goal =
      CTargetLogic::SampleGoal(m_goal, m_pOriginal->GetImageSize(), m_pSample->GetImageSize());
  CQualitySweep::SAMPLE_RESULT result;
  const bool bDone = CBackgroundJob::Run(
      this, QStringLiteral("Searching the settings on the sample..."),
      [&](const CBackgroundJob::ProgressFn& progress) {
        result = CQualitySweep::CompressSample(*m_pSample, settings, goal, progress);
      });
  // Cancelled: the last Preview stays as it was.
  if (!bDone || result.bCancelled) return;
  if (result.bOk) {
    // The reconstruction made by the search replaces the shown one.
    m_pCompSample = std::move(result.pRecon);
    ShowPreviewTexts(result.fPsnr, result.fRatio);
  } else {
    // Unreachable or refused: the encoder's sentence (naming the nearest value) in place of the
    // ratio, and no compressed sample that could be taken for an answer.
    m_pCompSample.reset();
    // The plain caption stands in for a PSNR figure, since there is no reconstruction to measure.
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
  // The sweep is centred on the grey slider's keep in tenths of a percent.
  const int nCurrent = m_sliderKeep0->value();
  const std::vector<int> keeps = CQualitySweep::SweepKeeps(nCurrent);
  std::vector<CHART_POINT> points;
  bool bSwept = false;
  // The background job reads this constant copy and not m_WavImg.
  const CWavImg settings = m_WavImg;
  if (!CBackgroundJob::Run(this, QStringLiteral("Compressing the image at every keep..."),
                           [&](const CBackgroundJob::ProgressFn& progress) {
                             bSwept = CQualitySweep::Sweep(*m_pOriginal, settings, keeps, progress,
                                                           points);
                           }) ||
      !bSwept)
    return;
  const CSize size = m_pOriginal->GetImageSize();
  // The pixel count is computed as long long, so that, for example, 50000 × 50000 = 2.5e9 does not
  // overflow int.
  CQualityChart chart(std::move(points), nCurrent, static_cast<long long>(size.cx) * size.cy, this);
  chart.PlaceClearOf(*this);
  // A test hook replaces the chart's modal loop, as the exec hook does for this dialog.
  const int nResult = TheChartHook() ? TheChartHook()(chart) : chart.exec();
  // A chosen keep below 1 means no point was picked, and the settings stay as they were.
  if (nResult != QDialog::Accepted || chart.GetChosenKeep() < 1) return;
  // The settings become the chosen keep's, and UpdateControls moves the sliders and boxes to
  // match.
  m_WavImg = CQualitySweep::SettingsAt(m_WavImg, chart.GetChosenKeep());
  UpdateControls();
  MarkPreviewStale();
}

void COptionDlg::OnLastUsed() {
  CWavImg settings = m_WavImg;
  ENCODE_GOAL goal = m_goal;
  // A failed load leaves both the settings and the goal as they were.
  if (!CLastUsedOptions::Load(settings, goal)) return;
  // A greyscale image has nothing to subsample, whatever the last image had.
  if (settings.GetChannels() == 1) settings.m_nSampleMode = SM_H1V1;
  m_WavImg = settings;
  m_goal = goal;
  UpdateControls();
  // ShowGoal passes the image again before the loaded goal, as OnInitDialog does.
  ShowGoal();
  MarkPreviewStale();
}
