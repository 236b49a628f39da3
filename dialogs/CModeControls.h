// dialogs/CModeControls.h: the options dialog's two radio groups, the wavelet (five filters)
// and the sample mode (H1V1, H2V1, H2V2), with what each choice means as its tooltip.
#pragma once

class QButtonGroup;
class QRadioButton;
class QWidget;

class CModeControls {
 public:
  // Creates both groups on pDialog at the template's places.
  explicit CModeControls(QWidget* pDialog);

  // Checks the buttons of the two indexes; an index without a button clears its group.
  void Show(int nWavelet, int nSampleMode);

  QButtonGroup* m_groupWavelet = nullptr;  // ids 0 ... 4 = WT_*, buttons 1012 ... 1016
  QButtonGroup* m_groupSample = nullptr;   // ids 0 ... 2 = SM_*, buttons 1006 ... 1008
  QRadioButton* m_radioH2V1 = nullptr;     // IDC_H2V1, 1007
  QRadioButton* m_radioH2V2 = nullptr;     // IDC_H2V2, 1008
};
