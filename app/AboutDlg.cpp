// app/AboutDlg.cpp: the about box built from its dialog template, and the marquee.
#include "app/AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>

#include "app/Resource.h"
#include "app/ResourceTable.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/TextFit.h"
#include "platform/MessageBox.h"

namespace {

// The author credit, kept scrambled so that it is not a plain string in the program file.
constexpr unsigned char kCreditKey = 0x5A;
constexpr unsigned char kCredit[6] = {'a' ^ kCreditKey, ' ' ^ kCreditKey, 't' ^ kCreditKey,
                                      'e' ^ kCreditKey, 'a' ^ kCreditKey, 'm' ^ kCreditKey};

const char kContact[] =
    "Comments and suggestions about Ondrel are welcome: tell us what you compress and how  *  ";

// Dialog units to pixels, in the dialog font the options dialogs use as well.
QRect DialogUnitsToPixels(const QRect& rc) {
  return dlu::Rect(rc.left(), rc.top(), rc.width(), rc.height());
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
  for (unsigned char c : kCredit) m_strCredit += QChar(static_cast<char>(c ^ kCreditKey));
  m_strContact = QString::fromLatin1(kContact);
  m_nScrollPos = 0;
  m_nContactLen = static_cast<int>(m_strContact.size());

  const CResourceTable& res = CResourceTable::Get();
  const CDialogRes tmpl = res.GetDialog(IDD_ABOUTBOX);
  setWindowTitle(tmpl.strCaption);
  setFont(dlu::DialogFont());
  setFixedSize(DialogUnitsToPixels(QRect(QPoint(0, 0), tmpl.size)).size());
  for (const CDialogControlRes& ctl : tmpl.controls) {
    const QRect rc = DialogUnitsToPixels(ctl.rect);
    if (ctl.strKind == QLatin1String("icon")) {
      auto* pIcon = new QLabel(this);
      pIcon->setPixmap(res.GetIcon(ctl.nIcon).pixmap(32, 32));
      pIcon->setGeometry(QRect(rc.topLeft(), QSize(32, 32)));
    } else if (ctl.strKind == QLatin1String("label")) {
      auto* pLabel = new QLabel(ctl.strText, this);
      pLabel->setGeometry(rc);
      if (ctl.nID == IDC_STATIC_CONTACT) m_staticContact = pLabel;
      if (ctl.nID == IDC_STATIC_CREDIT) m_staticCredit = pLabel;
      if (ctl.nID >= 0) pLabel->setObjectName(QStringLiteral("static_%1").arg(ctl.nID));
    } else if (ctl.strKind == QLatin1String("defpushbutton")) {
      auto* pButton = new QPushButton(ctl.strText, this);
      pButton->setGeometry(rc);
      pButton->setDefault(true);
      pButton->setObjectName(QStringLiteral("button_%1").arg(ctl.nID));
      connect(pButton, &QPushButton::clicked, this, &QDialog::accept);
    }
  }
  DoDataExchange();
  if (m_staticContact) {
    // The marquee shows every window of the contact line in turn: room for the widest.
    const QFontMetrics fm(m_staticContact->font());
    const QString strLoop = m_strContact + m_strContact;
    int nWidest = 0;
    for (int i = 0; i < m_nContactLen; ++i)
      nWidest = std::max(nWidest, fm.horizontalAdvance(strLoop.mid(i, kShownLength)));
    const int nFrame = m_staticContact->width() - m_staticContact->contentsRect().width();
    if (nWidest + nFrame > m_staticContact->width())
      m_staticContact->resize(nWidest + nFrame, m_staticContact->height());
  }
  FitTextsToFont(this);
}

CAboutDlg::~CAboutDlg() = default;

bool CAboutDlg::OnCreate() {
  m_nTimerId = startTimer(kTimerInterval);
  if (m_nTimerId == 0) {
    MessageBox("Error: SetTimer failed", MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

int CAboutDlg::DoModal() {
  if (!OnCreate()) return QDialog::Rejected;
  // The timer ends with the dialog; it is not stopped here.
  return exec();
}

void CAboutDlg::OnTimer() {
  // The window of text starting at the scroll position, wrapped around to the line's start.
  m_strShown = m_strContact.mid(m_nScrollPos, kShownLength);
  if (m_strShown.size() < kShownLength)
    m_strShown += m_strContact.left(kShownLength - m_strShown.size());
  if (++m_nScrollPos >= m_nContactLen) m_nScrollPos = 0;
  DoDataExchange();
}

void CAboutDlg::timerEvent(QTimerEvent* pEvent) {
  if (pEvent->timerId() == m_nTimerId) OnTimer();
  QDialog::timerEvent(pEvent);
}

void CAboutDlg::DoDataExchange() {
  if (m_staticContact) m_staticContact->setText(m_strShown);
  if (m_staticCredit) m_staticCredit->setText(m_strCredit);
}
