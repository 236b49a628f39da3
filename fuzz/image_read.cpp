// fuzz/image_read.cpp: any bytes as an image file of any kind Ondrel reads (BMP, PNG, JPEG, TIFF,
// WebP, PNM), through the one entry point with its error handlers, under a pixel limit small
// enough to keep each run fast. A refusal must carry a status and a reason and leave no image;
// what is accepted must be within the limit, an image the codec can take (or a BMP as CBmpFile
// reads it), and must survive a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/CImageFile.h"
#include "platform/CMemFile.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
  static const MessageHandler quiet =
      SetMessageHandler([](const std::string&, UINT) { return IDOK; });
  (void)quiet;
  CImageLimits limits;
  limits.nMaxPixels = 1u << 20;
  CImageFile reader(limits);
  CDib dib;
  if (!reader.ReadMemory(pData, nSize, &dib)) {
    if (reader.GetStatus() == ONDREL_OK || reader.GetErrorText().empty()) std::abort();
    if (dib.GetBits() != nullptr) std::abort();
    return 0;
  }
  const CSize size = dib.GetImageSize();
  if (size.cx <= 0 || size.cy <= 0) std::abort();
  // Every kind stays within the pixel limit, checked from its header.
  if (static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy) > limits.nMaxPixels)
    std::abort();
  if (reader.GetFormat() == EImageFormat::bmp) return 0;
  // Every other kind becomes 24-bit colour or 8-bit grey.
  const int nMode = dib.GetColorMode();
  if (nMode != CM_COLOR && nMode != CM_GRAY) std::abort();

  CMemFile out;
  if (!CImageFile::Write(dib, &out, EImageFormat::png)) std::abort();
  CImageFile again(limits);
  CDib back;
  if (!again.ReadMemory(out.GetData().data(), out.GetData().size(), &back)) std::abort();
  if (back.GetImageSize() != size || back.GetColorMode() != nMode ||
      back.GetBitsSize() != dib.GetBitsSize())
    std::abort();
  // Compare pixel rows only: padding bytes of both are zero, but say nothing about the image.
  const std::size_t nRow = static_cast<std::size_t>(size.cx) * (nMode == CM_COLOR ? 3 : 1);
  for (int y = 0; y < size.cy; ++y)
    if (std::memcmp(dib.GetBits() + y * dib.GetStride(), back.GetBits() + y * back.GetStride(),
                    nRow) != 0)
      std::abort();
  return 0;
}
