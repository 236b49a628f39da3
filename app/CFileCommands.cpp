// app/CFileCommands.cpp: Open, Compress and Save As.
#include "app/CFileCommands.h"

#include <QCoreApplication>
#include <QStatusTipEvent>
#include <cctype>
#include <cstdio>

#include "app/AppSettings.h"
#include "app/OndrelDoc.h"
#include "app/OndrelView.h"
#include "dialogs/LastUsedOptions.h"
#include "dialogs/OptionDlg.h"
#include "platform/MessageBox.h"
#include "platform/qt/CBackgroundJob.h"
#include "platform/qt/CFileDialog.h"

namespace {

const char kCannotCompress[] =
    "Ondrel can only compress 24bits TRUE COLOR or 8bits GRAYSCALE image files.";
const char kOpenFilter[] =
    "All images ( *.bmp, *.png, *.jpg, *.tif, *.webp, *.pnm, *.let )|"
    "*.bmp;*.png;*.jpg;*.jpeg;*.jpe;*.tif;*.tiff;*.webp;*.pbm;*.pgm;*.ppm;*.pnm;*.let|"
    "Windows Bitmap files ( *.bmp )|*.bmp|PNG files ( *.png )|*.png|"
    "JPEG files ( *.jpg, *.jpeg )|*.jpg;*.jpeg;*.jpe|TIFF files ( *.tif, *.tiff )|*.tif;*.tiff|"
    "WebP files ( *.webp )|*.webp|Netpbm files ( *.pbm, *.pgm, *.ppm, *.pnm )|"
    "*.pbm;*.pgm;*.ppm;*.pnm|Wavelet image files ( *.let )|*.let||";
// What a .let document is saved as: images only. Any other document: a .let file first (the
// design's choice), or the shown image as it is.
const char kImageFilter[] = "Windows Bitmap files ( *.bmp )|*.bmp|PNG files ( *.png )|*.png||";
const char kLetFilter[] =
    "Wavelet image files ( *.let )|*.let|Windows Bitmap files ( *.bmp )|*.bmp|"
    "PNG files ( *.png )|*.png||";

void SetStatusMessage(QWidget* pWindow, const QString& strText) {
  // The frame shows status tips in its message pane; an empty one brings back its idle text.
  QStatusTipEvent event(strText);
  QCoreApplication::sendEvent(pWindow, &event);
}

std::string FileTitle(const std::string& strPath) {
  const std::string strName = strPath.substr(strPath.find_last_of('/') + 1);
  const std::string::size_type nDot = strName.find_last_of('.');
  return (nDot == std::string::npos || nDot == 0) ? strName : strName.substr(0, nDot);
}

}  // namespace

void CFileCommands::Open() {
  COndrelDoc* pDoc = m_view.GetDocument();
  if (pDoc->IsModified()) {
    const int nAnswer =
        MessageBox("Do you want to save the compressed image ?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (nAnswer == IDCANCEL) return;
    // Whatever the save's outcome, the user asked to open another file next.
    if (nAnswer == IDYES) SaveAs(true);
  }

  CFileDialog dlg(TRUE, std::string(), std::string(), OFN_FILEMUSTEXIST, kOpenFilter,
                  m_view.window());
  dlg.SetTitle("Open image file");
  dlg.SetInitialFolder(CAppSettings::GetLastFolder());
  if (dlg.DoModal() != IDOK) return;

  const std::string strPath = dlg.GetPathName();
  CAppSettings::SetLastFolderFromPath(strPath);
  if (!COndrelDoc::IsLoadableFile(strPath)) {
    MessageBox("This is not an image or LET file.", MB_OK | MB_ICONWARNING);
    return;
  }
  // Opened directly: neither the document's path nor the recent-file list changes.
  if (!pDoc->OnOpenDocument(strPath)) return;
  pDoc->m_strFileName = dlg.GetFileTitle();
  m_view.ShowNewImage();
}

void CFileCommands::Compress() {
  COndrelDoc* pDoc = m_view.GetDocument();
  CDib* pOriginal = pDoc->GetOriginal();
  if (pOriginal == nullptr) return;
  if (pOriginal->GetColorMode() == CM_NONE) {
    MessageBox(kCannotCompress, MB_OK | MB_ICONWARNING);
    return;
  }

  COptionDlg dlg(m_view.window());
  dlg.m_WavImg = pDoc->GetCompressOptions();
  dlg.m_goal = pDoc->GetEncodeGoal();
  dlg.m_pOriginal = pOriginal;
  if (dlg.exec() != QDialog::Accepted) return;

  // The whole image is compressed on a worker thread: the window keeps painting and the user
  // can cancel. Cancelled or failed, the document stays as it was, options included.
  COMPRESS_OUTCOME outcome;
  SetStatusMessage(m_view.window(), QStringLiteral("Compressing..."));
  const bool bDone =
      CBackgroundJob::Run(m_view.window(), QStringLiteral("Compressing the image..."),
                          [&](const CBackgroundJob::ProgressFn& progress) {
                            outcome = pDoc->RunCompression(dlg.m_WavImg, dlg.m_goal, progress);
                          });
  SetStatusMessage(m_view.window(), QString());
  if (!bDone || outcome.nStatus == COMPRESS_OUTCOME::cancelled) return;
  if (outcome.nStatus != COMPRESS_OUTCOME::ok) {
    // An unreachable target names the nearest reachable value; a failure says why, after
    // whatever the codec reported itself.
    if (!outcome.strMessage.empty()) MessageBox(outcome.strMessage, MB_OK | MB_ICONWARNING);
    return;
  }
  if (!pDoc->TakePendingCompression()) return;
  m_view.ShowCompressed();
  // The dialogs' controls as they were for this compression, for "Last Used" (also after a
  // restart).
  CLastUsedOptions::Save(dlg.m_WavImg, dlg.m_goal);
  if (outcome.fPsnr != -1.0) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "Successfully compressed!\nPSNR : %.3f", outcome.fPsnr);
    MessageBox(sz, MB_OK | MB_ICONINFORMATION);
  }
}

CFileCommands::EKind CFileCommands::SaveKind(std::string& strPath, int nFilter, bool bLetDoc) {
  std::string strExt;
  const std::string::size_type nDot = strPath.find_last_of('.');
  if (nDot != std::string::npos && strPath.find('/', nDot) == std::string::npos) {
    strExt = strPath.substr(nDot);
    for (char& c : strExt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (strExt == ".let") return KIND_LET;
  if (strExt == ".bmp") return KIND_BMP;
  if (strExt == ".png") return KIND_PNG;
  static const EKind kLetDocKinds[] = {KIND_BMP, KIND_PNG};
  static const EKind kOtherKinds[] = {KIND_LET, KIND_BMP, KIND_PNG};
  const int nCount = bLetDoc ? 2 : 3;
  const int nIndex = nFilter >= 1 && nFilter <= nCount ? nFilter - 1 : 0;
  const EKind nKind = bLetDoc ? kLetDocKinds[nIndex] : kOtherKinds[nIndex];
  strPath += nKind == KIND_LET ? ".let" : nKind == KIND_BMP ? ".bmp" : ".png";
  return nKind;
}

void CFileCommands::SaveAs(bool bFromOpenQuestion) {
  COndrelDoc* pDoc = m_view.GetDocument();
  const bool bLetDoc = pDoc->IsLetFile() != FALSE;
  if (!bLetDoc) {
    const CDib* pOriginal = pDoc->GetOriginal();
    if (pOriginal == nullptr || pOriginal->GetColorMode() == CM_NONE) {
      MessageBox(kCannotCompress, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  CFileDialog dlg(FALSE, bLetDoc ? "bmp" : "let", pDoc->m_strFileName, OFN_OVERWRITEPROMPT,
                  bLetDoc ? kImageFilter : kLetFilter, m_view.window());
  dlg.SetTitle("Save image file");
  dlg.SetInitialFolder(CAppSettings::GetLastFolder());
  if (dlg.DoModal() != IDOK) return;
  CAppSettings::SetLastFolderFromPath(dlg.GetPathName());

  // The name the user typed decides the kind, else the filter chosen; only a .let file needs a
  // compression.
  std::string strPath = dlg.GetPathName();
  const EKind nKind = SaveKind(strPath, dlg.GetFilterIndex(), bLetDoc);
  const bool bShowsReconstruction =
      m_view.GetShowMode() != COndrelView::SHOW_ORIGINAL && pDoc->GetCompressed() != nullptr;
  if (nKind == KIND_LET) {
    if (!pDoc->HasCompressedData()) Compress();
    // Nothing to save when the options dialog was cancelled or the compression failed. Asked
    // from Open's question, an existing reconstruction is what the user wants kept, shown or not.
    const bool bKeepExisting = bFromOpenQuestion && pDoc->HasCompressedData();
    if (m_view.GetShowMode() != COndrelView::SHOW_COMPRESSED && !bKeepExisting) return;
  } else {
    // A bitmap or PNG holds the image that is shown.
    pDoc->SetSaveReconstruction(bShowsReconstruction);
  }
  const bool bWasModified = pDoc->IsModified() != FALSE;
  const bool bSaved = SaveInBackground(strPath);
  pDoc->SetSaveReconstruction(false);
  if (!bSaved) return;

  pDoc->m_strFileName = FileTitle(strPath);
  if (nKind != KIND_LET && bShowsReconstruction) {
    // The compression itself is not in that file: it stays to be saved, and stays shown.
    pDoc->SetModifiedFlag(bWasModified);
    m_view.ShowCompressed();
    return;
  }
  m_view.ShowOriginal();
}

bool CFileCommands::SaveInBackground(const std::string& strPath) {
  COndrelDoc* pDoc = m_view.GetDocument();
  CDocument::ESaveStep nStep = CDocument::SAVE_FAILED;
  SetStatusMessage(m_view.window(), QStringLiteral("Saving..."));
  const bool bDone = CBackgroundJob::Run(m_view.window(), QStringLiteral("Saving the image..."),
                                         [&](const CBackgroundJob::ProgressFn& progress) {
                                           pDoc->SetSaveProgress(progress);
                                           nStep = pDoc->WriteSave(strPath);
                                           pDoc->SetSaveProgress({});
                                         });
  SetStatusMessage(m_view.window(), QString());
  if (!bDone) {
    // Cancelled: whatever was written goes, the file at the path stays as it was.
    pDoc->DiscardSave();
    return false;
  }
  // A failure Serialize reported leaves the document as it was and, as the design's save
  // does, counts as done.
  if (nStep == CDocument::SAVE_REPORTED) return true;
  return nStep == CDocument::SAVE_WRITTEN && pDoc->FinishSave();
}
