// app/ShellRegistration.cpp: compares before it writes, so a normal start reads two small files
// and writes nothing.
#include "app/ShellRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "res/OndrelResources.h"

namespace {

QByteArray ReadResource(const QString& strName) {
  InitOndrelResources();
  QFile file(strName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A desktop entry's Exec argument: quoted, with the characters the format reserves escaped, and
// then escaped once more as a string value.
QString QuoteExec(const QString& strPath) {
  QString strQuoted;
  for (QChar c : strPath) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') strQuoted += '\\';
    strQuoted += c;
  }
  strQuoted.replace('\\', QStringLiteral("\\\\"));
  strQuoted.replace('%', QStringLiteral("%%"));
  return '"' + strQuoted + '"';
}

// Writes strPath when its contents differ from data. TRUE when it was written.
bool WriteIfDifferent(const QString& strPath, const QByteArray& data) {
  QFile current(strPath);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == data) return false;
  current.close();
  if (!QDir().mkpath(QFileInfo(strPath).absolutePath())) return false;
  QSaveFile file(strPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(data);
  return file.commit();
}

void StartDetached(const QString& strProgram, const QString& strFolder) {
  const QString strFound = QStandardPaths::findExecutable(strProgram);
  if (!strFound.isEmpty()) QProcess::startDetached(strFound, {strFolder});
}

}  // namespace

QString CShellRegistration::DataHome() {
  const QString strHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (!strHome.isEmpty()) return strHome;
  return QDir::homePath() + QStringLiteral("/.local/share");
}

QByteArray CShellRegistration::DesktopEntry(const QString& strExecutable) {
  QByteArray entry = ReadResource(QStringLiteral(":/ondrel.desktop"));
  // The installed entry names the program on the PATH; the renewed one names this executable.
  entry.replace("Exec=ondrel %f", ("Exec=" + QuoteExec(strExecutable) + " %f").toUtf8());
  return entry;
}

QByteArray CShellRegistration::MimeDefinition() {
  return ReadResource(QStringLiteral(":/ondrel-let.xml"));
}

bool CShellRegistration::Renew(const QString& strExecutable, bool bRunUpdaters) {
  const QByteArray mime = MimeDefinition();
  const QByteArray desktop = DesktopEntry(strExecutable);
  if (mime.isEmpty() || desktop.isEmpty()) return false;
  const QString strHome = DataHome();
  const bool bMime = WriteIfDifferent(strHome + '/' + kMimeFile, mime);
  const bool bDesktop = WriteIfDifferent(strHome + '/' + kDesktopFile, desktop);
  // The icon the desktop entry names, in the user's hicolor theme.
  bool bIcon = false;
  for (int nSize : kIconSizes) {
    const QByteArray icon = ReadResource(QStringLiteral(":/icons/ondrel%1.png").arg(nSize));
    if (!icon.isEmpty()) bIcon |= WriteIfDifferent(strHome + '/' + IconFile(nSize), icon);
  }
  if (bMime && bRunUpdaters) {
    StartDetached(QStringLiteral("update-mime-database"), strHome + QStringLiteral("/mime"));
  }
  if (bDesktop && bRunUpdaters) {
    StartDetached(QStringLiteral("update-desktop-database"),
                  strHome + QStringLiteral("/applications"));
  }
  return bMime || bDesktop || bIcon;
}

QString CShellRegistration::IconFile(int nSize) {
  return QStringLiteral("icons/hicolor/%1x%1/apps/ondrel.png").arg(nSize);
}
