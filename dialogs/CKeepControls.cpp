// dialogs/CKeepControls.cpp: the keep rows of the options dialog.
#include "dialogs/CKeepControls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>

#include "dialogs/DialogUnits.h"
#include "platform/MessageBox.h"

namespace {

// The template binds the colour rows first, then the grey row.
constexpr int kBindingOrder[] = {1, 2, 0};

// Places a 44 × 8 unit label at template units x, y. dlu::Place converts the units, so x 15
// becomes MulDiv(15, 6, 4) = (180 + 4) / 8 = 23 pixels.
QLabel* Label(QWidget* pParent, const char* pszText, const char* pszName, int nId, int x, int y) {
  return dlu::Place(new QLabel(QString::fromLatin1(pszText), pParent), pszName, nId, x, y, 44, 8);
}

}  // namespace

// The connections call m_onSlider and m_onEdit only when they are set, so the owner can assign
// those callbacks after construction, as the options dialog does.
CKeepControls::CKeepControls(QWidget* pDialog) {
  dlu::Place(new QGroupBox(QStringLiteral(" Keep Infomation ( 1 unit = 0.1 percent ) "), pDialog),
             "IDC_STATIC", -1, 11, 185, 392, 60);
  QLabel* pGrey = Label(pDialog, "GrayScale", "IDC_STATIC", -1, 15, 198);
  m_staticSpace1 = Label(pDialog, "ColorSpace1", "IDC_COLOR_SPACE1", 1060, 15, 211);
  m_staticSpace2 = Label(pDialog, "ColorSpace2", "IDC_COLOR_SPACE2", 1061, 15, 224);
  // Digits only, as the template's number-only edit boxes; an empty box is still possible.
  auto* pDigits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pDialog);
  static const char* const kEditNames[] = {"IDC_EDIT_KEEP0", "IDC_EDIT_KEEP1", "IDC_EDIT_KEEP2"};
  static const char* const kSliderNames[] = {"IDC_SLIDER_KEEP0", "IDC_SLIDER_KEEP1",
                                             "IDC_SLIDER_KEEP2"};
  // Row i sits 13 units below the row before: edits and sliders at y 196, 209 and 222, each two
  // units above its label at 198, 211 and 224. The control ids are 1083 + i for the edit and 1009
  // + i for the slider.
  for (int i = 0; i < 3; ++i) {
    m_edits[i] =
        dlu::Place(new QLineEdit(pDialog), kEditNames[i], 1083 + i, 60, 196 + 13 * i, 21, 12);
    // A single validator is shared by the three boxes. It is parented to the dialog, so Qt deletes
    // it with the dialog.
    m_edits[i]->setValidator(pDigits);
    m_edits[i]->setFrame(true);
    m_sliders[i] = dlu::Place(new QSlider(Qt::Horizontal, pDialog), kSliderNames[i], 1009 + i, 84,
                              196 + 13 * i, 317, 12);
    m_sliders[i]->setTickPosition(QSlider::TicksBelow);
  }
  static const char* const kScale[] = {"1",   "100", "200", "300", "400", "500",
                                       "600", "700", "800", "900", "1000"};
  for (int i = 0; i < 11; ++i) {
    // Under the slider positions 1, 100, ... 1000 (the track runs about 5 units in from each end).
    const int nCentre = 89 + (307 * (i == 0 ? 0 : 100 * i - 1)) / 999;
    dlu::Place(new QLabel(QString::fromLatin1(kScale[i]), pDialog), "IDC_STATIC", -1, nCentre - 9,
               234, 18, 8)
        ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }

  // What the terms mean, one sentence each.
  const QString kKeepTips[] = {
      QStringLiteral("GrayScale: share of the brightness (or grey) channel's largest wavelet "
                     "coefficients that is kept, in tenths of a percent."),
      QStringLiteral("ColorSpace1: share of the blue-difference colour channel's (Cb) largest "
                     "wavelet coefficients that is kept, in tenths of a percent."),
      QStringLiteral("ColorSpace2: share of the red-difference colour channel's (Cr) largest "
                     "wavelet coefficients that is kept, in tenths of a percent.")};
  const std::array<QLabel*, 3> labels = {pGrey, m_staticSpace1, m_staticSpace2};
  for (int i = 0; i < 3; ++i) {
    labels[i]->setToolTip(kKeepTips[i]);
    m_edits[i]->setToolTip(kKeepTips[i]);
    m_sliders[i]->setToolTip(kKeepTips[i]);
    // The captured row index lets one callback serve all three rows. The dialog is the
    // connection's context, so the connection ends when the dialog is destroyed.
    QObject::connect(m_sliders[i], &QSlider::valueChanged, pDialog, [this, i] {
      if (m_onSlider) m_onSlider(i);
    });
    // textChanged also fires for text set by code, so ShowValues and the dialog's own setText
    // calls reach m_onEdit too. The dialog filters those with its m_bUpdating flag.
    QObject::connect(m_edits[i], &QLineEdit::textChanged, pDialog, [this, i] {
      if (m_onEdit) m_onEdit(i);
    });
  }
}

void CKeepControls::InitSliders() {
  for (QSlider* pSlider : m_sliders) {
    // With a page step of 50, about twenty steps cross the 1 ... 1000 range. Setting the range can
    // clamp a slider's value and emit valueChanged.
    pSlider->setRange(kKeepMin, kKeepMax);
    pSlider->setTickInterval(50);
    pSlider->setPageStep(50);
  }
}

void CKeepControls::HideColourRows() {
  // Hidden rows are not disabled. ReadValues still reads their boxes.
  for (QWidget* pWidget :
       {static_cast<QWidget*>(m_sliders[1]), static_cast<QWidget*>(m_staticSpace1),
        static_cast<QWidget*>(m_sliders[2]), static_cast<QWidget*>(m_staticSpace2),
        static_cast<QWidget*>(m_edits[1]), static_cast<QWidget*>(m_edits[2])})
    pWidget->hide();
}

void CKeepControls::ShowValues(const std::array<int, 3>& values) {
  // Rows are shown as 1, 2, then 0, the same order in which ReadValues reads them.
  for (int i : kBindingOrder) {
    QString strValue = QString::number(values[i]);
    if (m_edits[i]->text() != strValue) m_edits[i]->setText(strValue);
  }
}

int CKeepControls::ReadValues(std::array<int, 3>& values) const {
  for (int i : kBindingOrder) {
    bool bNumber = false;
    // Trimming lets " 25 " read as 25. An empty box sets bNumber false and gets the integer
    // message. "0" or "1200" are numbers but get the range message.
    const int nValue = m_edits[i]->text().trimmed().toInt(&bNumber);
    // The message's words are the same for the three rows: the row it is about shows itself
    // by taking the focus with its text selected, before the message appears.
    if (!bNumber || nValue < kKeepMin || nValue > kKeepMax) {
      // The box is focused and selected before either message box opens, so the message refers to
      // the visible row.
      m_edits[i]->setFocus(Qt::OtherFocusReason);
      m_edits[i]->selectAll();
    }
    if (!bNumber) {
      MessageBox("Please enter an integer.", MB_OK | MB_ICONWARNING);
      return i;
    }
    if (nValue < kKeepMin || nValue > kKeepMax) {
      MessageBox("Please enter an integer between 1 and 1000.", MB_OK | MB_ICONWARNING);
      return i;
    }
    // A value is stored only after its row passes. If row 2 fails, row 1 has already been updated
    // and row 0 keeps its old value.
    values[i] = nValue;
  }
  return -1;
}
