// codec/CWvtComp.h: the compressor: runs one compression or decompression of one image through
// the stages, keeps the compressed stream, and writes and reads .let files. It is itself the
// settings record that every stage is given.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/CWavImg.h"
#include "image/CDib.h"
#include "ondrel/ondrel_status.h"
#include "platform/CFile.h"

class CWvtComp : public CWavImg {
 public:
  CWvtComp();
  // Settings copied, image attached (not owned), no stream.
  CWvtComp(CDib* pDib, const CWavImg& settings);
  ~CWvtComp() override;
  CWvtComp(const CWvtComp&) = delete;
  CWvtComp& operator=(const CWvtComp&) = delete;

  void SetDib(CDib* pDib) { m_pDib = pDib; }
  CDib* GetDib() const { return m_pDib; }
  // Frees the stream and detaches the image.
  void FreeData();

  // Compresses the attached image; the image then holds the reconstruction a decoder of the
  // stream produces. Returns the stream length, 0 on failure, with GetStatus() and, where the
  // user is to be told, GetMessage().
  [[nodiscard]] DWORD Compress();
  // Decodes the held stream into pDib, which must have the settings' size and depth. Returns
  // non-zero on success; 0 for a damaged stream leaves pDib untouched (every stream is checked
  // before the first pixel is written), while running out of memory or a cancel by the progress
  // hook may leave it partly written.
  [[nodiscard]] int Decompress(CDib* pDib);
  // Writes the .let file. FALSE without image or stream, for an image too large for the header,
  // or when the file refused the bytes.
  [[nodiscard]] BOOL Write(CFile* pFile);
  // Reads a .let file into the settings and the stream. FALSE for any short, damaged or
  // implausible file, for bytes after its stream, or when the file cannot be read; then nothing
  // of what was read may be used, and GetStatus() says why.
  [[nodiscard]] BOOL Read(CFile* pFile);
  // How the last Compress, Decompress or Read ended. Read: not a .let file, a damaged header, a
  // truncated file, data after the stream, a damaged stream, a read error, want of memory, or
  // cancelled by the progress hook.
  // Compress: settings or image it cannot run on, cancelled by the progress hook, an image too
  // large, want of memory, or a stream the entropy coder could not write. Decompress: settings
  // or image that do not fit, a damaged stream, cancelled by the progress hook, or want of memory.
  ondrel_status GetStatus() const { return m_status; }
  // The codec shows no message itself. The text the user is to be shown for the last failure,
  // exactly as worded, with its message-box type (MB_OK, maybe MB_ICONERROR); empty when the
  // failure needs no message of the codec's own (a damaged file, a cancel, a refused setting):
  // the caller words those.
  const std::string& GetMessage() const { return m_strMessage; }
  UINT GetMessageType() const { return m_nMessageType; }

  BYTE* GetData() const { return m_pData.get(); }
  DWORD GetDataSize() const { return m_nDataSize; }
  DWORD GetRawSize() const;
  DWORD GetBmpFileSize() const;
  int GetHeaderSize() const;
  DWORD GetFileSize() const;
  double GetRatio() const;
  double GetFileRatio() const;

  // Lets Compress give the attached image's pixel pages back as soon as they are loaded into
  // the planes (the reconstruction writes them all again), so that the image and the planes are
  // never both whole in memory. Only for an image nothing else reads while Compress runs, and
  // whose pixels may be lost (read as 0) when Compress fails for want of memory.
  void SetReleaseImage(bool bRelease) { m_bReleaseImage = bRelease; }
  // Told the share of a Compress done between its stages (from the compressing thread), of a
  // Decompress while it reads the stream and before each band of block rows (from the decoding
  // thread), or of a Read's walk of a large image's stream; a false answer abandons it, with the
  // status ONDREL_ERR_CANCELLED: Compress then returns 0, holds no stream and leaves the image
  // partly reconstructed; Decompress returns 0 with the image partly written; Read returns FALSE.
  // Without a hook (the default) all of them run as always.
  void SetProgressHook(std::function<bool(double fDone)> hook) { m_progressHook = std::move(hook); }
  // Called by Compress with the finished reconstruction while the stream is still being
  // deflated on the compressing thread, from another thread: work on the reconstruction alone
  // (measuring it against the original, say) costs no time there. Called whether or not the
  // stream then succeeds; it must not throw.
  void SetReconstructionHook(std::function<void(const CDib& recon)> hook) {
    m_reconstructionHook = std::move(hook);
  }

 private:
  ondrel_status ReadLet(CFile* pFile);
  void Report(ondrel_status status, std::string strMessage, UINT nMessageType);

  CDib* m_pDib = nullptr;
  ondrel_status m_status = ONDREL_OK;
  std::string m_strMessage;
  UINT m_nMessageType = 0;
  std::unique_ptr<BYTE[]> m_pData;
  DWORD m_nDataSize = 0;
  bool m_bReleaseImage = false;
  std::function<bool(double)> m_progressHook;
  std::function<void(const CDib&)> m_reconstructionHook;
};
