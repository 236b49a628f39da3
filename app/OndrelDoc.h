// app/OndrelDoc.h: the single document: the original image, the reconstruction of the last
// compression, the compressor holding the compressed stream, and the current options. It opens
// image files of every kind the image library reads (BMP, PNG, JPEG, TIFF, WebP, PNM) and
// compressed (.let) files, recognising them by their content; it saves .let, .bmp and .png
// files, choosing by the path's extension.
// GUI-free: the view drives it, tests drive it directly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "codec/enc/EncodeGoal.h"
#include "image/CDib.h"
#include "image/ImageTypes.h"
#include "platform/CDocument.h"
#include "platform/CFile.h"
#include "platform/Geometry.h"

// How a compression toward a goal ended. ok: the document holds it (after TakeCompression);
// unreachable: strMessage names the nearest reachable value; failed: strMessage says why when
// the codec has not said so itself; cancelled: nothing changed.
struct COMPRESS_OUTCOME {
  enum Status { ok, unreachable, cancelled, failed };
  Status nStatus = failed;
  double fPsnr = -1.0;  // ok: the reconstruction's PSNR (GetPsnr's convention)
  std::string strMessage;
};

class COndrelDoc : public CDocument {
 public:
  COndrelDoc();
  ~COndrelDoc() override;

  // The image shown as the original; null when the document is empty.
  CDib* GetOriginal() const { return m_pOriginal.get(); }
  // The reconstruction after the last successful compression; null when there is none.
  CDib* GetCompressed() const { return m_pCompressed.get(); }
  // The compressor of the last compression or of the opened .let file; null when there is none.
  CWvtComp* GetWvtComp() const { return m_pWvtComp.get(); }
  // TRUE when the image last came from, or was last saved to, a .let file.
  BOOL IsLetFile() const { return m_bLetFile; }
  // The original's size in pixels, 0 x 0 without one.
  CSize GetDocSize() const;

  // A copy of the current options, after taking over what the compressor holds (its measured
  // ranges, or the settings read from a file). Settings read from a file are made fit for a new
  // compression: the scan flag is set and keep percentages of 0.0 take the defaults.
  CWavImg GetCompressOptions();
  void SetCompressOptions(const CWavImg& wavImg) { m_WavImg = wavImg; }

  // Compresses a copy of the original with the current options. TRUE: the copy now holds the
  // reconstruction (GetCompressed), the compressor its stream, and the document is modified.
  // FALSE without an original or when the compression failed; then there is no reconstruction
  // and the compressor, with an empty stream, refers to no image.
  BOOL CompressImage();
  // Told the share done (0.0 to 1.0); returns false to cancel.
  using ProgressFn = std::function<bool(double fDone)>;
  // Compresses the original with settings toward goal, on the calling thread, and takes the
  // result as TakePendingCompression does: the document's settings and goal become these.
  COMPRESS_OUTCOME Compress(const CWavImg& settings, const ENCODE_GOAL& goal,
                            const ProgressFn& progress = {});
  // The long half of Compress: reads only the original (which must not change meanwhile), so it
  // may run on a worker thread while the document is drawn; an ok result waits to be taken.
  COMPRESS_OUTCOME RunCompression(const CWavImg& settings, const ENCODE_GOAL& goal,
                                  const ProgressFn& progress);
  // The short half, on the thread that owns the document: the waiting result becomes the
  // reconstruction and the compressor, its settings and goal the document's, and the document
  // is modified. FALSE when nothing waits or it no longer fits the original.
  BOOL TakePendingCompression();
  // Takes a finished compression made elsewhere (a background CEncoder run on the original): the
  // compressor with its stream and the reconstruction, of the original's size and colour mode.
  // Does what a successful CompressImage does: the reconstruction becomes GetCompressed, the
  // compressor refers to it, and the document is modified. FALSE, with the document unchanged,
  // without an original or when the pieces do not fit it.
  BOOL TakeCompression(std::unique_ptr<CWvtComp> pComp, std::unique_ptr<CDib> pReconstruction);
  // What the options dialog asked for beside the settings (a size or PSNR target, optimizing).
  // Back to "the settings as chosen" after every open, like the options.
  const ENCODE_GOAL& GetEncodeGoal() const { return m_goal; }
  void SetEncodeGoal(const ENCODE_GOAL& goal) { m_goal = goal; }
  // The PSNR of the last compression's reconstruction against the original it was made from
  // (GetPsnr's convention); none after an open, and none for a .let file opened.
  bool HasPsnr() const { return m_bHasPsnr; }
  double GetPsnr() const { return m_fPsnr; }
  // The same compression's SSIM on luma (1.0 for identical images); with HasPsnr.
  double GetSsim() const { return m_fSsim; }

  // What the next save writes as a bitmap or PNG: the reconstruction (when there is one) rather
  // than the original, as the view does when the reconstruction is shown. Reset by every save.
  void SetSaveReconstruction(bool bReconstruction) { m_bSaveReconstruction = bReconstruction; }
  // Told the share of a PNG save written, from the saving thread; false stops the save.
  void SetSaveProgress(ProgressFn progress) { m_saveProgress = std::move(progress); }
  // How many reconstructions the document has taken: whatever was made for one (the other
  // formats at its size) is stale once this number changes.
  unsigned GetReconstructionSerial() const { return m_nReconstructions; }
  // TRUE when a reconstruction and a compressor with a non-empty stream exist.
  BOOL HasCompressedData() const;

  // The last four characters of the path, in lower case, are ".let" / ".bmp" (a shorter path is
  // compared whole).
  static BOOL IsLetPath(const std::string& strPath);
  static BOOL IsBmpPath(const std::string& strPath);
  static BOOL IsPngPath(const std::string& strPath);
  // TRUE when opening the file would load it or report why it failed, rather than refuse it as
  // a kind the document does not open: its content is an image file the image library
  // recognises, or its name ends in .let or .bmp.
  static BOOL IsLoadableFile(const std::string& strPath);
  // The extension the title shows with m_strFileName: ".let" for a .let document, otherwise
  // that of the image file last opened or saved (".bmp" when there was none).
  const std::string& GetFileExtension() const;
  // The bounds images (and .let files) are opened within: the pixel limit and how to raise it.
  void SetImageLimits(const CImageLimits& limits) { m_imageLimits = limits; }

  BOOL OnNewDocument() override;
  // Loads by the file's content (an image file, else a .let file), stores by the path's
  // extension (.let, .bmp, .png); every failure is shown as a message here.
  void Serialize(CArchive& ar) override;

  // Name of the file last opened or saved through the view, without folder and extension. The
  // view writes it (window title, default name in the save dialog); the document never does.
  std::string m_strFileName;

 protected:
  void OnSaveCommitted() override;

 private:
  void ResetDocument();
  // On failure *pstrReason says why when it is more than damage (the pixel limit).
  BOOL LoadLetFile(CFile* pFile, std::string* pstrReason);
  BOOL SaveLetFile(CFile* pFile);
  BOOL SaveBmpFile(CFile* pFile);
  // Any image file: on failure *pstrReason says why.
  BOOL LoadImageFile(CFile* pFile, std::string* pstrReason);
  BOOL SavePngFile(CFile* pFile);
  // The image a bitmap or PNG save writes.
  const CDib* ImageToSave() const;
  static BOOL HasLetExtension(const CFile* pFile);
  static BOOL HasBmpExtension(const CFile* pFile);

  // What a save written by Serialize does to the document once its file is in place.
  enum class SavedAs { nothing, let, bmp };
  static std::string ExtensionOf(const std::string& strPath);

  BOOL m_bLetFile = FALSE;
  std::unique_ptr<CDib> m_pOriginal;
  std::unique_ptr<CDib> m_pCompressed;
  CWavImg m_WavImg;
  std::unique_ptr<CWvtComp> m_pWvtComp;
  ENCODE_GOAL m_goal;
  // A compression run by RunCompression, waiting for TakePendingCompression.
  struct Pending {
    std::unique_ptr<CWvtComp> pComp;
    std::unique_ptr<CDib> pRecon;
    CWavImg settings;
    ENCODE_GOAL goal;
    double fPsnr;
    double fSsim;
  };
  std::unique_ptr<Pending> m_pPending;
  unsigned m_nReconstructions = 0;
  bool m_bHasPsnr = false;
  double m_fPsnr = -1.0;
  double m_fSsim = 1.0;
  bool m_bSaveReconstruction = false;
  ProgressFn m_saveProgress;
  SavedAs m_nSavedAs = SavedAs::nothing;
  std::string m_strImageExt = ".bmp";
  std::string m_strSavingExt;  // of the save in progress, taken over once it is committed
  CImageLimits m_imageLimits;
};
