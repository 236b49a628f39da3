// dialogs/TargetControls.cpp: the target row's controls and its goal.
#include "dialogs/TargetControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <utility>

#include "dialogs/DialogUnits.h"

namespace {

constexpr double kDefaultPsnr = 35.0;  // dB at which most photographs look clean

}  // namespace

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
  ENCODE_GOAL goal;
  const int nKind = m_comboTarget->currentIndex();
  goal.nKind = nKind == GOAL_SIZE || nKind == GOAL_PSNR ? nKind : GOAL_SETTINGS;
  goal.fTarget = goal.nKind == GOAL_SIZE   ? m_spinTarget->value() * kBytesPerKB
                 : goal.nKind == GOAL_PSNR ? m_spinTarget->value()
                                           : 0.0;
  goal.bOptimize = m_checkOptimize->isChecked();
  const unsigned nAll =
      FIX_SAMPLE | FIX_BLOCK | FIX_WAVELET | FIX_SCHEMA | FIX_KEEP | FIX_PRECISION;
  goal.nFixed = goal.nKind != GOAL_SETTINGS && !goal.bOptimize ? nAll & ~FIX_KEEP : 0u;
  return goal;
}

void CTargetControls::SetGoal(const ENCODE_GOAL& goal) {
  // A tenth of the bitmap's size is a size target most images reach with little loss.
  const double fBitmapKB = m_pOriginal ? m_pOriginal->GetBmpSize() / kBytesPerKB : 100.0;
  m_fSizeKB = goal.nKind == GOAL_SIZE && goal.fTarget > 0.0
                  ? goal.fTarget / kBytesPerKB
                  : std::max(1.0, std::round(fBitmapKB) / 10.0);
  m_fPsnrDB = goal.nKind == GOAL_PSNR && goal.fTarget > 0.0 ? goal.fTarget : kDefaultPsnr;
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
    // A .let file of more than twice the bitmap's size is no target anyone wants.
    const double fBitmapKB = m_pOriginal ? m_pOriginal->GetBmpSize() / kBytesPerKB : 0.0;
    m_spinTarget->setDecimals(1);
    m_spinTarget->setRange(0.1, std::max(10.0, std::ceil(2.0 * fBitmapKB)));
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
  if (m_comboTarget->currentIndex() == GOAL_SIZE && m_pOriginal) {
    const CSize size = m_pOriginal->GetImageSize();
    const double fPixels = static_cast<double>(size.cx) * size.cy;
    if (fPixels > 0.0)
      strInfo = QString::asprintf("%.3f bits per pixel", m_fSizeKB * kBytesPerKB * 8.0 / fPixels);
  }
  m_staticTargetInfo->setText(strInfo);
}
