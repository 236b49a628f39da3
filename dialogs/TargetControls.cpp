// dialogs/TargetControls.cpp: the target row's controls and its goal.
#include "dialogs/TargetControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/CTargetLogic.h"
#include "dialogs/DialogUnits.h"

CTargetControls::CTargetControls(QWidget* pDialog) {
  dlu::Place(new QLabel(QStringLiteral("Target"), pDialog), "IDC_STATIC", -1, 11, 275, 24, 8);
  m_comboTarget = dlu::Place(new QComboBox(pDialog), "IDC_TARGET", -1, 37, 272, 98, 14);
  // In the order of GOAL_SETTINGS, GOAL_SIZE, GOAL_PSNR and GOAL_SSIM.
  m_comboTarget->addItems({QStringLiteral("The settings as chosen"),
                           QStringLiteral("A file size in KB"), QStringLiteral("A PSNR in dB"),
                           QStringLiteral("An SSIM (0 to 1)")});
  m_spinTarget = dlu::Place(new QDoubleSpinBox(pDialog), "IDC_TARGET_VALUE", -1, 139, 272, 56, 14);
  // Without keyboard tracking, valueChanged fires only when editing ends or an arrow steps, so
  // m_onChanged is not called for every digit typed.
  m_spinTarget->setKeyboardTracking(false);
  m_staticTargetInfo = dlu::Place(new QLabel(pDialog), "IDC_TARGET_INFO", -1, 198, 275, 71, 8);
  m_checkOptimize = dlu::Place(new QCheckBox(QStringLiteral("Optimize settings"), pDialog),
                               "IDC_OPTIMIZE", -1, 271, 273, 74, 10);
  m_comboTune = dlu::Place(new QComboBox(pDialog), "IDC_TUNE", -1, 347, 272, 62, 14);
  // In the order of TUNE_BALANCED, TUNE_PSNR and TUNE_SSIM.
  m_comboTune->addItems(
      {QStringLiteral("Balanced"), QStringLiteral("For PSNR"), QStringLiteral("For SSIM")});

  m_comboTarget->setToolTip(QStringLiteral(
      "What Compress aims for: the settings as they stand, the best file not larger than a size, "
      "the smallest file reaching a PSNR, or the smallest file reaching an SSIM."));
  m_spinTarget->setToolTip(QStringLiteral(
      "The file size (1 KB = 1024 bytes, the whole .let file), the PSNR or the SSIM to aim for. "
      "The PSNR measures how far the colours are from the original's; the SSIM (1 is a perfect "
      "copy) how well the brightness keeps the original's fine structure, which is what people "
      "notice first."));
  m_checkOptimize->setToolTip(QStringLiteral(
      "Lets the encoder search the wavelet, block size, schema and precisions for this image "
      "instead of taking them as set."));
  m_comboTune->setToolTip(QStringLiteral(
      "What an optimized file is best at. Balanced: the colours' PSNR and the brightness's "
      "SSIM together, neither given up for the other. For PSNR: the colours' PSNR alone. For "
      "SSIM: the fine structure of the brightness first, before the colours."));

  // Each connection uses pDialog as its context, so Qt drops it when the dialog is destroyed.
  QObject::connect(m_comboTarget, &QComboBox::currentIndexChanged, pDialog,
                   [this](int nKind) { OnKind(nKind); });
  // The value is stored in the member of the kind shown. It is ignored while m_bUpdating is set,
  // because OnKind's setRange clamps and emits. For example, switching from a PSNR of 40 to SSIM
  // clamps 40 to 0.9999, and without the guard m_fSsim would take that before setValue restores
  // it.
  QObject::connect(m_spinTarget, &QDoubleSpinBox::valueChanged, pDialog, [this](double f) {
    if (m_bUpdating) return;
    const int nKind = m_comboTarget->currentIndex();
    (nKind == GOAL_SIZE ? m_fSizeKB : nKind == GOAL_SSIM ? m_fSsim : m_fPsnrDB) = f;
    ShowInfo();
    Changed();
  });
  QObject::connect(m_checkOptimize, &QCheckBox::toggled, pDialog, [this](bool bOn) {
    // The tuning only applies to an optimised encode, so it is enabled with the check box.
    m_comboTune->setEnabled(bOn);
    Changed();
  });
  QObject::connect(m_comboTune, &QComboBox::currentIndexChanged, pDialog, [this] { Changed(); });
}

ENCODE_GOAL CTargetControls::GetGoal() const {
  // The spin box value is passed in the units shown, KB for a size; the tuning index is set after
  // MakeGoal.
  ENCODE_GOAL goal = CTargetLogic::MakeGoal(m_comboTarget->currentIndex(), m_spinTarget->value(),
                                            m_checkOptimize->isChecked());
  goal.nTune = m_comboTune->currentIndex();
  return goal;
}

void CTargetControls::SetGoal(const ENCODE_GOAL& goal) {
  // Each kind keeps the goal's target only when the goal is of that kind and positive; the others
  // start from defaults. A size goal is held in bytes: 51200 becomes 50 KB when kBytesPerKB is
  // 1024.
  m_fSizeKB = goal.nKind == GOAL_SIZE && goal.fTarget > 0.0
                  ? goal.fTarget / kBytesPerKB
                  : CTargetLogic::DefaultSizeKB(m_pOriginal ? m_pOriginal->GetBmpSize() : 0.0);
  m_fPsnrDB =
      goal.nKind == GOAL_PSNR && goal.fTarget > 0.0 ? goal.fTarget : CTargetLogic::kDefaultPsnr;
  m_fSsim =
      goal.nKind == GOAL_SSIM && goal.fTarget > 0.0 ? goal.fTarget : CTargetLogic::kDefaultSsim;
  // std::exchange keeps the previous flag, so the signals fired below call no m_onChanged, and a
  // caller already updating stays so afterwards.
  const bool bWasUpdating = std::exchange(m_bUpdating, true);
  m_checkOptimize->setChecked(goal.bOptimize);
  // A tuning index outside the TUNE_* range falls back to balanced, as an unknown goal kind falls
  // back to the settings.
  m_comboTune->setCurrentIndex(
      goal.nTune >= TUNE_BALANCED && goal.nTune <= TUNE_SSIM ? goal.nTune : TUNE_BALANCED);
  // Set directly because setChecked to the current state emits no toggled.
  m_comboTune->setEnabled(goal.bOptimize);
  m_comboTarget->setCurrentIndex(goal.nKind == GOAL_SIZE || goal.nKind == GOAL_PSNR ||
                                         goal.nKind == GOAL_SSIM
                                     ? goal.nKind
                                     : GOAL_SETTINGS);
  // Called even though setCurrentIndex may already have run it, since an unchanged index emits no
  // signal and the spin box would keep the old kind's range and value.
  OnKind(m_comboTarget->currentIndex());
  m_bUpdating = bWasUpdating;
}

void CTargetControls::OnKind(int nKind) {
  const bool bWasUpdating = std::exchange(m_bUpdating, true);
  m_spinTarget->setEnabled(nKind != GOAL_SETTINGS);
  if (nKind == GOAL_PSNR) {
    // Decimals are set before the range and value because the spin box rounds both to them; 0.9999
    // needs 4.
    m_spinTarget->setDecimals(2);
    m_spinTarget->setRange(10.0, 100.0);
    m_spinTarget->setSingleStep(0.5);
    m_spinTarget->setSuffix(QStringLiteral(" dB"));
    m_spinTarget->setValue(m_fPsnrDB);
  } else if (nKind == GOAL_SSIM) {
    m_spinTarget->setDecimals(4);
    m_spinTarget->setRange(0.5, 0.9999);
    m_spinTarget->setSingleStep(0.005);
    m_spinTarget->setSuffix(QString());
    m_spinTarget->setValue(m_fSsim);
  } else {
    m_spinTarget->setDecimals(1);
    m_spinTarget->setRange(0.1,
                           CTargetLogic::MaxSizeKB(m_pOriginal ? m_pOriginal->GetBmpSize() : 0.0));
    m_spinTarget->setSingleStep(10.0);
    m_spinTarget->setSuffix(QStringLiteral(" KB"));
    m_spinTarget->setValue(m_fSizeKB);
  }
  // Restored before Changed, so a kind the user picks notifies, while one set from SetGoal stays
  // silent.
  m_bUpdating = bWasUpdating;
  ShowInfo();
  Changed();
}

void CTargetControls::ShowInfo() {
  QString strInfo;
  // Only a size target with an image gets the bits-per-pixel text; any other case clears the
  // label.
  if (m_comboTarget->currentIndex() == GOAL_SIZE && m_pOriginal)
    strInfo =
        QString::fromStdString(CTargetLogic::SizeInfo(m_fSizeKB, m_pOriginal->GetImageSize()));
  m_staticTargetInfo->setText(strInfo);
}
