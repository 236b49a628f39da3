// tests/tools/SamePixels.cpp: same_pixels A B: exit 0 when the two image files (any kind Ondrel
// reads) have the same size and the same pixels, grey samples counted as equal R, G and B (a
// grey file and its colour copy are the same picture); otherwise 1, with the first difference
// on stderr. 2 when a file cannot be read. For the scripts that check other programs' decodes.
#include <cstdio>
#include <string>

#include "image/CDib.h"
#include "image/CImageFile.h"

namespace {

// Sample c (0 red, 1 green, 2 blue) of pixel (x, y) from the top.
int Sample(const CDib& dib, int x, int y, int c) {
  const CSize size = dib.GetImageSize();
  const BYTE* pRow = dib.GetBits() + static_cast<std::size_t>(size.cy - 1 - y) * dib.GetStride();
  if (dib.GetBitCount() == 8) return pRow[x];
  return pRow[3 * x + 2 - c];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_pixels A B\n");
    return 2;
  }
  CDib images[2];
  for (int i = 0; i < 2; ++i) {
    CImageFile reader;
    if (!reader.Read(argv[i + 1], &images[i]) || images[i].GetColorMode() == CM_NONE) {
      std::fprintf(stderr, "same_pixels: %s: %s\n", argv[i + 1], reader.GetErrorText().c_str());
      return 2;
    }
  }
  const CSize size = images[0].GetImageSize();
  if (images[1].GetImageSize() != size) {
    std::fprintf(stderr, "same_pixels: %d x %d against %d x %d pixels\n", size.cx, size.cy,
                 images[1].GetImageSize().cx, images[1].GetImageSize().cy);
    return 1;
  }
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      for (int c = 0; c < 3; ++c) {
        const int a = Sample(images[0], x, y, c);
        const int b = Sample(images[1], x, y, c);
        if (a != b) {
          std::fprintf(stderr, "same_pixels: pixel %d,%d sample %d: %d against %d\n", x, y, c, a,
                       b);
          return 1;
        }
      }
  return 0;
}
