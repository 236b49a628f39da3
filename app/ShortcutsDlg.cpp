// app/ShortcutsDlg.cpp: the keys, read from the resource table so the list never misses one.
#include "app/ShortcutsDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Resource.h"
#include "app/ResourceTable.h"

// Builds one line per entry of the main accelerator table, in table order, then adds three fixed
// mouse lines. The last of these has no trailing line break, so splitting the text on '\n' yields
// no empty line at the end.
QString CShortcutsDlg::ShortcutsText() {
  const CResourceTable& res = CResourceTable::Get();
  QString strText;
  for (const CAcceleratorRes& accel : res.GetAccelerators(IDR_MAINFRAME)) {
    QString strWhat = res.GetTooltip(accel.nID);
    // The tooltip is used first and the status-bar prompt only when there is no tooltip. When both
    // are empty, the key is still listed, with an empty description.
    if (strWhat.isEmpty()) strWhat = res.GetPrompt(accel.nID);
    // Exit's text is fixed here, whatever its table string holds.
    if (accel.nID == ID_APP_EXIT) strWhat = QStringLiteral("Exit");
    strText += accel.key.toString(QKeySequence::NativeText) + '\t' + strWhat + '\n';
  }
  strText += QStringLiteral(
      "Ctrl+wheel\tZoom about the pointer\n"
      "Left button drag\tMove around an image larger than the window\n"
      "Right button\tThe menu of the view's commands");
  return strText;
}

CShortcutsDlg::CShortcutsDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
  auto* pLayout = new QVBoxLayout(this);
  QString strRows;
  for (const QString& strLine : ShortcutsText().split('\n')) {
    const QStringList parts = strLine.split('\t');
    // Lines that do not split into exactly two parts are dropped. For example, a description that
    // itself contains a tab splits into three parts and is not shown.
    if (parts.size() == 2)
      strRows += QStringLiteral("<tr><td><b>%1</b></td><td>&nbsp;&nbsp;%2</td></tr>")
                     .arg(parts[0].toHtmlEscaped(), parts[1].toHtmlEscaped());
  }
  // Both columns are HTML-escaped, so key texts such as "<" or "&" show literally in the rich-text
  // label.
  auto* pList = new QLabel(QStringLiteral("<table>") + strRows + QStringLiteral("</table>"), this);
  pList->setObjectName(QStringLiteral("shortcutList"));
  pLayout->addWidget(pList);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  pLayout->addWidget(pButtons);
}
