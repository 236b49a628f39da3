// app/ResourceTable.h: the program's resources as data: strings, menus, accelerators, the toolbar,
// icons, cursors and dialog texts, read once from the compiled-in table (res/Ondrel.json).
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <map>
#include <vector>

#include "platform/Types.h"

// One entry of a menu: a command item, a separator, or a popup with items of its own.
struct CMenuRes {
  QString strText;
  UINT nID = 0;
  bool bSeparator = false;
  bool bGrayed = false;
  std::vector<CMenuRes> items;  // a popup when not empty
};

struct CAcceleratorRes {
  QKeySequence key;
  UINT nID = 0;
};

// Buttons left to right; 0 is a separator. Images are cut from one strip, one per button.
// Held as an image, which needs no running application (the table lives until the very end).
struct CToolbarRes {
  QImage strip;
  QSize buttonSize;
  std::vector<UINT> buttons;
};

// A dialog template: positions in dialog units (left, top, width, height).
struct CDialogControlRes {
  int nID = -1;
  QString strKind;
  QString strText;
  QRect rect;
  UINT nIcon = 0;
};
struct CDialogRes {
  QString strCaption;
  QSize size;
  int nPoints = 8;
  QString strFace;
  std::vector<CDialogControlRes> controls;
};

class CResourceTable {
 public:
  // The table of the running program; the first call loads it.
  static const CResourceTable& Get();

  // A string by number; "" when the table has none.
  QString LoadString(UINT nID) const;
  // A command's prompt: the part of its string before the line break (the status-bar text) and
  // the part after it (the tooltip, "" when there is none).
  QString GetPrompt(UINT nID) const;
  QString GetTooltip(UINT nID) const;

  std::vector<CMenuRes> GetMenu(UINT nID) const;
  std::vector<CAcceleratorRes> GetAccelerators(UINT nID) const;
  CToolbarRes GetToolbar(UINT nID) const;
  // The image of one toolbar button (by its index among the non-separator buttons).
  QPixmap GetToolbarImage(UINT nID, int nImage) const;
  QIcon GetIcon(UINT nID) const;
  // A cursor with the hot spot the table gives; the arrow when the table has none.
  QCursor GetCursor(UINT nID) const;
  CDialogRes GetDialog(UINT nID) const;

  // FALSE when the table could not be read: the program then runs with empty texts.
  BOOL IsLoaded() const { return m_bLoaded; }

 private:
  CResourceTable();
  BOOL m_bLoaded = FALSE;
  std::map<UINT, QString> m_strings;
  std::map<UINT, std::vector<CMenuRes>> m_menus;
  std::map<UINT, std::vector<CAcceleratorRes>> m_accelerators;
  std::map<UINT, CToolbarRes> m_toolbars;
  std::map<UINT, QStringList> m_icons;
  struct CursorRes {
    QString strFile;
    int nHotX = 0;
    int nHotY = 0;
  };
  std::map<UINT, CursorRes> m_cursors;
  std::map<UINT, CDialogRes> m_dialogs;
};
