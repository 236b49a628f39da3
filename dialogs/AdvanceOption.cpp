// dialogs/AdvanceOption.cpp: controls and behaviour of the advanced options dialog.
#include "dialogs/AdvanceOption.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <utility>

#include "dialogs/DialogUnits.h"
#include "dialogs/TextFit.h"

namespace {

// Builds the advanced options dialog in dialog units and moves values between its controls and
// m_WavImg: the block size on a slider, per-subband quantization precisions in two rows of spin
// boxes, and the entropy schema in a radio group. OnInitDialog runs once, on first show or on
// exec, and loads the controls; OnOK stores them back through StoreOptions and accepts. Moving the
// slider changes m_WavImg's block size at once and reloads the rows from the stored precisions. An
// exec hook, shared by every instance, can stand in for the modal loop.
CAdvanceOption::ExecHook& TheHook() {
  // One static hook for the whole process, empty until SetExecHook sets it.
  static CAdvanceOption::ExecHook hook;
  return hook;
}

// Template ids of the two rows: spin boxes and the edit boxes they stand for.
constexpr int kSpinGrayId = 1020;
constexpr int kSpinColorId = 1040;
constexpr int kEditGrayIds[CAdvanceOption::kColumns] = {1064, 1099, 1100, 1101, 1102, 1103,
                                                        1104, 1105, 1106, 1107, 1108, 1109};
constexpr int kEditColorId = 1066;

QLabel* Label(QWidget* pParent, const char* pszText, int x, int y, int cx, int cy) {
  auto* pLabel = new QLabel(QString::fromLatin1(pszText), pParent);
  dlu::Place(pLabel, "IDC_STATIC", -1, x, y, cx, cy);
  return pLabel;
}

}  // namespace

CAdvanceOption::CAdvanceOption(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(QStringLiteral("Advanced Options"));
  setFont(dlu::DialogFont());
  setFixedSize(dlu::X(406), dlu::Y(198));

  auto* pOk = dlu::Place(new QPushButton(QStringLiteral("OK"), this), "IDOK", 1, 315, 11, 76, 14);
  pOk->setDefault(true);
  pOk->setAutoDefault(true);
  auto* pCancel =
      dlu::Place(new QPushButton(QStringLiteral("Cancel"), this), "IDCANCEL", 2, 315, 30, 76, 14);
  connect(pOk, &QPushButton::clicked, this, &CAdvanceOption::OnOK);
  connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);

  dlu::Place(new QGroupBox(QStringLiteral(" Wavelet block size "), this), "IDC_STATIC", -1, 7, 7,
             296, 38);
  m_sliderBlock =
      dlu::Place(new QSlider(Qt::Horizontal, this), "IDC_SLIDER_BLOCK", 1039, 23, 14, 263, 17);
  m_sliderBlock->setTickPosition(QSlider::TicksBelow);
  m_sliderBlock->setPageStep(1);
  static const char* const kBlockLabels[] = {"4",   "8",   "16",  "32",   "64",
                                             "128", "256", "512", "1024", "2048"};
  for (int i = 0; i < 10; ++i) {
    // Under the slider's ten positions, from left 29 to left 269.
    QLabel* pLabel = Label(this, kBlockLabels[i], 29 + (240 * i + 4) / 9 - 6, 32, 20, 8);
    pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }

  dlu::Place(new QGroupBox(QStringLiteral("Grayscale infomation quantization precision"), this),
             "IDC_STATIC", -1, 7, 50, 384, 36);
  dlu::Place(new QGroupBox(QStringLiteral("Color infomation quantization precision"), this),
             "IDC_STATIC", -1, 7, 99, 383, 37);
  for (int j = 0; j < kColumns; ++j) {
    const int nLeft = 14 + 31 * j;
    QByteArray nameGray = "IDC_SPIN_GRAY" + QByteArray::number(j);
    QByteArray nameColor = "IDC_SPIN_COLOR" + QByteArray::number(j);
    m_spinGray[j] =
        dlu::Place(new QSpinBox(this), nameGray.constData(), kSpinGrayId + j, nLeft, 63, 27, 12);
    // The spin box keeps the id and name of the edit box it stands for; the grey ids are not
    // consecutive, the colour ids run 1066 upward.
    m_spinGray[j]->setProperty("editId", kEditGrayIds[j]);
    m_spinGray[j]->setProperty("editName", "IDC_EDIT_GRAY" + QByteArray::number(j));
    m_spinColor[j] =
        dlu::Place(new QSpinBox(this), nameColor.constData(), kSpinColorId + j, nLeft, 113, 27, 12);
    m_spinColor[j]->setProperty("editId", kEditColorId + j);
    m_spinColor[j]->setProperty("editName", "IDC_EDIT_COLOR" + QByteArray::number(j));
    QByteArray number = j == 0 ? QByteArray("Subband 0") : QByteArray::number(j);
    QLabel* pLabel =
        Label(this, number.constData(), j == 0 ? nLeft - 6 : nLeft, 89, j == 0 ? 36 : 27, 8);
    pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }

  // The legend: the precision value that stands for each number of bits.
  Label(this, "Precision", 14, 139, 40, 8);
  Label(this, "Bit(s)", 14, 151, 40, 8);
  // b + 1 bits hold 2^(b+1) − 1 steps, so 3 bits sit under 7 and 8 bits under 255.
  static const char* const kSteps[] = {"1", "3", "7", "15", "31", "63", "127", "255"};
  for (int b = 0; b < 8; ++b) {
    Label(this, kSteps[b], 60 + 40 * b, 139, 24, 8)->setAlignment(Qt::AlignHCenter);
    QByteArray bits = QByteArray::number(b + 1);
    Label(this, bits.constData(), 60 + 40 * b, 151, 24, 8)->setAlignment(Qt::AlignHCenter);
  }

  dlu::Place(new QGroupBox(QStringLiteral("Entropy coding schema"), this), "IDC_STATIC", -1, 7, 160,
             384, 30);
  m_groupSchema = new QButtonGroup(this);
  static const struct {
    const char* pszText;
    const char* pszName;
    int nId;
    int nLeft;
    int nWidth;
  } kSchemas[] = {{"One step", "IDC_ONE_STEP", 1017, 25, 80},
                  {"By subband", "IDC_BY_SUBBAND", 1018, 143, 90},
                  {"By subband and space", "IDC_BY_SUBBAND_SPACE", 1019, 268, 110}};
  for (int i = 0; i < 3; ++i) {
    auto* pRadio = new QRadioButton(QString::fromLatin1(kSchemas[i].pszText), this);
    dlu::Place(pRadio, kSchemas[i].pszName, kSchemas[i].nId, kSchemas[i].nLeft, 172,
               kSchemas[i].nWidth, 10);
    // A button's group id is its index, which is the schema number UpdateData reads and writes.
    m_groupSchema->addButton(pRadio, i);
  }

  // What the terms mean, one sentence each.
  m_sliderBlock->setToolTip(QStringLiteral(
      "Side of the square blocks the wavelet transforms: larger blocks usually compress better "
      "but take more time and memory."));
  static const char* const kSchemaTips[] = {
      "All symbols go to deflate as one stream.",
      "One deflate stream per subband, so that symbols of like statistics are packed together.",
      ("One deflate stream per subband and colour channel: the finest split, with the most "
       "stream overhead.")};
  for (int i = 0; i < 3; ++i)
    m_groupSchema->button(i)->setToolTip(QString::fromLatin1(kSchemaTips[i]));
  const QString strGrayTip = QStringLiteral(
      "Quantization steps of this subband of the brightness (or grey) channel: 1, 3, 7 ... 255 "
      "steps take 1 to 8 bits, and more steps keep more detail in a larger file.");
  const QString strColorTip = QStringLiteral(
      "Quantization steps of this subband of both colour channels: 1, 3, 7 ... 255 steps take 1 "
      "to 8 bits, and more steps keep more detail in a larger file.");
  for (int j = 0; j < kColumns; ++j) {
    m_spinGray[j]->setToolTip(strGrayTip);
    m_spinColor[j]->setToolTip(strColorTip);
  }
  // The groups are found by their title text, so the tooltips depend on "Grayscale" and "Color
  // info" staying in those titles.
  for (QGroupBox* pGroup : findChildren<QGroupBox*>()) {
    if (pGroup->title().contains(QLatin1String("Grayscale"))) pGroup->setToolTip(strGrayTip);
    if (pGroup->title().contains(QLatin1String("Color info"))) pGroup->setToolTip(strColorTip);
  }

  FitTextsToFont(this);
  // Connected only after setup, and OnInitDialog's setValue is also muted by m_bInitializing.
  connect(m_sliderBlock, &QSlider::valueChanged, this, &CAdvanceOption::OnHScroll);
}

void CAdvanceOption::setVisible(bool bVisible) {
  // Controls are loaded only on the first show, not on later ones.
  if (bVisible && !m_bInitialized) OnInitDialog();
  QDialog::setVisible(bVisible);
}

int CAdvanceOption::exec() {
  if (TheHook()) {
    // With a hook set, the controls are still loaded before the hook takes the place of the modal
    // loop and gives the result.
    if (!m_bInitialized) OnInitDialog();
    return TheHook()(*this);
  }
  return QDialog::exec();
}

CAdvanceOption::ExecHook CAdvanceOption::SetExecHook(ExecHook hook) {
  // Returns the previous hook so that a caller can put it back.
  return std::exchange(TheHook(), std::move(hook));
}

void CAdvanceOption::OnInitDialog() {
  m_bInitialized = true;
  // Keeps OnHScroll from acting on the valueChanged that setValue emits below.
  m_bInitializing = true;
  m_nSchemaRadio = m_WavImg.m_nEntropySchema;
  // Position p stands for a block of 2^p: 4 ... 2048.
  m_sliderBlock->setRange(2, 11);
  m_sliderBlock->setTickInterval(1);
  m_sliderBlock->setValue(m_WavImg.GetBlockLog2());
  for (int j = 0; j < kColumns; ++j) {
    m_spinGray[j]->setRange(1, 255);
    m_spinColor[j]->setRange(1, 255);
  }
  ShowRows();
  UpdateData(false);
  m_bInitializing = false;
}

void CAdvanceOption::UpdateData(bool bSaveAndValidate) {
  if (bSaveAndValidate) {
    // checkedId is −1 when no button is checked, which StoreOptions leaves out.
    m_nSchemaRadio = m_groupSchema->checkedId();
    return;
  }
  QAbstractButton* pButton = m_groupSchema->button(m_nSchemaRadio);
  if (pButton) {
    pButton->setChecked(true);
  } else if (QAbstractButton* pChecked = m_groupSchema->checkedButton()) {
    // No button of that index: none is checked.
    m_groupSchema->setExclusive(false);
    pChecked->setChecked(false);
    m_groupSchema->setExclusive(true);
  }
}

void CAdvanceOption::ShowRows() {
  const int nSubbands = m_WavImg.GetSubbands();
  const bool bColor = m_WavImg.GetChannels() == 3;
  for (int j = 0; j < kColumns; ++j) {
    // Everything is shown first, so boxes hidden for an earlier block size or channel count come
    // back before hiding is applied again.
    m_spinGray[j]->setVisible(true);
    m_spinColor[j]->setVisible(true);
  }
  for (int j = 0; j < nSubbands && j < kColumns; ++j) {
    m_spinGray[j]->setValue(m_WavImg.m_Precision[0][j]);
    // Grey images leave the colour boxes' values untouched, and those boxes are hidden below.
    if (bColor) m_spinColor[j]->setValue(m_WavImg.m_Precision[1][j]);
  }
  if (!bColor)
    for (QSpinBox* pSpin : m_spinColor) pSpin->setVisible(false);
  for (int j = nSubbands; j < kColumns; ++j) {
    m_spinGray[j]->setVisible(false);
    m_spinColor[j]->setVisible(false);
  }
}

void CAdvanceOption::OnHScroll(int nPos) {
  if (m_bInitializing) return;
  // Saves the radio choice into m_nSchemaRadio before the rows are reloaded.
  UpdateData(true);
  // m_WavImg changes as soon as the slider moves, before OK, so ShowRows reads the subband count
  // for the new size.
  m_WavImg.m_nBlockSize = 1 << nPos;
  // Precisions changed in the spin boxes but not yet stored return to the stored values.
  ShowRows();
}

void CAdvanceOption::StoreOptions() {
  UpdateData(true);
  const int nPos = m_sliderBlock->value();
  m_WavImg.m_nBlockSize = 1 << nPos;
  // A −1 from an unchecked group keeps the stored schema.
  if (m_nSchemaRadio >= 0) m_WavImg.m_nEntropySchema = m_nSchemaRadio;
  const bool bColor = m_WavImg.GetChannels() == 3;
  // nPos + 1 subbands; entries beyond them keep their values.
  for (int i = 0; i <= nPos && i < kColumns; ++i) {
    m_WavImg.m_Precision[0][i] = static_cast<BYTE>(m_spinGray[i]->value());
    // Grey images keep their colour precisions unchanged.
    if (bColor) m_WavImg.m_Precision[1][i] = static_cast<BYTE>(m_spinColor[i]->value());
  }
}

void CAdvanceOption::OnOK() {
  StoreOptions();
  // Options are stored before accept, so a caller reads m_WavImg once exec returns.
  accept();
}
