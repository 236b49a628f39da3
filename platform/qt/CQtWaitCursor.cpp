// platform/qt/CQtWaitCursor.cpp: CWaitCursor hooks on the application's override cursor.
#include "platform/qt/CQtWaitCursor.h"

#include <QApplication>
#include <QCursor>

#include "platform/CWaitCursor.h"

void CQtWaitCursor::Install() {
  CWaitCursor::SetHooks([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                        [] { QApplication::restoreOverrideCursor(); });
}
