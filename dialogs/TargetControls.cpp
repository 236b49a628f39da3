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
  m_comboTarget->addItems({QStringLiteral("The settings as chosen"),
                           QStringLiteral("A file size in KB"), QStringLiteral("A PSNR in dB")});
  m_spinTarget = dlu::Place(new QDoubleSpinBox(pDialog), "IDC_TARGET_VALUE", -1, 139, 272, 56, 14);
  m_spinTarget->setKeyboardTracking(false);
  m_staticTargetInfo = dlu::Place(new QLabel(pDialog), "IDC_TARGET_INFO", -1, 199, 275, 84, 8);
  m_checkOptimize = dlu::Place(new QCheckBox(QStringLiteral("Optimize settings"), pDialog),
                               "IDC_OPTIMIZE", -1, 287, 273, 85, 10);

  m_comboTarget->setToolTip(QStringLiteral(
      "What Compress aims for: the settings as they stand, the best file not larger than a size, "
      "or the smallest file reaching a PSNR."));
  m_spinTarget->setToolTip(QStringLiteral(
      "The file size (1 KB = 1024 bytes, the whole .let file) or the PSNR to aim for."));
  m_checkOptimize->setToolTip(QStringLiteral(
      "Lets the encoder search the wavelet, block size, schema and precisions for this image "
      "instead of taking them as set."));

  QObject::connect(m_comboTarget, &QComboBox::currentIndexChanged, pDialog,
                   [this](int nKind) { OnKind(nKind); });
  QObject::connect(m_spinTarget, &QDoubleSpinBox::valueChanged, pDialog, [this](double f) {
    if (m_bUpdating) return;
    (m_comboTarget->currentIndex() == GOAL_SIZE ? m_fSizeKB : m_fPsnrDB) = f;
    ShowInfo();
    Changed();
  });
  QObject::connect(m_checkOptimize, &QCheckBox::toggled, pDialog, [this] { Changed(); });
}

ENCODE_GOAL CTargetControls::GetGoal() const {
  return CTargetLogic::MakeGoal(m_comboTarget->currentIndex(), m_spinTarget->value(),
                                m_checkOptimize->isChecked());
}

void CTargetControls::SetGoal(const ENCODE_GOAL& goal) {
  m_fSizeKB = goal.nKind == GOAL_SIZE && goal.fTarget > 0.0
                  ? goal.fTarget / kBytesPerKB
                  : CTargetLogic::DefaultSizeKB(m_pOriginal ? m_pOriginal->GetBmpSize() : 0.0);
  m_fPsnrDB =
      goal.nKind == GOAL_PSNR && goal.fTarget > 0.0 ? goal.fTarget : CTargetLogic::kDefaultPsnr;
  const bool bWasUpdating = std::exchange(m_bUpdating, true);
  m_checkOptimize->setChecked(goal.bOptimize);
  m_comboTarget->setCurrentIndex(
      goal.nKind == GOAL_SIZE || goal.nKind == GOAL_PSNR ? goal.nKind : GOAL_SETTINGS);
  OnKind(m_comboTarget->currentIndex());
  m_bUpdating = bWasUpdating;
}

void CTargetControls::OnKind(int nKind) {
  const bool bWasUpdating = std::exchange(m_bUpdating, true);
  m_spinTarget->setEnabled(nKind != GOAL_SETTINGS);
  if (nKind == GOAL_PSNR) {
    m_spinTarget->setDecimals(2);
    m_spinTarget->setRange(10.0, 100.0);
    m_spinTarget->setSingleStep(0.5);
    m_spinTarget->setSuffix(QStringLiteral(" dB"));
    m_spinTarget->setValue(m_fPsnrDB);
  } else {
    m_spinTarget->setDecimals(1);
    m_spinTarget->setRange(0.1,
                           CTargetLogic::MaxSizeKB(m_pOriginal ? m_pOriginal->GetBmpSize() : 0.0));
    m_spinTarget->setSingleStep(10.0);
    m_spinTarget->setSuffix(QStringLiteral(" KB"));
    m_spinTarget->setValue(m_fSizeKB);
  }
  m_bUpdating = bWasUpdating;
  ShowInfo();
  Changed();
}

void CTargetControls::ShowInfo() {
  QString strInfo;
  if (m_comboTarget->currentIndex() == GOAL_SIZE && m_pOriginal)
    strInfo =
        QString::fromStdString(CTargetLogic::SizeInfo(m_fSizeKB, m_pOriginal->GetImageSize()));
  m_staticTargetInfo->setText(strInfo);
}
