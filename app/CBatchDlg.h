// app/CBatchDlg.h: File > Batch Compress and several dropped files: the images or folders to
// compress (folders recursively if asked), the target (the settings as chosen, a size, a PSNR,
// optimised or not), the output folder, and a results table (name, size before and after,
// ratio, PSNR, SSIM, time, or why a file failed) that can be exported as CSV. The run is
// CBatchRun's, on worker threads with progress and Cancel; the window only routes.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CBatchRun.h"
#include "codec/CWavImg.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class CBatchDlg : public QDialog {
 public:
  // settings are the program's options, what "The settings as chosen" compresses with and an
  // optimised batch starts from; nTune (TUNE_*) is what an optimised batch is best at.
  explicit CBatchDlg(const CWavImg& settings, int nTune = TUNE_BALANCED,
                     QWidget* pParent = nullptr);
  ~CBatchDlg() override;

  // Runs the window modally, or through the hook (tests drive the window there).
  int exec() override;
  using ExecHook = std::function<int(CBatchDlg& dlg)>;
  // Returns the previous hook.
  static ExecHook SetExecHook(ExecHook hook);

  // Adds files or folders to the list (what the Add buttons and a drop do).
  void AddPaths(const std::vector<std::string>& paths);
  void SetOutputFolder(const std::string& strFolder);
  // "Compress": checks the choices, asks before replacing existing .let files, runs the batch
  // and shows its table. FALSE when nothing ran (nothing chosen, or the user said Cancel).
  bool OnCompress();
  // "Export CSV...": the last run's table to strPath (the file dialog's choice when empty).
  bool OnExportCsv(const std::string& strPath = std::string());
  // The last run's table, as shown.
  const std::vector<BATCH_ROW>& GetRows() const { return m_rows; }

  QListWidget* m_listInputs = nullptr;
  QCheckBox* m_checkRecursive = nullptr;
  QComboBox* m_comboTarget = nullptr;  // GOAL_SETTINGS, GOAL_SIZE (KB), GOAL_PSNR (dB)
  QDoubleSpinBox* m_spinTarget = nullptr;
  QCheckBox* m_checkOptimize = nullptr;
  QLineEdit* m_editFolder = nullptr;
  QTableWidget* m_table = nullptr;
  QLabel* m_staticSummary = nullptr;
  QPushButton* m_buttonExport = nullptr;

 private:
  void OnAddFiles();
  void OnAddFolder();
  void OnBrowseFolder();
  void OnTargetKind(int nKind);
  void ShowRows(const std::vector<BATCH_ROW>& rows);
  ENCODE_GOAL GetGoal() const;

  CWavImg m_settings;
  int m_nTune;
  std::vector<std::string> m_paths;
  std::vector<BATCH_ROW> m_rows;
};
