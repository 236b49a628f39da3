// platform/qt/CBackgroundJob.h: the one way the program runs long work (a compression, a search,
// a sweep, a save, a comparison, a batch) on a worker thread while the window keeps repainting,
// with a progress window and Cancel, or with the caller's own window showing the progress.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QProgressDialog;
class QWidget;

class CBackgroundJob {
 public:
  // Told the share done (0.0 to 1.0) from the worker thread; returns false once the user asked
  // to cancel, so the work can stop at its next step.
  using ProgressFn = std::function<bool(double fDone)>;
  using Work = std::function<void(const ProgressFn& progress)>;

  // Runs work on a worker thread and returns when it has ended. Meanwhile the caller's thread
  // keeps painting; for the first ShowDelay milliseconds user input waits (a short job shows no
  // window at all), then a modal progress window titled strLabel offers Cancel. Messages the
  // work sends through the message channel are held and shown here afterwards, on this thread.
  // Returns false when the user cancelled: the work's result is then to be dropped, even if it
  // finished in the same moment (its held messages are dropped with it).
  static bool Run(QWidget* pParent, const QString& strLabel, const Work& work);

  // Milliseconds before the progress window appears (default 300); 0 shows it at once, even for
  // a job that ends first. Returns the previous value.
  static int SetShowDelay(int nMilliseconds);
  // Called with the progress window right after it is shown; tests press Cancel here. Returns
  // the previous hook.
  using ShowHook = std::function<void(QProgressDialog& dlg)>;
  static ShowHook SetShowHook(ShowHook hook);
};
