// The compression driver end to end, and the .let file writer and reader.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <tuple>

#include "AddressSanitizer.h"
#include "MessageRecorder.h"
#include "TestCodec.h"
#include "TestImages.h"
#include "TestPaths.h"
#include "codec/CLetFH.h"
#include "codec/CWvtComp.h"
#include "platform/CMemFile.h"

namespace {


// Compresses a copy of dib with the settings, writes the file into a memory file and returns
// the compressor; the copy holds the reconstruction.
struct Compressed {
  CDib recon;
  // comp keeps the address of recon, so recon must outlive it. Members are destroyed in reverse
  // order, so comp goes before recon.
  std::unique_ptr<CWvtComp> comp;
  // CompressTo leaves this rewound to its first byte, so a CWvtComp can Read it without a Seek of
  // its own.
  CMemFile file;
};

// ASSERT failures in this void helper return from the helper only. The calling test goes on with
// whatever out holds by then.
void CompressTo(const CDib& dib, const CWavImg& settings, Compressed& out) {
  // The copy must be in place before the compressor is built over its address, because Compress
  // works on that image in place.
  out.recon = dib;
  out.comp = std::make_unique<CWvtComp>(&out.recon, settings);
  ASSERT_NE(out.comp->Compress(), 0u);
  ASSERT_TRUE(out.comp->Write(&out.file));
  // Write leaves the position at the end; readers start from the header.
  out.file.Seek(0, CFile::seekBegin);
}

// Reads a .let from bytes and decompresses it; returns false when either step fails.
bool Decode(const std::vector<BYTE>& bytes, CDib& out) {
  // Wraps the bytes for Read; nothing is copied into a file of its own here.
  CMemFile file(bytes.data(), bytes.size());
  CWvtComp comp;
  if (!comp.Read(&file)) return false;
  // Sizes the target from the header's width, height and colour mode, which Decompress requires to
  // match the file (see the mismatch test below).
  out = CDib(CSize(comp.m_nWidth, comp.m_nHeight), comp.m_nColorMode);
  return comp.Decompress(&out) != 0;
}

using RoundTripParam = std::tuple<int, int, int, int>;  // wavelet, schema, sample mode, colour
class CodecRoundTrip : public testing::TestWithParam<RoundTripParam> {};

TEST_P(CodecRoundTrip, DecodedPixelsEqualTheReconstruction) {
  const auto [nWavelet, nSchema, nSample, nColorMode] = GetParam();
  // 13 x 7 with 4-sample blocks leaves partial blocks on both axes: 13 = 3 * 4 + 1 columns, 7 = 4
  // + 3 rows.
  CDib dib(CSize(13, 7), nColorMode);
  // The fill pattern's seed is derived from the parameters.
  FillPattern(dib, static_cast<unsigned>(nWavelet * 9 + nSchema * 3 + nSample));
  CWavImg settings = DefaultSettingsFor(dib);
  settings.m_nWavelet = nWavelet;
  settings.m_nEntropySchema = nSchema;
  // Only colour images get the sample mode; grey keeps the mode DefaultSettingsFor chose.
  if (nColorMode == CM_COLOR) settings.m_nSampleMode = nSample;
  settings.m_nBlockSize = 4;
  settings.m_fKeep[0] = 50.0f;
  settings.m_fKeep[1] = settings.m_fKeep[2] = 30.0f;

  // Made before compression, so it catches anything reported while compressing or decoding.
  MessageRecorder messages;
  Compressed c;
  CompressTo(dib, settings, c);
  // The memory file's length equals GetFileSize, i.e. header plus stream.
  ASSERT_EQ(c.file.GetLength(), c.comp->GetFileSize());

  CDib decoded;
  ASSERT_TRUE(Decode(c.file.GetData(), decoded));
  // The decoder must reproduce the compressor's own reconstruction byte for byte, not merely
  // something close to the source.
  EXPECT_EQ(PixelBytes(decoded), PixelBytes(c.recon));
  EXPECT_GT(c.recon.GetPsnr(dib), 15.0);
  EXPECT_TRUE(messages.Entries().empty());
}

// 5 wavelets x 3 schemas x 3 sample modes x 2 colour modes = 90 cases.
INSTANTIATE_TEST_SUITE_P(
    AllSettings, CodecRoundTrip,
    testing::Combine(testing::Values(WT_STD_HAAR, WT_NONSTD_HAAR, WT_DAUB4, WT_DAUB6, WT_DAUB8),
                     testing::Values(ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE),
                     testing::Values(SM_H1V1, SM_H2V1, SM_H2V2),
                     testing::Values(CM_COLOR, CM_GRAY)));

TEST(CWvtCompTest, SizesAndRatios) {
  CWvtComp colour;
  colour.Init(1, CM_COLOR, 640, 480, SM_H2V2, 64, 4, WT_DAUB4, nullptr, ES_ONE_STEP, nullptr,
              nullptr, nullptr);
  // 640 * 480 * 3 bytes for colour.
  EXPECT_EQ(colour.GetRawSize(), 921600u);
  // The raw size plus 54 header bytes: 921600 + 54.
  EXPECT_EQ(colour.GetBmpFileSize(), 921654u);
  // 15 fixed bytes, then 7 subbands (block 64 = 2^6, so 6 + 1) x 2 precision rows = 14, then 21
  // ranges of min and max floats = 168. 15 + 14 + 168 = 197.
  EXPECT_EQ(colour.GetHeaderSize(), 197);
  EXPECT_EQ(colour.GetFileSize(), 197u);  // no stream yet
  // With no stream the ratio is 0.
  EXPECT_EQ(colour.GetRatio(), 0.0);

  CWvtComp grey;
  grey.Init(1, CM_GRAY, 640, 480, SM_H1V1, 64, 4, WT_DAUB4, nullptr, ES_ONE_STEP, nullptr,
            nullptr, nullptr);
  EXPECT_EQ(grey.GetRawSize(), 307200u);
  // 307200 + 54 + 1024 (a 256-entry palette of 4 bytes each) = 308278.
  EXPECT_EQ(grey.GetBmpFileSize(), 308278u);
  // One precision row and one channel of ranges: 15 + 7 + 7 * 8 = 78.
  EXPECT_EQ(grey.GetHeaderSize(), 78);

  CWvtComp empty;
  EXPECT_EQ(empty.GetRatio(), 0.0);
}

TEST(CWvtCompTest, CompressTwiceAndFreeData) {
  CDib dib(CSize(20, 12), CM_COLOR);
  FillPattern(dib);
  CDib work;
  work = dib;
  CWvtComp comp(&work, DefaultSettingsFor(dib));
  DWORD nFirst = comp.Compress();
  ASSERT_NE(nFirst, 0u);
  // The first Compress replaced work with its reconstruction, so the source is copied back before
  // compressing again.
  work = dib;
  // A new keep share for channel 0 makes the second stream's size differ from the first.
  comp.m_fKeep[0] = 50.0f;
  DWORD nSecond = comp.Compress();
  ASSERT_NE(nSecond, 0u);
  // The data size reports the latest compression, not the first.
  EXPECT_EQ(comp.GetDataSize(), nSecond);
  EXPECT_NE(nFirst, nSecond);

  comp.FreeData();
  EXPECT_EQ(comp.GetData(), nullptr);
  CMemFile file;
  // With the stream freed, Write fails without writing a byte.
  EXPECT_FALSE(comp.Write(&file));
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CWvtCompTest, DecompressRefusesMismatchedImagesWithoutTouchingThem) {
  CDib dib(CSize(9, 9), CM_COLOR);
  FillPattern(dib);
  Compressed c;
  CompressTo(dib, DefaultSettingsFor(dib), c);
  CWvtComp reader;
  ASSERT_TRUE(reader.Read(&c.file));

  // One column wider than the file's 9 x 9.
  CDib wider(CSize(10, 9), CM_COLOR);
  FillPattern(wider, 7);
  std::vector<BYTE> before = PixelBytes(wider);
  EXPECT_EQ(reader.Decompress(&wider), 0);
  // A refused Decompress leaves the target's pixels as they were.
  EXPECT_EQ(PixelBytes(wider), before);

  CDib grey(CSize(9, 9), CM_GRAY);
  EXPECT_EQ(reader.Decompress(&grey), 0);
  CDib none;
  EXPECT_EQ(reader.Decompress(&none), 0);

  // The earlier refusals leave the reader able to decode into an image that matches.
  CDib right(CSize(9, 9), CM_COLOR);
  EXPECT_NE(reader.Decompress(&right), 0);
  EXPECT_EQ(PixelBytes(right), PixelBytes(c.recon));
}

TEST(CWvtCompTest, CompressRefusesWhatTheStagesCannotRun) {
  CDib dib(CSize(8, 8), CM_COLOR);
  FillPattern(dib);
  struct Case {
    const char* what;
    void (*apply)(CWavImg&);
  } kCases[] = {
      {"wavelet outside 0..4", [](CWavImg& w) { w.m_nWavelet = 7; }},
      {"precision of 0", [](CWavImg& w) { w.m_Precision[0][1] = 0; }},
      {"decoding direction", [](CWavImg& w) { w.m_bScanRange = 0; }},
      {"size differs from the image", [](CWavImg& w) { w.m_nWidth = 9; }},
  };
  // Each case starts from fresh default settings and breaks exactly one field.
  for (const Case& c : kCases) {
    CWavImg settings = DefaultSettingsFor(dib);
    c.apply(settings);
    CDib work;
    work = dib;
    CWvtComp comp(&work, settings);
    EXPECT_EQ(comp.Compress(), 0u) << c.what;
    // A refused Compress also leaves the image it was given untouched; no partial reconstruction
    // is written into it.
    EXPECT_EQ(PixelBytes(work), PixelBytes(dib)) << c.what;
  }
  // An image with no pixels is refused too.
  CDib empty;
  CWavImg settings;
  settings.SetDefaultOptions();
  settings.SetImage(empty);
  CWvtComp comp(&empty, settings);
  EXPECT_EQ(comp.Compress(), 0u);
}

TEST(CWvtCompTest, SmallIncompressibleImagesFitTheOutputBound) {
  // Schemas 1 and 2 with many tiny streams of random 8-bit symbols need every stream's deflate
  // bound plus its size-table entry.
  for (int nSchema : {ES_ONE_STEP, ES_BY_SUBBAND, ES_BY_SUBBAND_SPACE}) {
    for (int nColorMode : {CM_GRAY, CM_COLOR}) {
      CDib dib(CSize(4, 4), nColorMode);
      FillPattern(dib, 99);
      CWavImg settings = DefaultSettingsFor(dib);
      settings.m_nBlockSize = 4;
      settings.m_nEntropySchema = nSchema;
      // Keeping everything at the highest precisions gives symbols close to random 8-bit values,
      // the case in which deflate grows its input.
      settings.m_fKeep[0] = settings.m_fKeep[1] = settings.m_fKeep[2] = 100.0f;
      // Sets every precision byte to 255.
      std::memset(settings.m_Precision, 255, sizeof(settings.m_Precision));
      MessageRecorder messages;
      Compressed c;
      CompressTo(dib, settings, c);
      // An empty recorder means the stream fitted the bound computed for the output buffer.
      EXPECT_TRUE(messages.Entries().empty()) << "schema " << nSchema;
    }
  }
}

TEST(CWvtCompTest, WriteRefusesSizesTheHeaderCannotHold) {
  // A width of 65536 is one more than the header's 16-bit width can hold.
  CDib dib(CSize(65536, 1), CM_GRAY);
  FillPattern(dib);
  CWavImg settings = DefaultSettingsFor(dib);
  settings.m_nBlockSize = 4;
  CWvtComp comp(&dib, settings);
  // Compression itself accepts this width; only Write refuses, and it writes nothing.
  ASSERT_NE(comp.Compress(), 0u);
  CMemFile file;
  EXPECT_FALSE(comp.Write(&file));
  EXPECT_EQ(file.GetLength(), 0u);
}

// A file object that accepts a fixed number of bytes and then reports a full disk.
class CFullFile : public CMemFile {
 public:
  explicit CFullFile(UINT nRoom) : m_nRoom(nRoom) {}
  // Throws before storing anything, so a write that does not fit leaves the file unchanged and the
  // room count as it was.
  void Write(const void* pBuf, UINT nCount) override {
    if (nCount > m_nRoom) throw CFileException(CFileException::diskFull, ENOSPC, "full");
    m_nRoom -= nCount;
    CMemFile::Write(pBuf, nCount);
  }

 private:
  // Bytes this file still accepts before it reports a full disk.
  UINT m_nRoom;
};

TEST(CWvtCompTest, WriteReportsFileErrors) {
  CDib dib(CSize(9, 9), CM_COLOR);
  FillPattern(dib);
  Compressed c;
  CompressTo(dib, DefaultSettingsFor(dib), c);
  // 20 bytes of room is less than this colour file's header, so Write fails partway through.
  CFullFile full(20);
  EXPECT_FALSE(c.comp->Write(&full));

  CMemFile again;
  // A failed Write leaves the compressor able to write the whole file again.
  ASSERT_TRUE(c.comp->Write(&again));
  EXPECT_EQ(again.GetData(), c.file.GetData());  // writing twice gives identical files
}

// A colour header with block size 64 and a stream of nStream bytes.
std::vector<BYTE> ColourFileBytes(DWORD nStream) {
  CLetFH fh;
  fh.m_byColorMode = CM_COLOR;
  fh.m_wWidth = 64;
  fh.m_wHeight = 64;
  fh.m_bySampleMode = SM_H2V2;
  // 2^6 = 64, the block size.
  fh.m_byBlockLog2 = 6;
  fh.m_byWavelet = WT_DAUB4;
  fh.m_byEntropySchema = ES_ONE_STEP;
  fh.m_dwDataSize = nStream;
  // Every precision byte is 63, a valid number of steps.
  std::memset(fh.m_byPrecision, 63, sizeof(fh.m_byPrecision));
  // Every range is the finite interval -1..1, so minimum <= maximum holds and the header reads as
  // valid.
  for (int i = 0; i < MAX_RANGES; ++i) {
    fh.m_fRangeMin[i] = -1.0f;
    fh.m_fRangeMax[i] = 1.0f;
  }
  // Header plus nStream bytes. The stream part keeps the 0x5A fill and is not checked as deflate
  // by Read here.
  std::vector<BYTE> bytes(static_cast<size_t>(fh.GetSize()) + nStream, 0x5A);
  fh.StoreFixed(bytes.data());
  // The tables follow the fixed part directly.
  fh.StoreTables(bytes.data() + fh.GetFixedSize());
  return bytes;
}

TEST(CWvtCompTest, FileLayoutOfAColourHeader) {
  std::vector<BYTE> bytes = ColourFileBytes(10000);
  CMemFile in(bytes.data(), bytes.size());
  CWvtComp comp;
  ASSERT_TRUE(comp.Read(&in));
  EXPECT_EQ(comp.GetDataSize(), 10000u);
  // A file that has been read leaves the compressor in its decoding state: scan range 0 and keep
  // share 0.
  EXPECT_EQ(comp.m_bScanRange, 0);
  EXPECT_EQ(comp.m_fKeep[0], 0.0f);
  EXPECT_EQ(comp.m_nBlockSize, 64);
  CDib dib(CSize(64, 64), CM_COLOR);
  comp.SetDib(&dib);
  CMemFile out;
  ASSERT_TRUE(comp.Write(&out));
  // 197 header bytes + 10000 stream bytes.
  ASSERT_EQ(out.GetLength(), 10197u);
  // Byte 8 holds the block size's log2.
  EXPECT_EQ(out.GetData()[8], 6);
  // Reading and rewriting gives back the input exactly.
  EXPECT_EQ(out.GetData(), bytes);
}

// Every refusal says why: the status names the part of the file that is wrong.
TEST(CWvtCompTest, ReadRefusesDamagedHeaders) {
  const std::vector<BYTE> good = ColourFileBytes(40);
  const float fInf = std::numeric_limits<float>::infinity();
  const float fNan = std::nanf("");
  const float fTwo = 2.0f;             // above every maximum (1.0)
  // The ranges are all 21 minima, then all 21 maxima, 4 bytes each. kRanges + 20 is minimum 5,
  // kRanges + 21 * 4 + 8 is maximum 2, and kRanges + 4 is minimum 1.
  constexpr size_t kRanges = 15 + 14;  // colour, block 64: 14 precisions, then the minima
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
    ondrel_status status;
  } kCases[] = {
      {"lower-case magic", [](auto& b) { b[0] = 0x6C; }, ONDREL_ERR_NOT_LET},
      {"second magic byte", [](auto& b) { b[1] = 0x65 + 1; }, ONDREL_ERR_NOT_LET},
      {"colour mode 2", [](auto& b) { b[2] = 2; }, ONDREL_ERR_BAD_HEADER},
      {"sample mode 3", [](auto& b) { b[7] = 3; }, ONDREL_ERR_BAD_HEADER},
      {"block log2 13", [](auto& b) { b[8] = 13; }, ONDREL_ERR_BAD_HEADER},
      {"wavelet 5", [](auto& b) { b[9] = 5; }, ONDREL_ERR_BAD_HEADER},
      {"schema 3", [](auto& b) { b[10] = 3; }, ONDREL_ERR_BAD_HEADER},
      {"stream longer than file", [](auto& b) { b[14] = 1; }, ONDREL_ERR_TRUNCATED},
      {"stream shorter than file", [](auto& b) { b[11] = 39; }, ONDREL_ERR_TRAILING_DATA},
      {"a trailing byte", [](auto& b) { b.push_back(0xEE); }, ONDREL_ERR_TRAILING_DATA},
      {"a precision of no steps", [](auto& b) { b[15 + 13] = 0; }, ONDREL_ERR_BAD_HEADER},
      {"infinite minimum", [&](auto& b) { std::memcpy(&b[kRanges + 20], &fInf, 4); },
       ONDREL_ERR_BAD_HEADER},
      {"NaN maximum", [&](auto& b) { std::memcpy(&b[kRanges + 21 * 4 + 8], &fNan, 4); },
       ONDREL_ERR_BAD_HEADER},
      {"minimum above maximum", [&](auto& b) { std::memcpy(&b[kRanges + 4], &fTwo, 4); },
       ONDREL_ERR_BAD_HEADER},
  };
  // Header bytes used below: 0 and 1 magic, 2 colour mode, 3..4 width, 5..6 height, 7 sample mode,
  // 8 block log2, 9 wavelet, 10 schema, 11..14 stream size, least significant byte first. Byte 14
  // set to 1 adds 2^24 to the size; byte 11 set to 39 makes it one byte short.
  for (const Case& c : kCases) {
    std::vector<BYTE> bytes = good;
    c.damage(bytes);
    CMemFile file(bytes.data(), bytes.size());
    CWvtComp comp;
    EXPECT_FALSE(comp.Read(&file)) << c.what;
    EXPECT_EQ(comp.GetStatus(), c.status) << c.what;
    // A refused read keeps no stream.
    EXPECT_EQ(comp.GetData(), nullptr) << c.what;
  }
  // Cut inside the fixed 15 bytes (0, 14), right after them (15), one byte short of the 197-byte
  // header, and one byte short of the stream. Each cut must count as truncation.
  for (size_t nLength : {size_t{0}, size_t{14}, size_t{15}, size_t{196}, good.size() - 1}) {
    CMemFile file(good.data(), nLength);
    CWvtComp comp;
    EXPECT_FALSE(comp.Read(&file)) << "cut at " << nLength;
    EXPECT_EQ(comp.GetStatus(), ONDREL_ERR_TRUNCATED) << "cut at " << nLength;
  }
}

TEST(CWvtCompTest, ReadAcceptsEdgesOfTheFormat) {
  {
    std::vector<BYTE> empty = ColourFileBytes(0);
    CMemFile file(empty.data(), empty.size());
    CWvtComp comp;
    ASSERT_TRUE(comp.Read(&file));
    CDib dib(CSize(64, 64), CM_COLOR);
    // An empty stream reads, but Decompress of it returns 0.
    EXPECT_EQ(comp.Decompress(&dib), 0);  // an empty stream decodes to nothing
  }
  {
    // Block size 4096: 13 subbands, 39 colour ranges.
    CLetFH fh;
    fh.m_byColorMode = CM_COLOR;
    fh.m_byBlockLog2 = 12;
    // log2 12 gives 13 subbands; 13 x 3 channels = 39 ranges.
    EXPECT_EQ(fh.GetRangeEntries(), 39);
    // 15 fixed bytes + 13 x 2 precisions + 39 ranges x 8 bytes = 353.
    EXPECT_EQ(fh.GetSize(), 15 + 26 + 39 * 8);
  }
}

TEST(CWvtCompTest, LargestBlockRoundTrips) {
  CDib dib(CSize(3, 2), CM_GRAY);
  FillPattern(dib);
  CWavImg settings = DefaultSettingsFor(dib);
  // A block far larger than the 3 x 2 image.
  settings.m_nBlockSize = 4096;
  settings.m_nWavelet = WT_STD_HAAR;
  Compressed c;
  CompressTo(dib, settings, c);
  // log2 of 4096.
  EXPECT_EQ(c.file.GetData()[8], 12);
  CDib decoded;
  ASSERT_TRUE(Decode(c.file.GetData(), decoded));
  EXPECT_EQ(PixelBytes(decoded), PixelBytes(c.recon));
}

TEST(CWvtCompTest, HugeClaimsOverTinyStreamsAreRefusedAtOnce) {
  // 65535 x 65535 colour pixels claimed over a 40-byte stream: refused while reading, before
  // anything is allocated for the image.
  std::vector<BYTE> bytes = ColourFileBytes(40);
  // Width and height both become 0xFFFF, little-endian.
  bytes[3] = bytes[4] = bytes[5] = bytes[6] = 0xFF;
  CMemFile file(bytes.data(), bytes.size());
  CWvtComp comp;
  EXPECT_FALSE(comp.Read(&file));

  // The same for a stream that is valid deflate but stands for far too few symbols.
  CDib small(CSize(64, 64), CM_COLOR);
  FillPattern(small);
  Compressed c;
  CompressTo(small, DefaultSettingsFor(small), c);
  std::vector<BYTE> grown = c.file.GetData();
  // The same claim over a genuine stream made for 64 x 64 pixels.
  grown[3] = grown[4] = grown[5] = grown[6] = 0xFF;
  CMemFile file2(grown.data(), grown.size());
  CWvtComp comp2;
  EXPECT_FALSE(comp2.Read(&file2));
}

// A large image's stream is walked whole while reading, before anything is allocated for it:
// it passes only when its codes stand for exactly the symbols the header's size needs.
TEST(CWvtCompTest, LargeStreamsMustStandForTheirWholeImageOnRead) {
  // 1280 x 1024 = 1,310,720 grey samples.
  CDib dib(CSize(1280, 1024), CM_GRAY);  // 1.3 M coefficients: above the size read unwalked
  FillPattern(dib, 7);
  Compressed c;
  CompressTo(dib, DefaultSettingsFor(dib), c);
  const std::vector<BYTE> bytes = c.file.GetData();
  CDib out;
  ASSERT_TRUE(Decode(bytes, out));
  EXPECT_EQ(out.GetBitsSize(), c.recon.GetBitsSize());
  EXPECT_TRUE(std::equal(out.GetBits(), out.GetBits() + out.GetBitsSize(), c.recon.GetBits()));
  // 64 rows fewer and 64 rows more than the stream holds. Either way, the symbol count the header
  // needs differs from what the stream's codes give.
  for (WORD nHeight : {WORD{960}, WORD{1088}}) {
    std::vector<BYTE> claimed = bytes;
    // Height is bytes 5 and 6, least significant first.
    claimed[5] = static_cast<BYTE>(nHeight);
    claimed[6] = static_cast<BYTE>(nHeight >> 8);
    CMemFile file(claimed.data(), claimed.size());
    CWvtComp comp;
    EXPECT_FALSE(comp.Read(&file)) << nHeight << " rows claimed";
  }
}

// The address space in use now, in bytes.
std::uint64_t AddressSpaceInUse() {
  // A Linux procfs file; VmSize is the process's virtual address space in kB.
  std::ifstream status("/proc/self/status");
  std::string strLine;
  while (std::getline(status, strLine)) {
    // rfind at position 0 tests the prefix. stoull skips the spaces after the prefix and stops at
    // " kB", and the kB figure is scaled to bytes.
    if (strLine.rfind("VmSize:", 0) == 0) return std::stoull(strLine.substr(7)) * 1024;
  }
  // Reached only if no VmSize line is found.
  return 0;
}

TEST(CWvtCompTest, RunningOutOfMemoryWhileDecodingSaysSo) {
#ifdef ONDREL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  // Planes of 71 MB: more than the allocator can serve from address space it has already
  // reserved for its threads.
  CDib dib(CSize(4200, 4200), CM_GRAY);
  FillPattern(dib);
  Compressed c;
  CompressTo(dib, DefaultSettingsFor(dib), c);
  CWvtComp reader;
  ASSERT_TRUE(reader.Read(&c.file));
  CDib out(CSize(4200, 4200), CM_GRAY);
  const std::vector<BYTE> before = PixelBytes(out);

  // A little more room than is in use (the compression's freed memory handed back first).
  MessageRecorder messages;
  // Hands freed heap memory back to the system, so that VmSize reflects only live memory before
  // the limit is set.
  malloc_trim(0);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  struct rlimit limit = old;
  // 1 MiB above current use is far short of the 71 MB the planes need.
  limit.rlim_cur = AddressSpaceInUse() + (1 << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const int nResult = reader.Decompress(&out);
  // The old limit is restored before any check, so the assertions and the later decode run without
  // it.
  setrlimit(RLIMIT_AS, &old);

  EXPECT_EQ(nResult, 0);
  // Reported to the caller, who shows it: the codec shows nothing itself.
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(reader.GetStatus(), ONDREL_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(reader.GetMessage(), "Not enough memory to decompress the image.");
  EXPECT_EQ(reader.GetMessageType(), static_cast<UINT>(MB_OK | MB_ICONERROR));
  // A decode that ran out of memory leaves the target's pixels unchanged.
  EXPECT_EQ(PixelBytes(out), before);
  EXPECT_NE(reader.Decompress(&out), 0);  // with the memory back, the same file decodes
}

TEST(CWvtCompTest, GreyFileLeavesPrecisionRowOneAlone) {
  CDib dib(CSize(11, 5), CM_GRAY);
  FillPattern(dib);
  Compressed c;
  CompressTo(dib, DefaultSettingsFor(dib), c);
  // A grey header: 15 fixed bytes, one precision row of 7, and 7 ranges x 8 bytes.
  EXPECT_EQ(c.file.GetLength(), 15u + 7 + 56 + c.comp->GetDataSize());
  CWvtComp reader;
  // A marker in the second precision row, which a grey file does not carry.
  reader.m_Precision[1][0] = 77;
  ASSERT_TRUE(reader.Read(&c.file));
  EXPECT_EQ(reader.m_Precision[1][0], 77);
}

TEST(CWvtCompTest, RealPhotographThroughTheWholePipeline) {
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath("kodim03.bmp"), original));
  CDib recon;
  recon = original;
  CWvtComp comp(&recon, DefaultSettingsFor(original));
  ASSERT_NE(comp.Compress(), 0u);
  const double fPsnr = recon.GetPsnr(original);
  // Records the value in gtest's XML output as well as printing it.
  RecordProperty("psnr", std::to_string(fPsnr));
  std::printf("kodim03 at default settings: %u bytes, PSNR %.3f dB\n", comp.GetFileSize(), fPsnr);
  EXPECT_GT(fPsnr, 25.0);
  // The file ratio must be below 0.05 at the defaults.
  EXPECT_LT(comp.GetFileRatio(), 0.05);
}

}  // namespace
