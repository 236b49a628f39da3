// dialogs/CModeControls.cpp: the wavelet and sample-mode groups of the options dialog.
#include "dialogs/CModeControls.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <utility>

#include "dialogs/DialogUnits.h"

// Control ids are 1012 + i for the wavelet radios and 1006 + i for the sample-mode radios. Each
// group id is the radio's index in its table, which checkedId later returns.
CModeControls::CModeControls(QWidget* pDialog) {
  dlu::Place(new QGroupBox(QStringLiteral(" Wavelet "), pDialog), "IDC_STATIC", -1, 258, 94, 84,
             85);
  m_groupWavelet = new QButtonGroup(pDialog);
  static const struct {
    const char* pszText;
    const char* pszName;
    const char* pszTip;
  } kWavelets[] = {
      {"Standard Haar", "IDC_STD_HAAR",
       "The Haar wavelet on all rows, then on all columns: the fastest, and blocky at high "
       "compression."},
      {"Non-standard Haar", "IDC_NONSTD_HAAR",
       "The Haar wavelet one level at a time on rows and columns in turn (a pyramid): as fast, "
       "usually a little sharper."},
      {"Daubachies 4", "IDC_DAUB4",
       "Daubechies' wavelet of 4 taps: smoother pictures than Haar at the same size."},
      {"Daubachies 6", "IDC_DAUB6",
       "Daubechies' wavelet of 6 taps: smoother still, a little slower."},
      {"Daubachies 8", "IDC_DAUB8",
       "Daubechies' wavelet of 8 taps: the smoothest and slowest of the five."}};
  for (int i = 0; i < 5; ++i) {
    auto* pRadio = new QRadioButton(QString::fromLatin1(kWavelets[i].pszText), pDialog);
    dlu::Place(pRadio, kWavelets[i].pszName, 1012 + i, 265, 105 + 14 * i, 74, 10);
    pRadio->setToolTip(QString::fromLatin1(kWavelets[i].pszTip));
    // The id i makes checkedId() give 0 ... 4, or -1 when no radio is checked.
    m_groupWavelet->addButton(pRadio, i);
  }

  dlu::Place(new QGroupBox(QStringLiteral(" Sample mode "), pDialog), "IDC_STATIC", -1, 348, 94, 55,
             85);
  m_groupSample = new QButtonGroup(pDialog);
  static const char* const kSampleModes[][3] = {
      {"H1V1", "IDC_H1V1", "H1V1: both colour channels keep every pixel (no chroma subsampling)."},
      {"H2V1", "IDC_H2V1",
       "H2V1: the colour channels keep every second pixel across, which the eye hardly sees."},
      {"H2V2", "IDC_H2V2",
       "H2V2: the colour channels keep every second pixel across and down, a quarter of the "
       "data, which the eye hardly sees."}};
  for (int i = 0; i < 3; ++i) {
    auto* pRadio = new QRadioButton(QString::fromLatin1(kSampleModes[i][0]), pDialog);
    // The three sample-mode radios are 28 units apart, twice the wavelet spacing, which spreads
    // them over the same 85-unit group height.
    dlu::Place(pRadio, kSampleModes[i][1], 1006 + i, 360, 105 + 28 * i, 38, 10);
    pRadio->setToolTip(QString::fromLatin1(kSampleModes[i][2]));
    m_groupSample->addButton(pRadio, i);
  }
  // Every button in the group was created as a QRadioButton, so the casts hold. The dialog keeps
  // these two to hide them for greyscale images.
  m_radioH2V1 = static_cast<QRadioButton*>(m_groupSample->button(1));
  m_radioH2V2 = static_cast<QRadioButton*>(m_groupSample->button(2));
}

void CModeControls::Show(int nWavelet, int nSampleMode) {
  for (auto [pGroup, nIndex] :
       {std::pair(m_groupWavelet, nWavelet), std::pair(m_groupSample, nSampleMode)}) {
    // button() returns null for an index without a button, such as -1 or 5. The group is then
    // cleared. If nothing is checked either, nothing changes.
    if (QAbstractButton* pButton = pGroup->button(nIndex)) {
      pButton->setChecked(true);
    } else if (QAbstractButton* pChecked = pGroup->checkedButton()) {
      // An exclusive group cannot be emptied by unchecking its button.
      pGroup->setExclusive(false);
      // With exclusivity off the button can be unchecked. Turning it back on leaves the group with
      // no checked button.
      pChecked->setChecked(false);
      pGroup->setExclusive(true);
    }
  }
}
