// app/ResourceTable.cpp: reads res/Ondrel.json from the compiled-in resources. A missing or broken
// entry yields an empty value, never a failure: the table is ours and tested, so a fault in it
// shows as a missing text, not as a program that cannot start.
#include "app/ResourceTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/Trace.h"
#include "res/OndrelResources.h"

namespace {

// The key is read as a decimal number; a key that is not one, such as "abc", becomes ID 0, and "7"
// and "07" both become 7.
UINT ToId(const QString& strKey) { return strKey.toUInt(); }

// Builds one menu item and, recursively, its "items" as a submenu; a missing field gives empty
// text, ID 0 and false flags, so a bare {} entry is a blank, enabled item.
CMenuRes ReadMenuEntry(const QJsonObject& obj) {
  CMenuRes item;
  item.strText = obj.value("text").toString();
  item.nID = static_cast<UINT>(obj.value("id").toInt());
  item.bSeparator = obj.value("separator").toBool();
  item.bGrayed = obj.value("grayed").toBool();
  for (const QJsonValue& v : obj.value("items").toArray())
    item.items.push_back(ReadMenuEntry(v.toObject()));
  return item;
}

// Expects exactly four numbers: x, y, width and height. Any other length, including a missing
// rect, yields a null QRect.
QRect ReadRect(const QJsonValue& v) {
  QJsonArray a = v.toArray();
  if (a.size() != 4) return {};
  return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

}  // namespace

// Built on the first call and shared by every later one, so the file is read once per run.
const CResourceTable& CResourceTable::Get() {
  static const CResourceTable table;
  return table;
}

// Each failure below returns early, leaving every map empty and m_bLoaded unset; every getter then
// falls back to its empty default.
CResourceTable::CResourceTable() {
  // Runs before the open below, which reads the table by its resource path.
  InitOndrelResources();
  QFile file(":/Ondrel.json");
  if (!file.open(QIODevice::ReadOnly)) {
    TRACE("CResourceTable -- cannot open the resource table\n");
    return;
  }
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (doc.isNull()) {
    TRACE("CResourceTable -- %s\n", qPrintable(error.errorString()));
    return;
  }
  // A top-level array or value gives an empty object: every section is then empty, yet m_bLoaded
  // still ends up TRUE.
  QJsonObject root = doc.object();

  QJsonObject strings = root.value("strings").toObject();
  for (auto it = strings.begin(); it != strings.end(); ++it)
    m_strings[ToId(it.key())] = it.value().toString();

  QJsonObject menus = root.value("menus").toObject();
  for (auto it = menus.begin(); it != menus.end(); ++it) {
    // operator[] creates the entry, so a menu listed with an empty array exists but holds nothing,
    // and two keys that become the same ID append to one vector.
    std::vector<CMenuRes>& menu = m_menus[ToId(it.key())];
    for (const QJsonValue& v : it.value().toArray()) menu.push_back(ReadMenuEntry(v.toObject()));
  }

  QJsonObject accels = root.value("accelerators").toObject();
  for (auto it = accels.begin(); it != accels.end(); ++it) {
    std::vector<CAcceleratorRes>& table = m_accelerators[ToId(it.key())];
    for (const QJsonValue& v : it.value().toArray()) {
      QJsonObject a = v.toObject();
      // Key texts use Qt's portable form, for example "Ctrl+O"; an unreadable one gives an empty
      // sequence.
      table.push_back({QKeySequence(a.value("key").toString(), QKeySequence::PortableText),
                       static_cast<UINT>(a.value("id").toInt())});
    }
  }

  QJsonObject toolbars = root.value("toolbars").toObject();
  for (auto it = toolbars.begin(); it != toolbars.end(); ++it) {
    QJsonObject t = it.value().toObject();
    CToolbarRes& bar = m_toolbars[ToId(it.key())];
    // A path that fails to load leaves a null strip, which GetToolbarImage checks for.
    bar.strip = QImage(t.value("bitmap").toString());
    bar.buttonSize = QSize(t.value("buttonWidth").toInt(), t.value("buttonHeight").toInt());
    for (const QJsonValue& v : t.value("buttons").toArray())
      bar.buttons.push_back(static_cast<UINT>(v.toInt()));
  }

  QJsonObject icons = root.value("icons").toObject();
  for (auto it = icons.begin(); it != icons.end(); ++it) {
    for (const QJsonValue& v : it.value().toArray())
      m_icons[ToId(it.key())].push_back(v.toString());
  }

  QJsonObject cursors = root.value("cursors").toObject();
  for (auto it = cursors.begin(); it != cursors.end(); ++it) {
    QJsonObject c = it.value().toObject();
    QJsonArray hot = c.value("hotspot").toArray();
    // A missing hotspot makes both at() calls undefined values, which read as 0: the hotspot falls
    // to the top left corner.
    m_cursors[ToId(it.key())] = {c.value("file").toString(), hot.at(0).toInt(), hot.at(1).toInt()};
  }

  QJsonObject dialogs = root.value("dialogs").toObject();
  for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
    QJsonObject d = it.value().toObject();
    CDialogRes& dlg = m_dialogs[ToId(it.key())];
    dlg.strCaption = d.value("caption").toString();
    dlg.size = QSize(d.value("width").toInt(), d.value("height").toInt());
    QJsonObject font = d.value("font").toObject();
    // Dialogs without a font size get 8 points.
    dlg.nPoints = font.value("points").toInt(8);
    dlg.strFace = font.value("face").toString();
    for (const QJsonValue& v : d.value("controls").toArray()) {
      QJsonObject c = v.toObject();
      // Controls without an ID get -1.
      dlg.controls.push_back({c.value("id").toInt(-1), c.value("kind").toString(),
                              c.value("text").toString(), ReadRect(c.value("rect")),
                              static_cast<UINT>(c.value("icon").toInt())});
    }
  }
  m_bLoaded = TRUE;
}

QString CResourceTable::LoadString(UINT nID) const {
  auto it = m_strings.find(nID);
  return it == m_strings.end() ? QString() : it->second;
}

// The prompt is the string's first line and the tooltip its second: "Open a file\nOpen" gives
// "Open a file" and "Open"; a string with no newline has an empty tooltip.
QString CResourceTable::GetPrompt(UINT nID) const { return LoadString(nID).section('\n', 0, 0); }

QString CResourceTable::GetTooltip(UINT nID) const { return LoadString(nID).section('\n', 1, 1); }

std::vector<CMenuRes> CResourceTable::GetMenu(UINT nID) const {
  auto it = m_menus.find(nID);
  return it == m_menus.end() ? std::vector<CMenuRes>() : it->second;
}

std::vector<CAcceleratorRes> CResourceTable::GetAccelerators(UINT nID) const {
  auto it = m_accelerators.find(nID);
  return it == m_accelerators.end() ? std::vector<CAcceleratorRes>() : it->second;
}

CToolbarRes CResourceTable::GetToolbar(UINT nID) const {
  auto it = m_toolbars.find(nID);
  return it == m_toolbars.end() ? CToolbarRes() : it->second;
}

// The strip holds the button images side by side, so with 16-pixel buttons image 3 starts at x =
// 48.
QPixmap CResourceTable::GetToolbarImage(UINT nID, int nImage) const {
  auto it = m_toolbars.find(nID);
  if (it == m_toolbars.end() || it->second.strip.isNull()) return {};
  const QSize size = it->second.buttonSize;
  return QPixmap::fromImage(
      it->second.strip.copy(nImage * size.width(), 0, size.width(), size.height()));
}

// Each listed file is added to one icon as another of its sizes; an unknown ID gives a null icon.
QIcon CResourceTable::GetIcon(UINT nID) const {
  QIcon icon;
  auto it = m_icons.find(nID);
  if (it != m_icons.end()) {
    for (const QString& strFile : it->second) icon.addFile(strFile);
  }
  return icon;
}

// An unknown ID or a cursor file that does not load both give the plain arrow, never an empty
// cursor.
QCursor CResourceTable::GetCursor(UINT nID) const {
  auto it = m_cursors.find(nID);
  if (it == m_cursors.end()) return QCursor(Qt::ArrowCursor);
  QPixmap pixmap(it->second.strFile);
  if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(pixmap, it->second.nHotX, it->second.nHotY);
}

CDialogRes CResourceTable::GetDialog(UINT nID) const {
  auto it = m_dialogs.find(nID);
  return it == m_dialogs.end() ? CDialogRes() : it->second;
}
