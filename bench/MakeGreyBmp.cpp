// bench/MakeGreyBmp.cpp: make_grey_bmp IN.bmp OUT.bmp turns a 24-bit bitmap into an 8-bit
// bitmap with the grey-ramp colour table (the form Ondrel compresses as greyscale), using the
// usual luma weights 0.299, 0.587, 0.114 rounded to the nearest level.
#include <cstdio>

#include "image/CDib.h"
#include "platform/CFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_grey_bmp IN.bmp OUT.bmp\n");
    return 2;
  }
  CDib colour;
  CFile in;
  if (!in.Open(argv[1], CFile::modeRead) || !colour.ReadBmp(&in) || colour.GetBitCount() != 24) {
    std::fprintf(stderr, "make_grey_bmp: %s is not a readable 24-bit bitmap\n", argv[1]);
    return 1;
  }
  const CSize size = colour.GetImageSize();
  CDib grey(size, CM_GRAY);
  if (grey.GetImageSize() != size) return 1;
  for (int y = 0; y < size.cy; ++y) {
    const BYTE* pIn = colour.GetBits() + static_cast<std::size_t>(y) * colour.GetStride();
    BYTE* pOut = grey.GetBits() + static_cast<std::size_t>(y) * grey.GetStride();
    for (int x = 0; x < size.cx; ++x, pIn += 3) {
      // Integer weights in thousandths: blue, green, red.
      pOut[x] = static_cast<BYTE>((114 * pIn[0] + 587 * pIn[1] + 299 * pIn[2] + 500) / 1000);
    }
  }
  CFile out;
  if (!out.Open(argv[2], CFile::modeCreate | CFile::modeWrite) || !grey.WriteBmp(&out)) {
    std::fprintf(stderr, "make_grey_bmp: cannot write %s\n", argv[2]);
    return 1;
  }
  out.Close();
  return 0;
}
