// platform/qt/CBackgroundJob.cpp: the worker thread, the local event loop that keeps the window
// alive, and the progress window.
#include "platform/qt/CBackgroundJob.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/MessageBox.h"

namespace {

int& ShowDelay() {
  static int nDelay = 300;
  return nDelay;
}

CBackgroundJob::ShowHook& TheShowHook() {
  static CBackgroundJob::ShowHook hook;
  return hook;
}

constexpr int kPollMs = 15;
constexpr int kSteps = 1000;

struct HeldMessage {
  std::string strText;
  UINT nType;
};

}  // namespace

int CBackgroundJob::SetShowDelay(int nMilliseconds) {
  return std::exchange(ShowDelay(), nMilliseconds);
}

CBackgroundJob::ShowHook CBackgroundJob::SetShowHook(ShowHook hook) {
  return std::exchange(TheShowHook(), std::move(hook));
}

bool CBackgroundJob::Run(QWidget* pParent, const QString& strLabel, const Work& work) {
  std::atomic<double> fDone{0.0};
  std::atomic<bool> bCancel{false};
  std::atomic<bool> bFinished{false};
  std::atomic<std::thread::id> workerId{};

  // The message channel shows dialogs, which only this thread may do: the worker's messages are
  // held and shown once it has ended. Messages from this thread pass as before.
  std::mutex mutex;
  std::vector<HeldMessage> held;
  MessageHandler previous;
  previous = SetMessageHandler([&](const std::string& strText, UINT nType) {
    if (std::this_thread::get_id() == workerId.load()) {
      std::lock_guard<std::mutex> lock(mutex);
      held.push_back({strText, nType});
      return IDOK;
    }
    if (previous) return previous(strText, nType);
    // No handler before ours: what the channel's default does, nobody to ask.
    std::fprintf(stderr, "%s\n", strText.c_str());
    const UINT nButtons = nType & MB_TYPEMASK;
    return nButtons == MB_YESNO ? IDNO : nButtons == MB_YESNOCANCEL ? IDCANCEL : IDOK;
  });

  ProgressFn progress = [&](double f) {
    if (std::isfinite(f)) fDone.store(f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f);
    return !bCancel.load();
  };
  std::thread worker([&] {
    workerId.store(std::this_thread::get_id());
    try {
      work(progress);
    } catch (...) {
      // Nothing may leave a worker thread; the work reports its own failures.
    }
    bFinished.store(true);
  });
  // The worker sets its id first thing; until then it has sent nothing.

  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QElapsedTimer clock;
  clock.start();
  QProgressDialog* pDlg = nullptr;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (bFinished.load()) {
      loop.quit();
      return;
    }
    if (pDlg == nullptr && clock.elapsed() >= ShowDelay()) loop.quit();  // time to show it
    if (pDlg != nullptr && !bCancel.load()) {
      // Busy until the work tells a share between start and end; a bar then.
      const double f = fDone.load();
      if (pDlg->maximum() == 0 && f > 0.0 && f < 1.0) pDlg->setRange(0, kSteps);
      if (pDlg->maximum() != 0) pDlg->setValue(static_cast<int>(f * kSteps + 0.5));
    }
  });
  poll.start();

  // A short job: keep painting, let user input wait, show nothing.
  if (ShowDelay() > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Without a delay the window shows whatever the job's speed, so its hook always runs.
  if (!bFinished.load() || ShowDelay() <= 0) {
    QProgressDialog dlg(strLabel, QStringLiteral("Cancel"), 0, 0, pParent);
    pDlg = &dlg;
    // Named for the work, so that it is never taken for one of the program's messages.
    dlg.setWindowTitle(strLabel);
    dlg.setWindowModality(Qt::ApplicationModal);
    // It stays up after Cancel until the worker has stopped, so nothing else can start.
    dlg.setAutoClose(false);
    dlg.setAutoReset(false);
    dlg.setMinimumDuration(0);
    // The Cancel button, Escape (which rejects the dialog) and closing the window all cancel;
    // the window comes back until the worker has stopped, so nothing else can start meanwhile.
    auto OnCancel = [&] {
      bCancel.store(true);
      dlg.setLabelText(QStringLiteral("Cancelling..."));
      if (!dlg.isVisible()) QTimer::singleShot(0, &dlg, [&dlg] { dlg.show(); });
    };
    QObject::connect(&dlg, &QProgressDialog::canceled, &dlg, OnCancel);
    QObject::connect(&dlg, &QDialog::rejected, &dlg, OnCancel);
    dlg.show();
    if (TheShowHook()) TheShowHook()(dlg);
    if (!bFinished.load()) loop.exec();
    pDlg = nullptr;
  }
  poll.stop();
  worker.join();
  SetMessageHandler(previous);

  if (bCancel.load()) return false;
  for (const HeldMessage& m : held) MessageBox(m.strText, m.nType);
  return true;
}
