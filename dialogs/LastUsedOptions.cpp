// dialogs/LastUsedOptions.cpp: the "Last Used" group of the settings store.
#include "dialogs/LastUsedOptions.h"

#include <QSettings>
#include <QStringList>
#include <cmath>

namespace {

// All keys live under this group. Exists tests "Last Used/Keep" as its marker.
const QString kGroup = QStringLiteral("Last Used");

bool InRange(int n, int nMin, int nMax) { return n >= nMin && n <= nMax; }

}  // namespace

// A default-constructed QSettings uses the application's organisation and name.
void CLastUsedOptions::Save(const CWavImg& settings, const ENCODE_GOAL& goal) {
  QSettings store;
  store.beginGroup(kGroup);
  store.setValue(QStringLiteral("SampleMode"), settings.m_nSampleMode);
  store.setValue(QStringLiteral("BlockSize"), settings.m_nBlockSize);
  store.setValue(QStringLiteral("Wavelet"), settings.m_nWavelet);
  store.setValue(QStringLiteral("EntropySchema"), settings.m_nEntropySchema);
  // Each precision row is stored as one comma-separated string of PRECISION_ROW numbers.
  for (int nRow = 0; nRow < 2; ++nRow) {
    QStringList values;
    for (int i = 0; i < PRECISION_ROW; ++i)
      values << QString::number(settings.m_Precision[nRow][i]);
    store.setValue(QStringLiteral("Precision%1").arg(nRow), values.join(QLatin1Char(',')));
  }
  QStringList keeps;
  // Written with all the digits a float needs, so that the keep comes back exactly.
  for (float fKeep : settings.m_fKeep) keeps << QString::number(fKeep, 'g', 9);
  store.setValue(QStringLiteral("Keep"), keeps.join(QLatin1Char(',')));
  store.setValue(QStringLiteral("Goal"), goal.nKind);
  store.setValue(QStringLiteral("Target"), goal.fTarget);
  store.setValue(QStringLiteral("Optimize"), goal.bOptimize);
  store.setValue(QStringLiteral("Tune"), goal.nTune);
  store.setValue(QStringLiteral("Fixed"), goal.nFixed);
  store.endGroup();
  // sync writes the store at once instead of when the QSettings object is destroyed.
  store.sync();
}

bool CLastUsedOptions::Exists() {
  QSettings store;
  return store.contains(kGroup + QStringLiteral("/Keep"));
}

bool CLastUsedOptions::Load(CWavImg& settings, ENCODE_GOAL& goal) {
  QSettings store;
  store.beginGroup(kGroup);
  // Without the Keep key nothing was saved, and the outputs stay untouched.
  if (!store.contains(QStringLiteral("Keep"))) return false;
  bool bOk = true;
  // A missing key gives an invalid QVariant, whose toInt reports failure. That clears bOk in the
  // same way as text that is not a number.
  auto Int = [&](const char* pszKey) {
    bool bNumber = false;
    const int n = store.value(QLatin1String(pszKey)).toInt(&bNumber);
    bOk = bOk && bNumber;
    return n;
  };
  // All reading goes into the copies w and g, and only a fully valid set is written back at the
  // end. Fields that are never read, such as colour mode and size, keep the caller's values.
  CWavImg w = settings;
  ENCODE_GOAL g;
  w.m_nSampleMode = Int("SampleMode");
  w.m_nBlockSize = Int("BlockSize");
  w.m_nWavelet = Int("Wavelet");
  w.m_nEntropySchema = Int("EntropySchema");
  g.nKind = Int("Goal");
  g.nFixed = static_cast<unsigned>(Int("Fixed"));
  // Optimize is not checked: a missing key reads as false.
  g.bOptimize = store.value(QStringLiteral("Optimize")).toBool();
  // Options stored before there were tunings have none: the default one.
  g.nTune = store.value(QStringLiteral("Tune"), TUNE_BALANCED).toInt();
  bool bTarget = false;
  g.fTarget = store.value(QStringLiteral("Target")).toDouble(&bTarget);
  bOk = bOk && bTarget;
  bOk = bOk && InRange(w.m_nSampleMode, SM_H1V1, SM_H2V2) &&
        InRange(w.m_nWavelet, WT_STD_HAAR, WT_DAUB8) &&
        InRange(w.m_nEntropySchema, ES_ONE_STEP, ES_BY_SUBBAND_SPACE) &&
        InRange(g.nKind, GOAL_SETTINGS, GOAL_SSIM) && InRange(g.nTune, TUNE_BALANCED, TUNE_SSIM) &&
        std::isfinite(g.fTarget) && g.fTarget >= 0.0;
  bool bPowerOfTwo = false;
  // Only block sizes 4 (1 << 2) to 2048 (1 << 11) pass, so 100 or 4096 fail.
  for (int nLog = 2; nLog <= 11; ++nLog) bPowerOfTwo = bPowerOfTwo || w.m_nBlockSize == 1 << nLog;
  bOk = bOk && bPowerOfTwo;
  for (int nRow = 0; nRow < 2 && bOk; ++nRow) {
    const QStringList values =
        store.value(QStringLiteral("Precision%1").arg(nRow)).toString().split(QLatin1Char(','));
    // The loop runs only while bOk holds, so assigning here rather than combining loses no earlier
    // failure.
    bOk = values.size() == PRECISION_ROW;
    for (int i = 0; i < PRECISION_ROW && bOk; ++i) {
      bool bNumber = false;
      const int n = values[i].toInt(&bNumber);
      bOk = bNumber && InRange(n, 1, 255);
      // A row that fails part-way leaves partial writes in w, but the return below discards them.
      if (bOk) w.m_Precision[nRow][i] = static_cast<BYTE>(n);
    }
  }
  const QStringList keeps = store.value(QStringLiteral("Keep")).toString().split(QLatin1Char(','));
  bOk = bOk && keeps.size() == MAX_CHANNELS;
  for (int ch = 0; ch < MAX_CHANNELS && bOk; ++ch) {
    bool bNumber = false;
    const float fKeep = keeps[ch].toFloat(&bNumber);
    // The range 0.1 ... 100 percent corresponds to the sliders' 1 ... 1000 tenths divided by 10.
    bOk = bNumber && fKeep >= 0.1f && fKeep <= 100.0f;
    if (bOk) w.m_fKeep[ch] = fKeep;
  }
  if (!bOk) return false;
  settings = w;
  goal = g;
  return true;
}
