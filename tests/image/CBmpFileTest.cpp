// tests/image/CBmpFileTest.cpp: bitmap files in and out of CDib (through CBmpFile, as ReadBmp and
// WriteBmp do), the colour modes, the held form of unusual bitmaps, and refusals of damaged ones
// with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "image/CBmpFile.h"
#include "image/CDib.h"
#include "image/CRaster.h"
#include "platform/CMemFile.h"
#include "support/TestPaths.h"

namespace {

// Reads four bytes at nAt as a little-endian value. The top byte is widened to DWORD before the
// 24-bit shift, so a byte of 0x80 or more cannot land in the sign bit of a promoted int.
DWORD Le32(const std::vector<BYTE>& bytes, std::size_t nAt) {
  return bytes[nAt] | (bytes[nAt + 1] << 8) | (bytes[nAt + 2] << 16) |
         (static_cast<DWORD>(bytes[nAt + 3]) << 24);
}

// MakeBmp's defaults already give the plain 40-byte, bottom-up, uncompressed form. Reading and
// writing must therefore give back every byte, padding included.
TEST(CBmpFile, OddWidthTrueColourRoundTripIsByteIdentical) {
  BmpFields fields;
  fields.nWidth = 5;  // 15 pixel bytes a row, one padding byte
  fields.nHeight = 3;
  std::vector<BYTE> bytes = MakeBmp(fields);
  CDib dib;
  ASSERT_TRUE(Read(dib, bytes));
  EXPECT_EQ(dib.GetColorMode(), CM_COLOR);
  // StrideFor gives (5 x 24 + 31) / 32 x 4 = 16, and three rows make the 48 bytes checked next.
  EXPECT_EQ(dib.GetStride(), 16u);
  EXPECT_EQ(dib.GetBitsSize(), 48u);
  EXPECT_EQ(dib.GetImageSize(), CSize(5, 3));
  EXPECT_EQ(Written(dib), bytes);
}

// Three 0xAA bytes come before the bitmap, and the file is left at byte 3. The written copy can
// equal the unprefixed bytes only if bfOffBits is counted from where reading began.
TEST(CBmpFile, ReadsFromTheCurrentPosition) {
  std::vector<BYTE> bytes = MakeBmp(BmpFields{});
  std::vector<BYTE> prefixed(3 + bytes.size(), 0xAA);
  std::copy(bytes.begin(), bytes.end(), prefixed.begin() + 3);
  CMemFile file(prefixed.data(), prefixed.size());
  file.Seek(3, CFile::seekBegin);
  CDib dib;
  ASSERT_TRUE(dib.ReadBmp(&file));
  EXPECT_EQ(Written(dib), bytes);
}

TEST(CBmpFile, EightBitWithoutClrUsedIsGreyOnlyWithTheExactRamp) {
  BmpFields fields;
  fields.nBitCount = 8;
  std::vector<BYTE> bytes = MakeBmp(fields);
  // With a 40-byte header and no masks, the colour table starts at 14 + 40 = 54. A biClrUsed of 0
  // at 8 bits makes MakeBmp write all 1 << 8 = 256 ramp entries.
  const std::size_t nTable = 54;

  CDib grey;
  ASSERT_TRUE(Read(grey, bytes));
  EXPECT_EQ(grey.GetColorTableEntries(), 256);
  EXPECT_EQ(grey.GetColorMode(), CM_GRAY);
  ASSERT_EQ(grey.GetPalette().size(), 256u);
  // Entry 128 is held as 0xFF808080: each channel is 0x80, with 0xFF in the top byte.
  EXPECT_EQ(grey.GetPalette()[128], 0xFF808080u);

  std::vector<BYTE> reserved = bytes;
  reserved[nTable + 4 * 200 + 3] = 0x55;  // the reserved byte is not part of the ramp
  CDib stillGrey;
  ASSERT_TRUE(Read(stillGrey, reserved));
  EXPECT_EQ(stillGrey.GetColorMode(), CM_GRAY);

  // One channel of one entry off the ramp: first entry, last entry, each channel.
  for (std::size_t nAt : {nTable + 0, nTable + 4 * 255 + 1, nTable + 4 * 17 + 2}) {
    // The three offsets are blue of entry 0, green of entry 255 (54 + 1020 + 1) and red of entry
    // 17 (54 + 68 + 2). Flipping the low bit takes that entry off the ramp, so the file still
    // reads but no longer counts as grey.
    std::vector<BYTE> off = bytes;
    off[nAt] ^= 1;
    CDib palette;
    ASSERT_TRUE(Read(palette, off));
    EXPECT_EQ(palette.GetColorMode(), CM_NONE) << "byte " << nAt;
  }
}

TEST(CBmpFile, OnlyPlainTrueColourAndGreyAreCompressible) {
  struct Row {
    WORD nBitCount;
    DWORD dwClrUsed;
    int nEntries;
  };
  // A 24-bit file with a colour table, a short 8-bit table, and the depths the codec lacks.
  for (Row row :
       {Row{24, 1, 1}, Row{8, 16, 16}, Row{1, 0, 2}, Row{4, 0, 16}, Row{16, 0, 0}, Row{32, 0, 0}}) {
    // Each row's nEntries is what MakeBmp's table comes to: biClrUsed when set, else 1 << bits up
    // to 8 bits (2 for 1 bit, 16 for 4), else none. Reading must report that count while giving
    // CM_NONE.
    BmpFields fields;
    fields.nBitCount = row.nBitCount;
    fields.dwClrUsed = row.dwClrUsed;
    CDib dib;
    ASSERT_TRUE(Read(dib, MakeBmp(fields))) << row.nBitCount;
    EXPECT_EQ(dib.GetColorMode(), CM_NONE) << row.nBitCount << " bits, " << row.dwClrUsed;
    EXPECT_EQ(dib.GetColorTableEntries(), row.nEntries);
  }
}

TEST(CBmpFile, WritesTheDocumentedHeaders) {
  CDib colour(CSize(3, 2), CM_COLOR);
  std::vector<BYTE> c = Written(colour);
  // A 3 x 2 colour image has stride (72 + 31) / 32 x 4 = 12, so 24 pixel bytes behind the 54
  // header bytes make 78.
  ASSERT_EQ(c.size(), 78u);
  EXPECT_EQ(c[0], 'B');
  EXPECT_EQ(c[1], 'M');
  EXPECT_EQ(Le32(c, 2), 78u);
  // Bytes 6 to 9, the file header's reserved words, are written as zero.
  EXPECT_EQ(Le32(c, 6), 0u);
  EXPECT_EQ(Le32(c, 10), 54u);
  EXPECT_EQ(Le32(c, 14), 40u);
  EXPECT_EQ(Le32(c, 34), 24u);  // biSizeImage: the pixel array's size

  CDib grey(CSize(4, 4), CM_GRAY);
  std::vector<BYTE> g = Written(grey);
  // A 4 x 4 grey image has stride 4 and 16 pixel bytes, and its 256-entry table puts the pixels at
  // 54 + 1024 = 1078.
  ASSERT_EQ(g.size(), 1078u + 16u);
  EXPECT_EQ(Le32(g, 10), 1078u);
  EXPECT_EQ(Le32(g, 46), 256u);  // biClrUsed
  for (int i = 0; i < 256; ++i) {
    const BYTE* entry = &g[54 + 4 * i];
    ASSERT_TRUE(entry[0] == i && entry[1] == i && entry[2] == i && entry[3] == 0) << i;
  }
  EXPECT_EQ(grey.GetColorMode(), CM_GRAY);
  // GetBmpSize must agree with the size WriteBmp actually produced.
  EXPECT_EQ(grey.GetBmpSize(), g.size());
}

TEST(CBmpFile, RealPhotographsRoundTripByteIdentical) {
  struct Photo {
    const char* pszName;
    int nMode;
  };
  for (Photo photo : {Photo{"kodim01.bmp", CM_COLOR}, Photo{"kodim02_gray.bmp", CM_GRAY}}) {
    // The file is first read whole, then put back at byte 0, so ReadBmp sees the same bytes the
    // comparison uses.
    CFile file(TestDataPath(photo.pszName), CFile::modeRead);
    std::vector<BYTE> original(file.GetLength());
    ASSERT_EQ(file.Read(original.data(), static_cast<UINT>(original.size())), original.size());
    file.Seek(0, CFile::seekBegin);
    CDib dib;
    ASSERT_TRUE(dib.ReadBmp(&file)) << photo.pszName;
    EXPECT_EQ(dib.GetColorMode(), photo.nMode);
    EXPECT_EQ(dib.GetImageSize(), CSize(768, 512));
    EXPECT_TRUE(Written(dib) == original) << photo.pszName;
  }
}

TEST(CBmpFile, SerializeStoresAndLoadsThroughTheArchiveFile) {
  CDib source(CSize(3, 3), CM_GRAY);
  // Setting one pixel gives the loaded copy a known value to check after the round trip.
  source.GetBits()[5] = 77;
  CMemFile stored;
  CArchive store(&stored, CArchive::store);
  ASSERT_TRUE(source.Serialize(store));
  // Storing through the archive must write exactly the bytes WriteBmp writes.
  EXPECT_EQ(stored.GetData(), Written(source));

  // The stored file is rewound so the load archive reads from byte 0.
  stored.Seek(0, CFile::seekBegin);
  CArchive load(&stored, CArchive::load);
  CDib loaded;
  ASSERT_TRUE(loaded.Serialize(load));
  EXPECT_EQ(loaded.GetPsnr(source), -1.0);
  EXPECT_EQ(loaded.GetBits()[5], 77);

  // Two bytes cannot hold a bitmap, so the load fails, and the image that held the earlier load
  // must be left empty.
  CMemFile garbage("XX", 2);
  CArchive loadGarbage(&garbage, CArchive::load);
  EXPECT_FALSE(loaded.Serialize(loadGarbage));
  ExpectEmpty(loaded);
}

TEST(CBmpFile, WriteFailuresReturnFalse) {
  TempDir dir;
  std::string strPath = dir.File("a.bmp");
  { CFile create(strPath, CFile::modeCreate | CFile::modeWrite); }
  CFile readOnly(strPath, CFile::modeRead);
  CDib dib(CSize(2, 2), CM_COLOR);
  EXPECT_FALSE(dib.WriteBmp(&readOnly));  // the file object raises, the writer answers FALSE

  CMemFile sink;
  // An image with nothing loaded answers FALSE rather than writing a file, and so does a null
  // file.
  EXPECT_FALSE(CDib().WriteBmp(&sink));
  EXPECT_FALSE(dib.WriteBmp(nullptr));
}

// Unusual but sound bitmaps are held in the plain form: reading one and writing it back gives
// the 40-byte plain-RGB bottom-up file of the same image.
struct HeldForm {
  // Used as the case's test name and as its printed form.
  const char* pszName;
  BmpFields unusual;
  BmpFields plain;
};

// Fields builds a 3 x 2 image: 24-bit rows are 9 bytes padded to a 12-byte stride, and 8-bit rows
// are 3 bytes padded to 4. With a 40-byte header, masks go after it and push the table and pixels
// back 4 bytes each. With 108 or 124 bytes, the masks fill bytes 40 onward of the header and move
// nothing.
BmpFields Fields(DWORD nInfoSize, WORD nBitCount, DWORD dwCompression = 0,
                 std::vector<DWORD> masks = {}) {
  BmpFields s;
  s.nInfoSize = nInfoSize;
  s.nWidth = 3;
  s.nHeight = 2;
  s.nBitCount = nBitCount;
  s.dwCompression = dwCompression;
  s.masks = std::move(masks);
  return s;
}

// With takes s by value, so the change applies to a copy, and table rows can be written as
// expressions.
BmpFields With(BmpFields s, const std::function<void(BmpFields&)>& change) {
  change(s);
  return s;
}

// The 32-bit masks are the 8-8-8 layout of plain 32-bit pixels. The 16-bit masks are 5-5-5, the
// layout of plain 16-bit pixels, so the pixel bytes can pass unchanged.
const std::vector<DWORD> kMasks32 = {0x00FF0000, 0x0000FF00, 0x000000FF};
const std::vector<DWORD> kMasks16 = {0x7C00, 0x03E0, 0x001F};

// Both sides of each row write the same PixelByte sequence, so only headers, masks, table and gap
// differ. The gap and a wrong biSizeImage are dropped, while a zero biSizeImage and a biClrUsed of
// 5, with its 5-entry table, are kept.
const HeldForm kHeldForms[] = {
    {"V4Header24", Fields(108, 24), Fields(40, 24)},
    {"V5Header24", Fields(124, 24), Fields(40, 24)},
    {"V4Header8", Fields(108, 8), Fields(40, 8)},
    {"V5Header8", Fields(124, 8), Fields(40, 8)},
    {"V5Header4WithClrUsed", With(Fields(124, 4), [](BmpFields& s) { s.dwClrUsed = 5; }),
     With(Fields(40, 4), [](BmpFields& s) { s.dwClrUsed = 5; })},
    {"V5Bitfields32", Fields(124, 32, 3, kMasks32), Fields(40, 32)},
    {"V4Bitfields32WithAlphaMask",
     Fields(108, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), Fields(40, 32)},
    {"InfoBitfields16", Fields(40, 16, 3, kMasks16), Fields(40, 16)},
    {"InfoBitfields32", Fields(40, 32, 3, kMasks32), Fields(40, 32)},
    {"GapBeforePixels", With(Fields(40, 8), [](BmpFields& s) { s.nGap = 6; }), Fields(40, 8)},
    {"ZeroSizeImage", With(Fields(40, 24), [](BmpFields& s) { s.nSizeImage = 0; }),
     With(Fields(40, 24), [](BmpFields& s) { s.nSizeImage = 0; })},
    {"SizeImageTooSmall", With(Fields(40, 24), [](BmpFields& s) { s.nSizeImage = 1; }),
     Fields(40, 24)},
    {"SizeImageTooLarge", With(Fields(40, 24), [](BmpFields& s) { s.nSizeImage = 1000; }),
     Fields(40, 24)},
};

// gtest finds this PrintTo by argument-dependent lookup and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const HeldForm& form, std::ostream* os) { *os << form.pszName; }

class CBmpHeldForm : public testing::TestWithParam<HeldForm> {};

TEST_P(CBmpHeldForm, ReadsIntoThePlainForm) {
  const HeldForm& form = GetParam();
  CDib dib;
  ASSERT_TRUE(Read(dib, MakeBmp(form.unusual)));
  // Whatever header size and compression were read, the held header is the 40-byte uncompressed
  // one.
  EXPECT_EQ(dib.GetInfoHeader()->biSize, 40u);
  EXPECT_EQ(dib.GetInfoHeader()->biCompression, 0u);
  // Every Fields row is two rows high.
  EXPECT_EQ(dib.GetBitsSize(), dib.GetStride() * 2);
  std::vector<BYTE> plain = MakeBmp(form.plain);
  EXPECT_EQ(Written(dib), plain);
  // The 8-bit plain files carry the full 256-entry ramp, so they must also be recognised as grey.
  if (form.plain.nBitCount == 8) {
    EXPECT_EQ(dib.GetColorMode(), CM_GRAY);
  }
}

// Each case is named after pszName. gtest needs unique names made of letters, digits and
// underscores, which the table keeps.
INSTANTIATE_TEST_SUITE_P(Unusual, CBmpHeldForm, testing::ValuesIn(kHeldForms),
                         [](const testing::TestParamInfo<HeldForm>& row) {
                           return std::string(row.param.pszName);
                         });

TEST(CBmpFile, TopDownRowsAreHeldBottomUp) {
  for (WORD nBitCount : {WORD{24}, WORD{8}}) {
    BmpFields fields = Fields(40, nBitCount);
    // A negative height marks rows stored top-down. MakeBmp still counts three rows and writes
    // them from bfOffBits on.
    fields.nHeight = -3;
    std::vector<BYTE> topDown = MakeBmp(fields);
    CDib dib;
    ASSERT_TRUE(Read(dib, topDown));
    ASSERT_EQ(dib.GetImageSize(), CSize(3, 3));
    // File row r (from the top) must become storage row 2 - r.
    const std::size_t nStride = dib.GetStride();
    const std::size_t nOffBits = Le32(topDown, 10);
    for (std::size_t r = 0; r < 3; ++r)
      EXPECT_EQ(
          std::memcmp(dib.GetBits() + (2 - r) * nStride, &topDown[nOffBits + r * nStride], nStride),
          0)
          << nBitCount << " bits, row " << r;
    std::vector<BYTE> written = Written(dib);
    // The written header carries height +3, so the rows go back out bottom-up.
    EXPECT_EQ(static_cast<std::int32_t>(Le32(written, 22)), 3);
  }
}

// LocatePixels finds the pixel array where it is stored exactly as Read holds it, behind
// any header size and gap, and says no for rows stored top-down and for what ReadBmp refuses.
TEST(CBmpFile, LocatePixelsFindsTheArrayReadWouldHold) {
  // A 10-byte gap behind a 124-byte header puts the pixels at 14 + 124 + 10 = 148, past both.
  BmpFields v5 = Fields(124, 24);
  v5.nGap = 10;
  for (const BmpFields& fields : {Fields(40, 24), Fields(40, 8), v5}) {
    const std::vector<BYTE> bytes = MakeBmp(fields);
    CDib dib;
    ASSERT_TRUE(Read(dib, bytes));
    CMemFile file(bytes.data(), bytes.size());
    std::uint64_t nOffset = 0;
    std::uint64_t nSize = 0;
    ASSERT_TRUE(CBmpFile::LocatePixels(&file, &nOffset, &nSize)) << fields.nInfoSize;
    // The offset found must be bfOffBits itself, and the size and bytes must match what Read held.
    EXPECT_EQ(nOffset, Le32(bytes, 10));
    ASSERT_EQ(nSize, dib.GetBitsSize());
    EXPECT_EQ(std::memcmp(&bytes[nOffset], dib.GetBits(), nSize), 0);
  }
  BmpFields topDown = Fields(40, 24);
  topDown.nHeight = -3;
  std::vector<BYTE> bytes = MakeBmp(topDown);
  CMemFile topDownFile(bytes.data(), bytes.size());
  // Top-down rows are held reversed, so no span of the file matches the held array.
  EXPECT_FALSE(CBmpFile::LocatePixels(&topDownFile, nullptr, nullptr));
  bytes = MakeBmp(Fields(40, 24));
  bytes.pop_back();  // one pixel byte short
  CMemFile shortFile(bytes.data(), bytes.size());
  EXPECT_FALSE(CBmpFile::LocatePixels(&shortFile, nullptr, nullptr));
  EXPECT_FALSE(CBmpFile::LocatePixels(nullptr, nullptr, nullptr));
}

// Files that cannot be held safely: each is refused with its reason under the default limits,
// and the image that was loaded before the call is left empty.
struct Refusal {
  const char* pszName;
  // Builds fresh bytes on each call.
  std::function<std::vector<BYTE>()> make;
  // The reason CBmpFile::Read must report.
  ondrel_status nStatus;
};

// The default fields are 2 x 2 at 24 bits, so stride 8, 16 pixel bytes and 70 bytes in all, before
// change alters them.
std::vector<BYTE> Bmp(const std::function<void(BmpFields&)>& change) {
  BmpFields s;
  change(s);
  return MakeBmp(s);
}

// nDrop must not exceed the size.
std::vector<BYTE> Cut(std::vector<BYTE> bytes, std::size_t nDrop) {
  bytes.resize(bytes.size() - nDrop);
  return bytes;
}

// nAt must lie inside the bytes.
std::vector<BYTE> Patched(std::vector<BYTE> bytes, std::size_t nAt, BYTE nValue) {
  bytes[nAt] = nValue;
  return bytes;
}

// ThirteenBytes keeps 13 bytes, one short of the 14-byte file header. InfoHeaderCut keeps 70 - 48
// = 22 bytes, 8 of them in the info header. Offsets 10 and 53 fall inside the 54 header bytes,
// while 0x7FFFFFFF runs past the end and counts as truncation.
const Refusal kRefusals[] = {
    {"Empty", [] { return std::vector<BYTE>(); }, ONDREL_ERR_TRUNCATED},
    {"ThirteenBytes", [] { return Cut(MakeBmp(BmpFields{}), MakeBmp(BmpFields{}).size() - 13); },
     ONDREL_ERR_TRUNCATED},
    {"WrongSignature", [] { return Patched(MakeBmp(BmpFields{}), 1, 'A'); }, ONDREL_ERR_DAMAGED},
    {"LowercaseSignature", [] { return Patched(MakeBmp(BmpFields{}), 0, 'b'); },
     ONDREL_ERR_DAMAGED},
    {"InfoHeaderCut", [] { return Cut(Bmp([](BmpFields&) {}), 48); }, ONDREL_ERR_TRUNCATED},
    {"CoreHeader12", [] { return Bmp([](BmpFields& s) { s.nInfoSize = 12; }); },
     ONDREL_ERR_UNSUPPORTED},
    {"Header64", [] { return Bmp([](BmpFields& s) { s.nInfoSize = 64; }); },
     ONDREL_ERR_UNSUPPORTED},
    {"OffBitsInsideFileHeader", [] { return Bmp([](BmpFields& s) { s.nOffBits = 10; }); },
     ONDREL_ERR_DAMAGED},
    {"OffBitsInsideInfoHeader", [] { return Bmp([](BmpFields& s) { s.nOffBits = 53; }); },
     ONDREL_ERR_DAMAGED},
    {"OffBitsInsideV5Header",
     [] {
       // 100 lies inside the 14 + 124 = 138 bytes of file and V5 headers.
       return Bmp([](BmpFields& s) {
         s.nInfoSize = 124;
         s.nOffBits = 100;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"OffBitsInsideColourTable",
     [] {
       // 54 + 4 x 255 is the start of the last of the 256 entries, so the table would run 4 bytes
       // into the pixels.
       return Bmp([](BmpFields& s) {
         s.nBitCount = 8;
         s.nOffBits = 54 + 4 * 255;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"OffBitsPastEnd", [] { return Bmp([](BmpFields& s) { s.nOffBits = 0x7FFFFFFF; }); },
     ONDREL_ERR_TRUNCATED},
    {"PixelsOneByteShort", [] { return Cut(Bmp([](BmpFields&) {}), 1); }, ONDREL_ERR_TRUNCATED},
    {"V5PixelsOneByteShort", [] { return Cut(Bmp([](BmpFields& s) { s.nInfoSize = 124; }), 1); },
     ONDREL_ERR_TRUNCATED},
    {"NoPixels", [] { return Bmp([](BmpFields& s) { s.nPixelBytes = 0; }); }, ONDREL_ERR_TRUNCATED},
    {"Rle8",
     [] {
       return Bmp([](BmpFields& s) {
         s.nBitCount = 8;
         s.dwCompression = 1;
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"Rle4",
     [] {
       return Bmp([](BmpFields& s) {
         s.nBitCount = 4;
         s.dwCompression = 2;
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"Jpeg", [] { return Bmp([](BmpFields& s) { s.dwCompression = 4; }); }, ONDREL_ERR_UNSUPPORTED},
    {"AlphaBitfields",
     [] {
       return Bmp([](BmpFields& s) {
         s.nBitCount = 32;
         s.dwCompression = 6;
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"Bitfields565",
     [] {
       // 5-6-5 masks, unlike the 5-5-5 layout that is held.
       return Bmp([](BmpFields& s) {
         s.nBitCount = 16;
         s.dwCompression = 3;
         s.masks = {0xF800, 0x07E0, 0x001F};
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"BitfieldsSwapped32",
     [] {
       // Red and blue masks swap places, so the pixels could not be kept as they are.
       return Bmp([](BmpFields& s) {
         s.nBitCount = 32;
         s.dwCompression = 3;
         s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"BitfieldsOn24",
     [] {
       return Bmp([](BmpFields& s) {
         s.dwCompression = 3;
         s.masks = kMasks32;
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"BitfieldsWithoutRoomForMasks",
     [] {
       // With a 40-byte header and no masks, the pixels start at 54, leaving no room for the
       // masks, so the file is damaged rather than unsupported.
       return Bmp([](BmpFields& s) {
         s.nBitCount = 32;
         s.dwCompression = 3;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"ClrUsed257",
     [] {
       return Bmp([](BmpFields& s) {
         s.nBitCount = 8;
         // 257 entries is one more than 8 bits can index.
         s.dwClrUsed = 257;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"ClrUsedHuge",
     [] {
       return Bmp([](BmpFields& s) {
         // nTableEntries of 0 keeps MakeBmp from writing the table. 0x40000000 entries of 4 bytes
         // each is 2^32 bytes, past 32 bits.
         s.dwClrUsed = 0x40000000;
         s.nTableEntries = 0;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"BitCount0",
     [] {
       return Bmp([](BmpFields& s) {
         s.nBitCount = 0;
         // At 0 bits StrideFor gives 0, so 64 pixel bytes are supplied and the refusal comes from
         // the bit count, not from missing pixels.
         s.nPixelBytes = 64;
       });
     },
     ONDREL_ERR_UNSUPPORTED},
    {"BitCount2", [] { return Bmp([](BmpFields& s) { s.nBitCount = 2; }); },
     ONDREL_ERR_UNSUPPORTED},
    {"BitCount15", [] { return Bmp([](BmpFields& s) { s.nBitCount = 15; }); },
     ONDREL_ERR_UNSUPPORTED},
    {"BitCount64", [] { return Bmp([](BmpFields& s) { s.nBitCount = 64; }); },
     ONDREL_ERR_UNSUPPORTED},
    {"WidthZero", [] { return Bmp([](BmpFields& s) { s.nWidth = 0; }); }, ONDREL_ERR_DAMAGED},
    {"WidthNegative",
     [] {
       return Bmp([](BmpFields& s) {
         s.nWidth = -2;
         // StrideFor(-2, 24) is (-48 + 31) / 32 x 4 = 0 under C++ truncating division, so 16 pixel
         // bytes are supplied.
         s.nPixelBytes = 16;
       });
     },
     ONDREL_ERR_DAMAGED},
    {"HeightZero", [] { return Bmp([](BmpFields& s) { s.nHeight = 0; }); }, ONDREL_ERR_DAMAGED},
    {"HeightMostNegative",
     [] {
       return Bmp([](BmpFields& s) {
         // MakeBmp negates in 64 bits, so INT32_MIN counts as 2^31 rows. Sixteen pixel bytes keep
         // the file small while the header asks for 8 x 2^31.
         s.nHeight = INT32_MIN;
         s.nPixelBytes = 16;
       });
     },
     ONDREL_ERR_TOO_LARGE},
    {"PixelArrayOverflows32Bits",
     [] {
       return Bmp([](BmpFields& s) {
         // A width of 0x10000 at 24 bits gives a 0x30000-byte stride, and 0x10000 such rows are 3
         // x 2^32 bytes.
         s.nWidth = 0x10000;
         s.nHeight = 0x10000;
         s.nPixelBytes = 16;
       });
     },
     ONDREL_ERR_TOO_LARGE},
    {"StrideOverflows32Bits",
     [] {
       return Bmp([](BmpFields& s) {
         // One row of 0x7FFFFFFF pixels at 32 bits needs a stride of about 2^33 bytes.
         s.nWidth = 0x7FFFFFFF;
         s.nHeight = 1;
         s.nBitCount = 32;
         s.nPixelBytes = 16;
       });
     },
     ONDREL_ERR_TOO_LARGE},
    {"HugeImageInSmallFile",
     [] {
       return Bmp([](BmpFields& s) {
         // 20000 rows of 60000 bytes make 1.2e9 bytes, which fits in 32 bits. With only 16 pixel
         // bytes behind the header, the case is still expected to be refused as too large.
         s.nWidth = 20000;
         s.nHeight = 20000;
         s.nPixelBytes = 16;
       });
     },
     ONDREL_ERR_TOO_LARGE},
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.pszName; }

class CBmpRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CBmpRefusal, IsRefusedWithItsReasonAndLeavesTheImageEmpty) {
  // Starting from a loaded 4 x 4 image lets ExpectEmpty show that the refusal cleared it.
  CDib dib(CSize(4, 4), CM_GRAY);
  ASSERT_NE(dib.GetBits(), nullptr);
  const std::vector<BYTE> bytes = GetParam().make();
  EXPECT_FALSE(Read(dib, bytes));
  ExpectEmpty(dib);
  // The same refusal, with its reason, through the reader that reports one.
  CMemFile file(bytes.data(), bytes.size());
  // A default CImageLimits supplies the limits the table's reasons are stated for.
  CRaster status{CImageLimits()};
  EXPECT_FALSE(CBmpFile::Read(&file, &dib, &status));
  EXPECT_EQ(status.GetStatus(), GetParam().nStatus) << status.GetDetail();
  EXPECT_FALSE(status.GetDetail().empty());
  ExpectEmpty(dib);
}

INSTANTIATE_TEST_SUITE_P(Damaged, CBmpRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& row) {
                           return std::string(row.param.pszName);
                         });

TEST(CBmpFile, FileErrorsBecomeFalse) {
  TempDir dir;
  std::string strPath = dir.File("w.bmp");
  // The file is written, rewound and still open write-only when ReadBmp is tried.
  CFile writeOnly(strPath, CFile::modeCreate | CFile::modeWrite);
  std::vector<BYTE> bytes = MakeBmp(BmpFields{});
  writeOnly.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  writeOnly.Seek(0, CFile::seekBegin);
  CDib dib;
  EXPECT_FALSE(dib.ReadBmp(&writeOnly));  // reading a write-only file raises
  ExpectEmpty(dib);
  EXPECT_FALSE(dib.ReadBmp(nullptr));
}

}  // namespace
