// app/OndrelDoc.h: the single document: the original image, the reconstruction of the last
// compression, the compressor holding the compressed stream, and the current options. It reads
// and writes bitmap (.bmp) and compressed (.let) files, choosing by the path's extension.
// GUI-free: the view drives it, tests drive it directly.
#pragma once

#include <memory>
#include <string>

#include "codec/CEncoder.h"
#include "codec/CWavImg.h"
#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "platform/CDocument.h"
#include "platform/CFile.h"
#include "platform/Geometry.h"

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
  // TRUE when a reconstruction and a compressor with a non-empty stream exist.
  BOOL HasCompressedData() const;

  // The last four characters of the path, in lower case, are ".let" / ".bmp" (a shorter path is
  // compared whole).
  static BOOL IsLetPath(const std::string& strPath);
  static BOOL IsBmpPath(const std::string& strPath);

  BOOL OnNewDocument() override;
  // Loads or stores by the file's extension; every failure is shown as a message here.
  void Serialize(CArchive& ar) override;

  // Name of the file last opened or saved through the view, without folder and extension. The
  // view writes it (window title, default name in the save dialog); the document never does.
  std::string m_strFileName;

 protected:
  void OnSaveCommitted() override;

 private:
  void ResetDocument();
  BOOL LoadLetFile(CFile* pFile);
  BOOL SaveLetFile(CFile* pFile);
  BOOL LoadBmpFile(CFile* pFile);
  BOOL SaveBmpFile(CFile* pFile);
  static BOOL HasLetExtension(const CFile* pFile);
  static BOOL HasBmpExtension(const CFile* pFile);

  // What a save written by Serialize does to the document once its file is in place.
  enum class SavedAs { nothing, let, bmp };

  BOOL m_bLetFile = FALSE;
  std::unique_ptr<CDib> m_pOriginal;
  std::unique_ptr<CDib> m_pCompressed;
  CWavImg m_WavImg;
  std::unique_ptr<CWvtComp> m_pWvtComp;
  ENCODE_GOAL m_goal;
  SavedAs m_nSavedAs = SavedAs::nothing;
};
