// app/AppSettings.cpp: the remembered window state and folder.
#include "app/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>

#include "app/MainFrm.h"

namespace {

// Keys in the default QSettings store. All sit under the Settings group, so they share one section
// of the settings file.
const char kLastFolder[] = "Settings/LastFolder";
const char kGeometry[] = "Settings/WindowGeometry";
const char kBars[] = "Settings/WindowBars";
const char kStatusBar[] = "Settings/StatusBar";
const char kMaxPixels[] = "Settings/MaxPixels";

}  // namespace

std::string CAppSettings::GetLastFolder() {
  const QString strFolder = QSettings().value(QLatin1String(kLastFolder)).toString();
  // A stored folder that has since been removed, or that is now a file, gives "" just as a missing
  // value does.
  if (strFolder.isEmpty() || !QFileInfo(strFolder).isDir()) return std::string();
  return strFolder.toStdString();
}

void CAppSettings::SetLastFolderFromPath(const std::string& strPath) {
  if (strPath.empty()) return;
  // absolutePath drops the file name, resolving a relative strPath against the current directory;
  // cleanPath removes doubled separators and "." parts before storing.
  const QString strFolder = QFileInfo(QString::fromStdString(strPath)).absolutePath();
  QSettings().setValue(QLatin1String(kLastFolder), QDir::cleanPath(strFolder));
}

CImageLimits CAppSettings::GetImageLimits() {
  QSettings settings;
  CImageLimits limits;
  bool bOk = false;
  // A missing or non-numeric value leaves bOk false, and 0 is refused as well, so the default in
  // CImageLimits stands in those cases; e.g. MaxPixels=10000000000 is cut to 65535 * 65535 =
  // 4294836225.
  const qulonglong nPixels = settings.value(QLatin1String(kMaxPixels)).toULongLong(&bOk);
  // More than a .let file holds would raise nothing.
  if (bOk && nPixels >= 1) limits.nMaxPixels = std::min<qulonglong>(nPixels, 65535ull * 65535ull);
  // The hint names the actual settings file in native separators.
  limits.strRaise = "raise it with MaxPixels=N under [Settings] in " +
                    QDir::toNativeSeparators(settings.fileName()).toStdString();
  return limits;
}

void CAppSettings::SaveWindowState(const CMainFrame& frame) {
  QSettings settings;
  settings.setValue(QLatin1String(kGeometry), frame.saveGeometry());
  // The main window's own state holds the toolbar's dock position and visibility.
  settings.setValue(QLatin1String(kBars), frame.saveState());
  if (const QStatusBar* pBar = frame.GetStatusBarWnd()) {
    settings.setValue(QLatin1String(kStatusBar), !pBar->isHidden());
  }
}

void CAppSettings::RestoreWindowState(CMainFrame& frame) {
  QSettings settings;
  const QByteArray geometry = settings.value(QLatin1String(kGeometry)).toByteArray();
  // An empty array means nothing was saved yet, and the frame keeps its own defaults.
  if (!geometry.isEmpty()) frame.restoreGeometry(geometry);
  const QByteArray bars = settings.value(QLatin1String(kBars)).toByteArray();
  if (!bars.isEmpty()) frame.restoreState(bars);
  if (QStatusBar* pBar = frame.GetStatusBarWnd()) {
    // The status bar counts as shown when no value was ever stored.
    pBar->setVisible(settings.value(QLatin1String(kStatusBar), true).toBool());
  }
}
