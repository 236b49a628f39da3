// image/CDib.h: the in-memory image: a bitmap's 40-byte info header, colour table and pixel
// array exactly as in a .bmp file (rows bottom-up, padded to 4 bytes, 24-bit pixels as blue,
// green, red). The codec reads and writes these pixels; the GUI draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/BmpTypes.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CPageBuffer.h"
#include "platform/Geometry.h"

// Colour modes, shared with the codec settings and stored in .let files.
enum : int { CM_GRAY = 0, CM_COLOR = 1, CM_NONE = 2 };

class CDib {
 public:
  // An empty image.
  CDib();
  // A blank image: CM_COLOR gives 24 bits per pixel, CM_GRAY 8 bits with the grey ramp; any
  // other mode gives an empty image, as does a width or height of 0 or less or a size whose
  // 24-bit pixel array would not fit in 32 bits (whatever the mode), or a failed allocation.
  // Pixels are zero.
  CDib(CSize size, int nColorMode);
  virtual ~CDib();
  CDib(const CDib&) = delete;
  // Deep copy; assigning an image to itself does nothing.
  CDib& operator=(const CDib& src);
  // Exchanges the two images' contents without copying pixels.
  void Swap(CDib& other) noexcept;

  // Reads one bitmap file from the file's current position, as CBmpFile::Read describes.
  // FALSE leaves the image empty.
  [[nodiscard]] BOOL ReadBmp(CFile* pFile);
  // Writes the image as a bitmap file (CBmpFile::Write). FALSE when the file refused the bytes
  // or the image is empty.
  [[nodiscard]] BOOL WriteBmp(CFile* pFile) const;
  // WriteBmp when storing, ReadBmp when loading, on the archive's file. The result of the
  // underlying call is returned so callers need not guess.
  BOOL Serialize(CArchive& ar);

  void FreeImage();
  // Takes a header block (the 40-byte info header and the colour table its biClrUsed, or else its
  // bit count, implies) and a pixel array of the size the header gives, freeing what the image
  // held; the palette is rebuilt. The reader of a file hands its image over this way.
  void Attach(std::unique_ptr<BYTE[]> pInfo, CPageBuffer bits);
  // Sets m_dwBitsSize and m_pColorTable from the info header.
  void UpdateSizes();
  // Sets m_nColorTableEntries from biClrUsed, or from the bit count when that is 0.
  void SetColorTableSize(WORD nBitCount);
  // Rebuilds the palette from the colour table; FALSE (palette unchanged) when there is none.
  BOOL MakePalette();

  // (biWidth, biHeight); (0, 0) when empty.
  CSize GetImageSize() const;
  WORD GetBitCount() const;
  BYTE* GetBits() const { return m_pBits; }
  DWORD GetBitsSize() const { return m_dwBitsSize; }
  int GetColorMode() const;
  const BITMAPINFOHEADER* GetInfoHeader() const { return m_pInfo; }
  const RGBQUAD* GetColorTable() const { return m_pColorTable; }
  int GetColorTableEntries() const { return m_nColorTableEntries; }
  // The palette built by MakePalette, one 0xFFRRGGBB value per colour-table entry, for drawing.
  const std::vector<std::uint32_t>& GetPalette() const { return m_palette; }
  // Bytes from the start of one pixel row to the next.
  DWORD GetStride() const;

  // stride x height for an image of that size and depth, or 0 when it is empty or its pixel
  // array would not fit in 32 bits.
  static std::uint64_t GetPixelArraySize(std::int64_t nWidth, std::int64_t nHeight, WORD nBitCount);
  // Colour-table entries a depth implies when biClrUsed is 0: 2, 16, 256 or none.
  static int GetColorTableSizeFor(WORD nBitCount);

  // Copies the pixels of rect (from the top-left; right and bottom exclusive) into pDest, which
  // must already be an image of the rectangle's size and this image's depth (otherwise nothing
  // is copied). The rectangle must satisfy left, top >= 0, right <= width - 1 and
  // bottom <= height - 1, and not be empty; any other copies nothing. Each destination row
  // takes its whole stride from the source row, so its padding holds the bytes that follow the
  // rectangle, and bytes past the end of the source array are 0.
  void CopyRectTo(CDib* pDest, const CRect& rect) const;

  // Peak signal-to-noise ratio in dB over the raw pixel arrays; -1.0 means no value (identical
  // arrays or arrays of different byte sizes).
  double GetPsnr(const CDib& other) const;
  // The pieces of GetPsnr, for arrays met a part at a time: the exact sum of the squared byte
  // differences of n bytes, and the ratio for a sum over nBytes bytes (-1.0 for a sum of 0).
  static std::uint64_t SumSquaredDifferences(const BYTE* a, const BYTE* b, std::size_t n);
  static double PsnrOfSum(std::uint64_t nSum, std::uint64_t nBytes);

  // 54 + 4 x colour entries: the file header, info header and colour table of the file written.
  DWORD GetBmpHeaderSize() const;
  DWORD GetBmpSize() const;

 private:
  RGBQUAD* m_pColorTable = nullptr;
  BYTE* m_pBits = nullptr;
  BITMAPINFOHEADER* m_pInfo = nullptr;
  bool m_bOwnInfo = false;
  bool m_bOwnBits = false;
  std::size_t m_nBitsAlloc = 0;  // bytes allocated at m_pBits when owned (CPageBuffer)
  DWORD m_dwBitsSize = 0;
  int m_nColorTableEntries = 0;
  std::vector<std::uint32_t> m_palette;  // stands in for the palette handle
};
