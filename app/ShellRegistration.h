// app/ShellRegistration.h: the desktop shell's knowledge of Ondrel: the .let file type
// ("Wavelet Image Document", a shared-mime-info type) and a desktop entry that opens a file
// with this program. Renewed at every start in the user's data folder.
#pragma once

#include <QString>

class CShellRegistration {
 public:
  // The data folder: $XDG_DATA_HOME, or ~/.local/share when it is unset or empty.
  static QString DataHome();

  // Writes the type definition, the desktop entry (Exec naming strExecutable) and its icon below
  // DataHome() where they are missing or differ, and then, if something changed, starts the
  // shell's cache updaters (when installed and bRunUpdaters) without waiting for them. Never
  // fails the start-up: a folder that cannot be written is skipped. TRUE when a file was written.
  static bool Renew(const QString& strExecutable, bool bRunUpdaters = true);

  // The desktop entry for strExecutable, and the type definition, as written.
  static QByteArray DesktopEntry(const QString& strExecutable);
  static QByteArray MimeDefinition();

  // Relative paths below DataHome().
  static constexpr const char* kDesktopFile = "applications/ondrel.desktop";
  static constexpr const char* kMimeFile = "mime/packages/ondrel-let.xml";
  // The icon the desktop entry names, in these sizes, at IconFile(size) below DataHome().
  static constexpr int kIconSizes[] = {16, 32, 48};
  static QString IconFile(int nSize);
};
