// platform/qt/CQtMessageBox.h: the desktop program's binding of the message channel to a real
// modal message box with the application's caption.
#pragma once

#include <functional>
#include <string>

#include "platform/MessageBox.h"

class QMessageBox;

class CQtMessageBox {
 public:
  // The caption of every message box, as the program is named.
  static constexpr const char* kCaption = "Ondrel";

  // Shows strText modally with the buttons and icon of nType (MB_OK, MB_OKCANCEL, MB_YESNO,
  // MB_YESNOCANCEL; MB_ICON*) and returns IDOK, IDCANCEL, IDYES or IDNO. Closing the box with
  // Escape or the window's close button answers IDCANCEL, or IDOK / IDNO where there is no Cancel.
  static int Show(const std::string& strText, UINT nType);
  // Makes Show the handler of the message channel (MessageBox in platform/MessageBox.h).
  static void Install();

  // Answers a box in place of the user: the hook gets the fully built box (caption, text,
  // buttons, icon) and returns the answer; the box is never run. An empty hook restores the
  // modal run. Returns the previous hook.
  using Hook = std::function<int(QMessageBox& box)>;
  static Hook SetHook(Hook hook);
};
