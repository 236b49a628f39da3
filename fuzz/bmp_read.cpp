// fuzz/bmp_read.cpp: any bytes as a bitmap file: read, classify, and compress what is accepted
// (small images only, to keep each run fast).
#include <cstddef>
#include <cstdint>

#include "codec/CWvtComp.h"
#include "image/CDib.h"
#include "platform/CMemFile.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  static const MessageHandler quiet =
      SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  (void)quiet;
  CMemFile file(pData, nSize);
  CDib dib;
  if (!dib.ReadBmp(&file)) return 0;
  CMemFile out;
  (void)dib.WriteBmp(&out);
  const int nMode = dib.GetColorMode();
  const CSize size = dib.GetImageSize();
  if (nMode == CM_NONE || static_cast<long long>(size.cx) * size.cy > 64 * 64) return 0;
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(dib);
  settings.m_nBlockSize = 8;
  CDib recon;
  recon = dib;
  CWvtComp comp(&recon, settings);
  if (comp.Compress() != 0) (void)recon.GetPsnr(dib);
  return 0;
}
