// image/CTiffStrips.cpp: what a TIFF file's strips or tiles hold, checked beside libtiff.
#include "image/CTiffStrips.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Where strip or tile i lies, cut to the nSize bytes of the file.
std::pair<std::uint64_t, std::uint64_t> StoredRange(TIFF* tif, std::uint32_t i, std::size_t nSize) {
  const std::uint64_t nOffset = std::min<std::uint64_t>(TIFFGetStrileOffset(tif, i), nSize);
  return {nOffset, std::min<std::uint64_t>(TIFFGetStrileByteCount(tif, i), nSize - nOffset)};
}

// The bytes a strip's or tile's LZW data gives, counted without keeping them: the table holds
// each code's length only. Stops at the end code, at the end of the data, or once past nMost.
// FALSE on a code that cannot be there. Old-style LZW (bits in the other order) is left to
// libtiff's own checks.
bool CountLzw(const BYTE* p, std::size_t n, std::uint64_t nMost, std::uint64_t* pnOut) {
  *pnOut = 0;
  if (n >= 2 && p[0] == 0 && (p[1] & 1)) return true;
  constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258;
  // libtiff takes up to 1024 codes past 4095 from writers that clear the table late.
  std::vector<std::uint16_t> lengths(4096 + 1024, 0);
  std::fill(lengths.begin(), lengths.begin() + 256, 1);
  unsigned nBits = 9, nNext = kFirst;
  int nPrevious = -1;
  std::uint32_t nHeld = 0;
  unsigned nHeldBits = 0;
  std::size_t i = 0;
  while (*pnOut <= nMost) {
    while (nHeldBits < nBits) {
      if (i == n) return true;  // no end code: libtiff warns and keeps what it has
      nHeld = (nHeld << 8) | p[i++];
      nHeldBits += 8;
    }
    const unsigned nCode = (nHeld >> (nHeldBits - nBits)) & ((1u << nBits) - 1);
    nHeldBits -= nBits;
    if (nCode == kEnd) return true;
    if (nCode == kClear) {
      std::fill(lengths.begin() + kFirst, lengths.end(), 0);
      nBits = 9, nNext = kFirst, nPrevious = -1;
      continue;
    }
    if (nPrevious >= 0) {
      if (nNext >= lengths.size()) return false;
      lengths[nNext] = static_cast<std::uint16_t>(lengths[nPrevious] + 1);
      if (++nNext >= (1u << nBits) - 1 && nBits < 12) ++nBits;
    } else if (nCode >= kFirst) {
      return false;
    }
    if (lengths[nCode] == 0) return false;
    *pnOut += lengths[nCode];
    nPrevious = static_cast<int>(nCode);
  }
  return true;
}

// The bytes a strip's or tile's PackBits data gives; stops once past nMost.
void CountPackBits(const BYTE* p, std::size_t n, std::uint64_t nMost, std::uint64_t* pnOut) {
  *pnOut = 0;
  for (std::size_t i = 0; i < n && *pnOut <= nMost;) {
    const int nHeader = static_cast<signed char>(p[i++]);
    if (nHeader >= 0) {  // a literal run
      *pnOut += static_cast<unsigned>(nHeader) + 1;
      i += static_cast<unsigned>(nHeader) + 1;
    } else if (nHeader != -128) {  // a repeated byte
      *pnOut += static_cast<unsigned>(1 - nHeader);
      ++i;
    }
  }
}

}  // namespace

// Whether some strip or tile lies (partly) past the end of the data.
bool CTiffStrips::DataIsMissing(TIFF* tif, std::size_t nSize) {
  const std::uint32_t nStriles =
      TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < nStriles && i < (1u << 20); ++i) {
    const std::uint64_t nOffset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t nCount = TIFFGetStrileByteCount(tif, i);
    if (nOffset > nSize || nCount > nSize - nOffset) return true;
  }
  return false;
}

// The most raw bytes one stored byte can give under a compression, beyond what any real file
// reaches; 0 where there is no useful bound (bilevel fax codes, LZMA, Zstandard, ...), which the
// pixel limit alone then bounds.
std::uint64_t CTiffStrips::MaxRatio(std::uint16_t nCompression) {
  switch (nCompression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:  // 128 bytes from a run of 2
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:  // deflate's 258 bytes from about 2 bits, and some margin
      return 1100;
    case COMPRESSION_LZW:  // a 12-bit code stands for at most a few thousand bytes
      return 4096;
    case COMPRESSION_JPEG:  // a bit or two for each 8 x 8 block
      return 2048;
    default:
      return 0;
  }
}

// The bytes the strips or tiles really hold, each byte counted once however many of them point
// at it: a file whose strips all share one small blob holds that blob, not their sum. FALSE
// when one of them starts inside the file's header, where no pixel can be.
bool CTiffStrips::StoredBytes(TIFF* tif, std::size_t nSize, std::uint64_t* pnBytes) {
  const std::uint64_t nHeader = TIFFIsBigTIFF(tif) ? 16 : 8;
  const std::uint32_t nStriles =
      TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  ranges.reserve(nStriles);
  for (std::uint32_t i = 0; i < nStriles; ++i) {
    const auto [nOffset, nCount] = StoredRange(tif, i, nSize);
    if (nCount && nOffset < nHeader) return false;
    if (nCount) ranges.emplace_back(nOffset, nOffset + nCount);
  }
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t nTotal = 0;
  std::uint64_t nEnd = 0;
  for (const auto& range : ranges) {
    const std::uint64_t nFrom = std::max(range.first, nEnd);
    if (range.second > nFrom) nTotal += range.second - nFrom;
    nEnd = std::max(nEnd, range.second);
  }
  *pnBytes = nTotal;
  return true;
}

namespace {

// Inflates one strip's or tile's zlib stream to its end, a piece at a time, stopping once past
// nMost. FALSE, with zlib's words where it has them, when the stream is damaged or ends early.
bool CountDeflate(const BYTE* p, std::size_t n, std::uint64_t nMost, std::vector<BYTE>& piece,
                  std::uint64_t* pnOut, std::string* pstrDamage) {
  *pnOut = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return *pstrDamage = "no memory to check it", false;
  z.next_in = const_cast<BYTE*>(p);
  z.avail_in = static_cast<uInt>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
  int nResult = Z_OK;
  while (nResult == Z_OK && *pnOut <= nMost) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    nResult = inflate(&z, Z_NO_FLUSH);
    *pnOut += piece.size() - z.avail_out;
    if (nResult == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ended mid-stream
  }
  *pstrDamage = z.msg ? z.msg : "its deflate data ends early";
  inflateEnd(&z);
  return nResult == Z_STREAM_END || *pnOut > nMost;
}

// Whether every strip or tile gives no more than its rows and holds no damage: count(data,
// size, nMost, &nOut, &strDamage) counts what one gives, stopping once past nMost, and is FALSE
// on damage. On failure *pstrWhy names the strip or tile and what is wrong.
bool EveryStrileGivesItsRows(TIFF* tif, const BYTE* pData, std::size_t nSize, const char* pszName,
                             const std::function<bool(const BYTE*, std::size_t, std::uint64_t,
                                                      std::uint64_t*, std::string*)>& count,
                             std::string* pstrWhy) {
  const bool bTiled = TIFFIsTiled(tif);
  std::uint32_t nRowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &nRowsPerStrip);
  const std::uint64_t nMost = bTiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, nRowsPerStrip);
  const std::uint32_t nStriles = bTiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < nStriles; ++i) {
    const auto [nOffset, nCount] = StoredRange(tif, i, nSize);
    std::uint64_t nOut = 0;
    std::string strDamage;
    const bool bWhole =
        count(pData + nOffset, static_cast<std::size_t>(nCount), nMost, &nOut, &strDamage);
    if (bWhole && nOut <= nMost) continue;
    *pstrWhy =
        (bTiled ? "tile " : "strip ") + std::to_string(i) + ": " +
        (bWhole ? std::string("its ") + pszName + " data gives more than its rows" : strDamage);
    return false;
  }
  return true;
}

}  // namespace

// Whether every strip or tile of a deflate-compressed image holds one whole zlib stream whose
// checksum holds, giving no more than its rows. libtiff stops inflating once it has a strip's
// bytes, and takes a stream that would give more as an odd writer's, so a damaged stream goes
// unseen; here each is inflated to its end (never more than its rows' worth).
bool CTiffStrips::DeflateIsWhole(TIFF* tif, const BYTE* pData, std::size_t nSize,
                                 std::string* pstrWhy) {
  std::vector<BYTE> piece(1u << 16);
  return EveryStrileGivesItsRows(
      tif, pData, nSize, "deflate",
      [&](const BYTE* p, std::size_t n, std::uint64_t nMost, std::uint64_t* pnOut,
          std::string* pstrDamage) { return CountDeflate(p, n, nMost, piece, pnOut, pstrDamage); },
      pstrWhy);
}

// Whether no LZW or PackBits strip or tile gives more than its rows, or hides damage past
// them. libtiff stops decoding once it has a strip's bytes, so the rest goes unseen, and a
// header whose width was lowered shows a sheared picture. Run after libtiff has read the
// pixels, so that damage within the rows is reported in its words.
bool CTiffStrips::EndWithTheirRows(TIFF* tif, std::uint16_t nCompression, const BYTE* pData,
                                   std::size_t nSize, std::string* pstrWhy) {
  if (nCompression == COMPRESSION_LZW)
    return EveryStrileGivesItsRows(
        tif, pData, nSize, "LZW",
        [](const BYTE* p, std::size_t n, std::uint64_t nMost, std::uint64_t* pnOut,
           std::string* pstrDamage) {
          if (CountLzw(p, n, nMost, pnOut)) return true;
          *pstrDamage = "its LZW data is damaged past its rows";
          return false;
        },
        pstrWhy);
  if (nCompression == COMPRESSION_PACKBITS)
    return EveryStrileGivesItsRows(
        tif, pData, nSize, "PackBits",
        [](const BYTE* p, std::size_t n, std::uint64_t nMost, std::uint64_t* pnOut, std::string*) {
          CountPackBits(p, n, nMost, pnOut);
          return true;
        },
        pstrWhy);
  return true;
}
