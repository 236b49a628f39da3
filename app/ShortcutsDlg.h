// app/ShortcutsDlg.h: Help > Keyboard Shortcuts: every key of the accelerator table with what it
// does, and what the mouse does in the view.
#pragma once

#include <QDialog>
#include <QString>

class CShortcutsDlg : public QDialog {
 public:
  explicit CShortcutsDlg(QWidget* pParent = nullptr);
  // The list shown, one "key<TAB>what it does" line per key, from the accelerator table.
  static QString ShortcutsText();
};
