// platform/qt/CQtMessageBox.cpp: QMessageBox behind the message channel.
#include "platform/qt/CQtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace {

// A function-local static shared by Show and SetHook, built on first use; an empty std::function
// here means no hook is set, so Show runs the box modally.
CQtMessageBox::Hook& TheHook() {
  static CQtMessageBox::Hook hook;
  return hook;
}

// Turns the button that ended the box into the channel's answer; every button other than Yes, No
// and Cancel, Ok included, answers IDOK.
int AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

}  // namespace

int CQtMessageBox::Show(const std::string& strText, UINT nType) {
  // Parented to the active window so the box is modal over it; with no active window the parent is
  // null and the box stands alone.
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QString::fromLatin1(kCaption));
  box.setText(QString::fromStdString(strText));
  // Plain text: a path or a message never turns into markup.
  box.setTextFormat(Qt::PlainText);
  // Only the icon bits choose the icon, so button bits in nType never change it.
  switch (nType & MB_ICONMASK) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      // Questions get a question mark, everything else a warning sign.
      box.setIcon((nType & MB_TYPEMASK) == MB_OK ? QMessageBox::Warning : QMessageBox::Question);
      break;
  }
  // The escape button set here is also the fallback answer when the box ends without a click.
  switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
  }
  // The hook sees the box with caption, text, icon and buttons already set, and its return value
  // is the answer; exec is never reached.
  if (TheHook()) return TheHook()(box);
  box.exec();
  QAbstractButton* pClicked = box.clickedButton();
  // With no clicked button the escape button answers: for MB_YESNO that is No, giving IDNO.
  return AnswerOf(pClicked ? box.standardButton(pClicked) : box.standardButton(box.escapeButton()));
}

void CQtMessageBox::Install() { SetMessageHandler(&CQtMessageBox::Show); }

CQtMessageBox::Hook CQtMessageBox::SetHook(Hook hook) {
  // std::exchange stores the new hook and hands back the old one, so a caller can put it back when
  // done.
  return std::exchange(TheHook(), std::move(hook));
}
