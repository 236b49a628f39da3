// app/AboutDlg.h: the about box (dialog 100) with its contact line running as a marquee, one
// character to the left every 100 milliseconds.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

class CAboutDlg : public QDialog {
 public:
  // Characters of the contact line shown at a time.
  static constexpr int kShownLength = 52;
  static constexpr int kTimerInterval = 100;  // milliseconds

  explicit CAboutDlg(QWidget* pParent = nullptr);
  ~CAboutDlg() override;

  // Starts the marquee's timer; FALSE, after "Error: SetTimer failed", when it cannot.
  bool OnCreate();
  // Runs the box modally, as the About command does; the result is not used.
  int DoModal();
  // One step of the marquee.
  void OnTimer();

  QLabel* m_staticContact = nullptr;
  QString m_strShown;
  QString m_strCredit;
  int m_nScrollPos = 0;
  int m_nContactLen = 0;
  QString m_strContact;

 protected:
  void timerEvent(QTimerEvent* pEvent) override;

 private:
  // Writes the bound texts into statics 1086 and 1087.
  void DoDataExchange();

  QLabel* m_staticCredit = nullptr;
  int m_nTimerId = 0;
};
