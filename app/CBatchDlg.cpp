// app/CBatchDlg.cpp: the batch window's controls and its routing to CBatchRun.
#include "app/CBatchDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "app/CStatusText.h"
#include "app/CTargetLogic.h"
#include "codec/util/CWorkers.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"
#include "platform/qt/CFileDialog.h"

namespace {

// Column indexes of the results table, in the order of the header labels; ShowRows fills its
// texts[] array in this same order.
enum { COL_NAME, COL_BEFORE, COL_AFTER, COL_RATIO, COL_PSNR, COL_SSIM, COL_TIME, COL_RESULT };

// Formats one number with a printf pattern into a 32-byte buffer, which snprintf truncates rather
// than overruns; e.g. Fixed("%.2f dB", 41.237) gives "41.24 dB".
QString Fixed(const char* pszFormat, double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, pszFormat, d);
  return QString::fromLatin1(sz);
}

// Every helper-made button is taken off auto-default so that Enter does not press it; only
// Compress is made the default again below.
QPushButton* Button(const char* pszText, const char* pszTip, QWidget* pParent) {
  auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
  pButton->setToolTip(QString::fromLatin1(pszTip));
  pButton->setAutoDefault(false);
  return pButton;
}

}  // namespace

// Builds the window top to bottom: the input list and its buttons, the target and output-folder
// form, the results table and summary, then the button box. Signals are connected only once every
// widget exists, and the closing OnTargetKind(GOAL_SETTINGS) puts the spin box into its disabled
// starting state.
CBatchDlg::CBatchDlg(const CWavImg& settings, int nTune, QWidget* pParent)
    : QDialog(pParent), m_settings(settings), m_nTune(nTune) {
  setWindowTitle(QStringLiteral("Batch Compress"));
  setAcceptDrops(false);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(new QLabel(QStringLiteral("Images and folders to compress:"), this));
  m_listInputs = new QListWidget(this);
  m_listInputs->setToolTip(QStringLiteral("The images and folders this batch compresses."));
  pLayout->addWidget(m_listInputs);
  auto* pRow = new QHBoxLayout;
  QPushButton* pAddFiles = Button("Add Files...", "Adds images to the list.", this);
  QPushButton* pAddFolder =
      Button("Add Folder...", "Adds a folder: every image in it is compressed.", this);
  QPushButton* pRemove = Button("Remove", "Takes the selected lines off the list.", this);
  m_checkRecursive = new QCheckBox(QStringLiteral("Include subfolders"), this);
  m_checkRecursive->setToolTip(QStringLiteral("Folders give the images of their subfolders too."));
  for (QWidget* pWidget : {static_cast<QWidget*>(pAddFiles), static_cast<QWidget*>(pAddFolder),
                           static_cast<QWidget*>(pRemove), static_cast<QWidget*>(m_checkRecursive)})
    pRow->addWidget(pWidget);
  pRow->addStretch();
  pLayout->addLayout(pRow);

  auto* pForm = new QFormLayout;
  auto* pTarget = new QHBoxLayout;
  m_comboTarget = new QComboBox(this);
  // In the order of GOAL_SETTINGS, GOAL_SIZE, GOAL_PSNR and GOAL_SSIM.
  m_comboTarget->addItems({QStringLiteral("The settings as chosen"),
                           QStringLiteral("A file size in KB"), QStringLiteral("A PSNR in dB"),
                           QStringLiteral("An SSIM (0 to 1)")});
  m_comboTarget->setToolTip(QStringLiteral(
      "What each file aims for: the program's options as they stand, the best file not larger "
      "than a size, or the smallest file reaching a PSNR or an SSIM (how alike the structure of "
      "the two pictures' brightness looks, 1 for identical)."));
  // Range, decimals, suffix and starting value come from OnTargetKind, per goal kind.
  m_spinTarget = new QDoubleSpinBox(this);
  m_spinTarget->setToolTip(
      QStringLiteral("The size of each .let file (1 KB = 1024 bytes), or the "
                     "PSNR or SSIM each reconstruction reaches."));
  m_checkOptimize = new QCheckBox(QStringLiteral("Optimize settings"), this);
  m_checkOptimize->setToolTip(QStringLiteral(
      "Searches the wavelet, block size, schema and precisions for each image instead of taking "
      "them as set, tuned as the last compression was."));
  pTarget->addWidget(m_comboTarget);
  pTarget->addWidget(m_spinTarget);
  pTarget->addWidget(m_checkOptimize);
  pTarget->addStretch();
  pForm->addRow(QStringLiteral("Target:"), pTarget);
  auto* pFolder = new QHBoxLayout;
  m_editFolder = new QLineEdit(this);
  m_editFolder->setToolTip(QStringLiteral(
      "Where the .let files go, each named after its image; made when it does not exist."));
  QPushButton* pBrowse = Button("Browse...", "Chooses the output folder.", this);
  pFolder->addWidget(m_editFolder);
  pFolder->addWidget(pBrowse);
  pForm->addRow(QStringLiteral("Output folder:"), pFolder);
  pLayout->addLayout(pForm);

  m_table = new QTableWidget(0, 8, this);
  m_table->setHorizontalHeaderLabels(
      {"Image", "Before", "After", "Ratio", "PSNR", "SSIM", "Time", "Result"});
  // Results are read-only; each ShowRows call replaces every cell anyway.
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->verticalHeader()->hide();
  m_table->setToolTip(QStringLiteral(
      "Each image's sizes, ratio, PSNR, SSIM and time, or why it failed; the lines of the "
      "images being compressed are bold and say how far each is."));
  // Stretch factor 1 gives the table all the window's spare height.
  pLayout->addWidget(m_table, 1);
  m_staticSummary = new QLabel(this);
  pLayout->addWidget(m_staticSummary);

  auto* pButtons = new QDialogButtonBox(this);
  QPushButton* pCompress = Button("Compress", "Compresses every image of the list.", this);
  pCompress->setAutoDefault(true);
  pCompress->setDefault(true);
  m_buttonExport = Button("Export CSV...", "Saves the results table as a CSV file.", this);
  // Export stays disabled until a run has filled m_rows.
  m_buttonExport->setEnabled(false);
  pButtons->addButton(pCompress, QDialogButtonBox::AcceptRole);
  pButtons->addButton(m_buttonExport, QDialogButtonBox::ActionRole);
  pButtons->addButton(QDialogButtonBox::Close);
  pLayout->addWidget(pButtons);
  resize(720, 520);

  connect(pAddFiles, &QPushButton::clicked, this, [this] { OnAddFiles(); });
  connect(pAddFolder, &QPushButton::clicked, this, [this] { OnAddFolder(); });
  // m_paths is kept parallel to the list's rows. row() is asked afresh for each selected item
  // after the earlier deletions, so the erased index always matches m_paths' current order.
  connect(pRemove, &QPushButton::clicked, this, [this] {
    for (QListWidgetItem* pItem : m_listInputs->selectedItems()) {
      m_paths.erase(m_paths.begin() + m_listInputs->row(pItem));
      delete pItem;
    }
  });
  connect(pBrowse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
  connect(pCompress, &QPushButton::clicked, this, [this] { OnCompress(); });
  connect(m_buttonExport, &QPushButton::clicked, this, [this] { OnExportCsv(); });
  // Only Close's reject is connected; the accept role of Compress is not, so compressing leaves
  // the window open for more runs and the export.
  connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The combo's index is used directly as the goal kind, which is why its items follow the GOAL_*
  // order.
  connect(m_comboTarget, &QComboBox::currentIndexChanged, this, [this](int n) { OnTargetKind(n); });
  OnTargetKind(GOAL_SETTINGS);
}

CBatchDlg::~CBatchDlg() = default;

namespace {

// One hook for every CBatchDlg, held in a function-local static made on first use.
CBatchDlg::ExecHook& TheHook() {
  static CBatchDlg::ExecHook hook;
  return hook;
}

}  // namespace

// With a hook set, exec calls it instead of showing the window and returns its result.
int CBatchDlg::exec() { return TheHook() ? TheHook()(*this) : QDialog::exec(); }

CBatchDlg::ExecHook CBatchDlg::SetExecHook(ExecHook hook) {
  // std::exchange installs the new hook and hands back the old one, so a caller can put it back
  // afterwards; an empty hook restores the plain modal run.
  return std::exchange(TheHook(), std::move(hook));
}

// Duplicates are not removed here; CollectInputs drops them when the batch starts.
void CBatchDlg::AddPaths(const std::vector<std::string>& paths) {
  for (const std::string& strPath : paths) {
    m_paths.push_back(strPath);
    m_listInputs->addItem(QString::fromStdString(strPath));
  }
  // The first image's folder is where its .let files go unless the user says otherwise.
  if (m_editFolder->text().isEmpty() && !paths.empty()) {
    const QFileInfo info(QString::fromStdString(paths.front()));
    // E.g. a first path /photos/a.png gives /photos/let, and a folder /photos gives /photos/let
    // too. Only an empty edit is filled, so a folder typed in or set by SetOutputFolder is kept.
    m_editFolder->setText((info.isDir() ? info.absoluteFilePath() : info.absolutePath()) +
                          QStringLiteral("/let"));
  }
}

void CBatchDlg::SetOutputFolder(const std::string& strFolder) {
  m_editFolder->setText(QString::fromStdString(strFolder));
}

void CBatchDlg::OnAddFiles() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("Add Images"), QString(),
      QStringLiteral("Images (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.webp *.pbm *.pgm "
                     "*.ppm *.pnm);;All files (*)"));
  std::vector<std::string> paths;
  // A cancelled file dialog gives no files, and AddPaths then adds nothing.
  for (const QString& strFile : files) paths.push_back(strFile.toStdString());
  AddPaths(paths);
}

void CBatchDlg::OnAddFolder() {
  const QString strFolder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add Folder"));
  if (!strFolder.isEmpty()) AddPaths({strFolder.toStdString()});
}

void CBatchDlg::OnBrowseFolder() {
  const QString strFolder = QFileDialog::getExistingDirectory(this, QStringLiteral("Output Folder"),
                                                              m_editFolder->text());
  if (!strFolder.isEmpty()) m_editFolder->setText(strFolder);
}

void CBatchDlg::OnTargetKind(int nKind) {
  // For GOAL_SETTINGS the spin box is only disabled; it keeps the previous kind's range and value.
  m_spinTarget->setEnabled(nKind != GOAL_SETTINGS);
  if (nKind == GOAL_SIZE) {
    // 4194304 KB is 4 GiB, the largest size target offered.
    m_spinTarget->setRange(1.0, 4194304.0);
    m_spinTarget->setDecimals(1);
    m_spinTarget->setSuffix(QStringLiteral(" KB"));
    m_spinTarget->setValue(100.0);
  } else if (nKind == GOAL_PSNR) {
    m_spinTarget->setRange(10.0, 100.0);
    m_spinTarget->setDecimals(2);
    m_spinTarget->setSuffix(QStringLiteral(" dB"));
    m_spinTarget->setValue(CTargetLogic::kDefaultPsnr);
  } else if (nKind == GOAL_SSIM) {
    m_spinTarget->setRange(0.5, 0.9999);
    m_spinTarget->setDecimals(4);
    m_spinTarget->setSuffix(QString());
    m_spinTarget->setValue(CTargetLogic::kDefaultSsim);
  }
}

ENCODE_GOAL CBatchDlg::GetGoal() const {
  // The combo index, the spin value and the check box are read at the moment of the call; nTune
  // comes from the constructor, as the window has no control for it.
  ENCODE_GOAL goal = CTargetLogic::MakeGoal(m_comboTarget->currentIndex(), m_spinTarget->value(),
                                            m_checkOptimize->isChecked());
  goal.nTune = m_nTune;
  return goal;
}

bool CBatchDlg::OnCompress() {
  // Folders are expanded and duplicates dropped before any check, so a list of folders holding no
  // images counts as nothing to compress.
  const std::vector<std::string> inputs =
      CBatchRun::CollectInputs(m_paths, m_checkRecursive->isChecked());
  if (inputs.empty()) {
    MessageBox("There is no image to compress: add images, or a folder that holds some.",
               MB_OK | MB_ICONWARNING);
    return false;
  }
  // Trimmed, so a folder of spaces alone counts as empty.
  const std::string strFolder = m_editFolder->text().trimmed().toStdString();
  if (strFolder.empty()) {
    MessageBox("Choose the folder the .let files go into.", MB_OK | MB_ICONWARNING);
    return false;
  }
  CBatchRun batch(inputs, CBatchRun::PlanOutputs(inputs, strFolder), m_settings, GetGoal());
  bool bReplace = false;
  // Yes replaces the existing files, No leaves their images out, Cancel ends before anything runs;
  // e.g. 3 existing files give "3 .let files exist in <folder> already. Replace them?".
  if (const std::size_t nExisting = batch.ExistingOutputs().size()) {
    const int nAnswer = MessageBox(
        std::to_string(nExisting) + (nExisting == 1 ? " .let file exists" : " .let files exist") +
            " in " + strFolder + " already. Replace them?\n\nNo keeps them and leaves out " +
            (nExisting == 1 ? "its image." : "their images."),
        MB_YESNOCANCEL | MB_ICONQUESTION);
    if (nAnswer == IDCANCEL) return false;
    bReplace = nAnswer == IDYES;
  }
  // The table follows the run: lines turn bold while their image is compressed.
  ShowRows(batch.GetRows());
  // The timer lives on this thread, so its 200 ms ticks reach ShowRows only while
  // CBackgroundJob::Run processes events; each tick redraws from a copy taken under the run's
  // lock.
  QTimer timer;
  connect(&timer, &QTimer::timeout, this, [&] { ShowRows(batch.GetRows()); });
  timer.start(200);
  // One worker per core asked for; CBatchRun lowers it to the number of files.
  const int nJobs = CWorkers::GetCoreCount();
  CBackgroundJob::Run(
      this, QStringLiteral("Compressing %1 images...").arg(inputs.size()),
      [&](const CBackgroundJob::ProgressFn& progress) { batch.Run(bReplace, nJobs, progress); });
  timer.stop();
  // The final rows are copied out because batch ends with this function, while GetRows and the
  // export still need them.
  m_rows = batch.GetRows();
  ShowRows(m_rows);
  m_table->resizeColumnsToContents();
  m_buttonExport->setEnabled(true);
  return true;
}

void CBatchDlg::ShowRows(const std::vector<BATCH_ROW>& rows) {
  // Every cell gets a new item below; the table owns them and deletes the ones they replace.
  m_table->setRowCount(static_cast<int>(rows.size()));
  std::size_t nDone = 0, nFailed = 0;
  std::uint64_t nBefore = 0, nAfter = 0;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const BATCH_ROW& r = rows[static_cast<std::size_t>(i)];
    const bool bDone = r.nState == BATCH_ROW::done;
    nDone += bDone;
    nFailed += r.nState == BATCH_ROW::failed;
    // Byte totals add up done rows only, so the summary's before and after sizes describe the same
    // files.
    if (bDone) nBefore += r.nBefore, nAfter += r.nAfter;
    static const char* const kStates[] = {"waiting", "compressing...", "done", "failed",
                                          "cancelled"};
    // A negative dPsnr shows as "identical" and a negative dSsim as an empty cell. A running row
    // shows its share truncated to whole percent, e.g. fDone 0.378 gives "compressing... 37 %";
    // otherwise an error text, when present, replaces the state name that kStates gives by nState.
    const QString texts[] = {
        QFileInfo(QString::fromStdString(r.strInput)).fileName(),
        QString::fromStdString(CStatusText::Bytes(static_cast<double>(r.nBefore))),
        bDone ? QString::fromStdString(CStatusText::Bytes(r.nAfter)) : QString(),
        QString::fromStdString(CBatchRun::Ratio(r)),
        bDone ? (r.dPsnr < 0.0 ? QStringLiteral("identical") : Fixed("%.2f dB", r.dPsnr))
              : QString(),
        bDone && r.dSsim >= 0.0 ? Fixed("%.4f", r.dSsim) : QString(),
        bDone ? Fixed("%.2f s", r.dSeconds) : QString(),
        r.nState == BATCH_ROW::running
            ? QStringLiteral("compressing... %1 %").arg(static_cast<int>(r.fDone * 100.0))
        : r.strError.empty() ? QString::fromLatin1(kStates[r.nState])
                             : QString::fromStdString(r.strError)};
    // 8 is the number of columns, as in COL_NAME to COL_RESULT.
    for (int c = 0; c < 8; ++c) {
      auto* pItem = new QTableWidgetItem(texts[c]);
      if (c != COL_NAME && c != COL_RESULT)
        pItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      QFont font = pItem->font();
      font.setBold(r.nState == BATCH_ROW::running);
      pItem->setFont(font);
      if (c == COL_NAME)
        pItem->setToolTip(QString::fromStdString(r.strInput + " -> " + r.strOutput));
      m_table->setItem(i, c, pItem);
    }
  }
  m_staticSummary->setText(
      QStringLiteral("%1 of %2 images compressed, %3 failed; %4 -> %5")
          .arg(nDone)
          .arg(rows.size())
          .arg(nFailed)
          .arg(QString::fromStdString(CStatusText::Bytes(static_cast<double>(nBefore))))
          .arg(QString::fromStdString(CStatusText::Bytes(static_cast<double>(nAfter)))));
}

// With no path given the save dialog asks for one, and Cancel there returns FALSE with no message;
// a write failure is reported in a box with its reason.
bool CBatchDlg::OnExportCsv(const std::string& strPathGiven) {
  std::string strPath = strPathGiven;
  if (strPath.empty()) {
    CFileDialog dlg(FALSE, "csv", "batch.csv", OFN_OVERWRITEPROMPT, "CSV files ( *.csv )|*.csv||",
                    this);
    if (dlg.DoModal() != IDOK) return false;
    strPath = dlg.GetPathName();
  }
  std::string strError;
  // Before any run m_rows is empty and the file holds only the header line.
  if (CBatchRun::WriteCsv(strPath, m_rows, strError)) return true;
  MessageBox("Cannot write " + strPath + ": " + strError, MB_OK | MB_ICONWARNING);
  return false;
}
