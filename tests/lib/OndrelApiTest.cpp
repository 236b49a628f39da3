// The C interface against the codec: the shared vectors written and read through it, its
// layouts and strides, and every way a file or an argument is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LibTestUtil.h"
#include "codec/CLetFH.h"
#include "codec/util/CWorkers.h"

namespace {

struct Vector {
  const char* name;
  const char* input;
  std::function<void(ondrel_encode_options&)> apply;  // the vector's settings, as options
};

const Vector kVectors[] = {
    {"c1-default", "crop_101x67.bmp", [](ondrel_encode_options&) {}},
    {"c2-haar-b8-bysubband-h1v1", "crop_101x67.bmp",
     [](ondrel_encode_options& o) {
       o.wavelet = ONDREL_WAVELET_STD_HAAR;
       o.block_size = 8;
       o.schema = ONDREL_SCHEMA_BY_SUBBAND;
       o.sample_mode = ONDREL_SAMPLE_H1V1;
       o.keep[0] = 10, o.keep[1] = 3, o.keep[2] = 3;
     }},
    {"c3-nonstd-b16-space-h2v1", "crop_101x67.bmp",
     [](ondrel_encode_options& o) {
       o.wavelet = ONDREL_WAVELET_NONSTD_HAAR;
       o.block_size = 16;
       o.schema = ONDREL_SCHEMA_BY_SUBBAND_SPACE;
       o.sample_mode = ONDREL_SAMPLE_H2V1;
       o.keep[0] = 20, o.keep[1] = 5, o.keep[2] = 5;
       o.bits[0] = 5, o.bits[1] = 4;
     }},
    {"c4-daub8-b32-space-8bit", "crop_101x67.bmp",
     [](ondrel_encode_options& o) {
       o.wavelet = ONDREL_WAVELET_DAUB8;
       o.block_size = 32;
       o.schema = ONDREL_SCHEMA_BY_SUBBAND_SPACE;
       o.bits[0] = 8, o.bits[1] = 7;
       o.keep[0] = 100, o.keep[1] = 100, o.keep[2] = 100;
     }},
    {"g1-default", "crop_gray_129x130.bmp", [](ondrel_encode_options&) {}},
    {"g2-daub6-b128-bysubband", "crop_gray_129x130.bmp",
     [](ondrel_encode_options& o) {
       o.wavelet = ONDREL_WAVELET_DAUB6;
       o.block_size = 128;
       o.schema = ONDREL_SCHEMA_BY_SUBBAND;
       o.keep[0] = 8;
     }},
    {"k1-kodim01-default", "kodim01.bmp", [](ondrel_encode_options&) {}},
};

class LibVector : public testing::TestWithParam<Vector> {};

// Written through the interface, each vector is the same file the codec writes; read through it,
// its reconstruction, top-down.
TEST_P(LibVector, EncodeWritesTheFileAndDecodeReadsTheReconstruction) {
  const Vector& v = GetParam();
  CDib original;
  ASSERT_TRUE(LoadBmp(TestDataPath(v.input), original));
  const CSize size = original.GetImageSize();
  const int nChannels = original.GetBitCount() / 8;
  ondrel_encode_options options;
  ondrel_encode_options_init(&options);
  v.apply(options);
  const Encoded e = EncodePixels(TopDownPixels(original), size.cx, size.cy, nChannels, &options);
  ASSERT_EQ(e.status, ONDREL_OK) << ondrel_status_text(e.status);
  const std::vector<BYTE> let = ReadWholeFile(VectorPath(std::string(v.name) + ".let"));
  EXPECT_EQ(e.file, let);

  CDib recon;
  ASSERT_TRUE(LoadBmp(VectorPath(std::string(v.name) + ".recon.bmp"), recon));
  EXPECT_NEAR(e.report.psnr, original.GetPsnr(recon), 1e-9);
  const Decoded d = DecodeLet(let);
  ASSERT_EQ(d.status, ONDREL_OK) << ondrel_status_text(d.status);
  EXPECT_EQ(d.info.width, size.cx);
  EXPECT_EQ(d.info.height, size.cy);
  EXPECT_EQ(d.info.channels, nChannels);
  EXPECT_EQ(d.pixels, TopDownPixels(recon));
}

INSTANTIATE_TEST_SUITE_P(Shared, LibVector, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<Vector>& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

std::vector<BYTE> VectorFile(const char* pName) {
  return ReadWholeFile(VectorPath(std::string(pName) + ".let"));
}

// Each layout at a stride longer than its rows: every pixel from the file's own samples, and not
// one byte of the padding between rows written.
TEST(LibDecodeInto, LayoutsAtAStrideLeaveThePaddingAlone) {
  for (const char* pName : {"c1-default", "g1-default"}) {
    const std::vector<BYTE> file = VectorFile(pName);
    const Decoded plain = DecodeLet(file);
    ASSERT_EQ(plain.status, ONDREL_OK);
    const int nIn = plain.info.channels;
    for (int nLayout : {ONDREL_LAYOUT_AS_FILE, ONDREL_LAYOUT_RGB, ONDREL_LAYOUT_RGBA}) {
      SCOPED_TRACE(std::string(pName) + " layout " + std::to_string(nLayout));
      ondrel_decode_options options;
      ondrel_decode_options_init(&options);
      options.layout = nLayout;
      ondrel_info info{};
      ASSERT_EQ(ondrel_get_output_info(file.data(), file.size(), &options, &info), ONDREL_OK);
      const int nOut = info.channels;
      EXPECT_EQ(nOut, nLayout == ONDREL_LAYOUT_AS_FILE ? nIn
                      : nLayout == ONDREL_LAYOUT_RGB   ? 3
                                                       : 4);
      const std::size_t nRow = static_cast<std::size_t>(info.width) * nOut;
      const std::size_t nStride = nRow + 5;
      // The last row needs no padding after it.
      std::vector<BYTE> buffer(nStride * (info.height - 1) + nRow, 0xAB);
      ASSERT_EQ(ondrel_decode_into(file.data(), file.size(), &options, buffer.data(), nStride,
                                   buffer.size(), &info),
                ONDREL_OK);
      for (int y = 0; y < info.height; ++y) {
        const BYTE* pRow = buffer.data() + y * nStride;
        for (int x = 0; x < info.width; ++x) {
          const BYTE* pIn =
              plain.pixels.data() + (static_cast<std::size_t>(y) * info.width + x) * nIn;
          for (int c = 0; c < nOut; ++c) {
            const BYTE expected = c == 3 ? 255 : pIn[nIn == 1 ? 0 : c];
            ASSERT_EQ(pRow[x * nOut + c], expected) << x << "," << y << " sample " << c;
          }
        }
        if (y + 1 == info.height) continue;
        for (std::size_t i = nRow; i < nStride; ++i) ASSERT_EQ(pRow[i], 0xAB) << "row " << y;
      }
    }
  }
}

TEST(LibDecodeInto, RefusesABufferTooSmallWithoutWritingIt) {
  const std::vector<BYTE> file = VectorFile("c1-default");
  ondrel_info info{};
  ASSERT_EQ(ondrel_get_info(file.data(), file.size(), &info), ONDREL_OK);
  const std::size_t nRow = static_cast<std::size_t>(info.width) * 3;
  struct Case {
    std::size_t nStride, nSize;
  };
  for (const Case& c : {Case{nRow - 1, nRow * info.height}, Case{nRow, nRow * info.height - 1},
                        Case{nRow + 1, (nRow + 1) * (info.height - 1) + nRow - 1}}) {
    std::vector<BYTE> buffer(nRow * info.height + info.height, 0x5A);
    EXPECT_EQ(ondrel_decode_into(file.data(), file.size(), nullptr, buffer.data(), c.nStride,
                                 c.nSize, nullptr),
              ONDREL_ERR_BUFFER_TOO_SMALL)
        << c.nStride << " " << c.nSize;
    EXPECT_EQ(buffer, std::vector<BYTE>(buffer.size(), 0x5A));
  }
}

// A viewer that drops a picture it no longer needs stops its decode through the progress
// function: asked from inside the codec's work (while the stream is read, between bands of rows
// or groups of blocks), not only before and after it, and a stop there ends the decode at once
// with its own status. Full size and reduced sizes, on a photograph.
TEST(LibDecodeInto, ProgressStopsTheDecodePartWay) {
  // The full decode asks before each group of bands, and its groups grow with the workers.
  CWorkers::SetCount(2);
  const std::vector<BYTE> file = VectorFile("k1-kodim01-default");
  struct Seen {
    std::vector<double> done;
    std::size_t nStopAt;  // the call that answers 0 (1-based); 0: none
  };
  const ondrel_progress_fn record = [](void* user, double done) {
    auto* s = static_cast<Seen*>(user);
    s->done.push_back(done);
    return s->done.size() == s->nStopAt ? 0 : 1;
  };
  for (int nScale : {1, 2, 8}) {
    SCOPED_TRACE("scale 1/" + std::to_string(nScale));
    ondrel_decode_options options;
    ondrel_decode_options_init(&options);
    options.scale_denom = nScale;
    options.progress = record;
    ondrel_info info{};
    ASSERT_EQ(ondrel_get_output_info(file.data(), file.size(), &options, &info), ONDREL_OK);
    const std::size_t nStride = static_cast<std::size_t>(info.width) * info.channels;
    std::vector<BYTE> buffer(nStride * info.height);

    Seen all{{}, 0};
    options.progress_user = &all;
    ASSERT_EQ(ondrel_decode_into(file.data(), file.size(), &options, buffer.data(), nStride,
                                 buffer.size(), nullptr),
              ONDREL_OK);
    for (std::size_t i = 1; i < all.done.size(); ++i) EXPECT_GE(all.done[i], all.done[i - 1]);
    // Inside the work, not just at its ends: a photograph this size already gives several
    // chances to stop (the stream read, then bands or groups of block rows).
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < all.done.size(); ++i)
      if (all.done[i] > 0.05 && all.done[i] < 0.95) inside.push_back(i + 1);
    EXPECT_GE(inside.size(), 3u);

    for (std::size_t nStopAt : inside) {
      Seen stopped{{}, nStopAt};
      options.progress_user = &stopped;
      EXPECT_EQ(ondrel_decode_into(file.data(), file.size(), &options, buffer.data(), nStride,
                                   buffer.size(), nullptr),
                ONDREL_ERR_CANCELLED)
          << "stopped at call " << nStopAt;
      EXPECT_EQ(stopped.done.size(), nStopAt) << "the decode went on after the stop";
    }
  }
  CWorkers::SetCount(0);
}

// The header alone answers ondrel_get_info; the decoders need all of the file.
TEST(LibInfo, ReadsTheFixedHeaderAlone) {
  const std::vector<BYTE> file = VectorFile("c1-default");
  ondrel_info info{};
  ASSERT_EQ(ondrel_get_info(file.data(), ONDREL_HEADER_SIZE, &info), ONDREL_OK);
  EXPECT_EQ(info.width, 101);
  EXPECT_EQ(info.height, 67);
  EXPECT_EQ(info.channels, 3);
  EXPECT_EQ(ondrel_get_info(file.data(), ONDREL_HEADER_SIZE - 1, &info), ONDREL_ERR_TRUNCATED);
}

// A header changed in one field at a time, and the status each change gets from ondrel_get_info
// and from ondrel_decode.
TEST(LibRefusal, DamagedHeadersGetTheirStatus) {
  const std::vector<BYTE> good = VectorFile("c1-default");
  CLetFH header;
  ASSERT_TRUE(header.LoadFixed(good.data()));
  const std::size_t nTables = static_cast<std::size_t>(header.GetSize());
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
    int infoStatus;
    int decodeStatus;
  };
  const Case kCases[] = {
      {"lower-case magic", [](std::vector<BYTE>& f) { f[0] = 0x6C; }, ONDREL_ERR_NOT_LET,
       ONDREL_ERR_NOT_LET},
      {"colour mode 2", [](std::vector<BYTE>& f) { f[2] = 2; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"width 0", [](std::vector<BYTE>& f) { f[3] = f[4] = 0; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"sample mode 3", [](std::vector<BYTE>& f) { f[7] = 3; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"block logarithm 13", [](std::vector<BYTE>& f) { f[8] = 13; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"wavelet 5", [](std::vector<BYTE>& f) { f[9] = 5; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"schema 3", [](std::vector<BYTE>& f) { f[10] = 3; }, ONDREL_ERR_BAD_HEADER,
       ONDREL_ERR_BAD_HEADER},
      {"a range that is not a number",
       [&](std::vector<BYTE>& f) {
         const float fNan = std::nanf("");
         std::memcpy(f.data() + nTables - 4, &fNan, 4);
       },
       ONDREL_OK, ONDREL_ERR_BAD_HEADER},
      {"a stream one byte longer than the file", [](std::vector<BYTE>& f) { ++f[11]; }, ONDREL_OK,
       ONDREL_ERR_TRUNCATED},
      {"a stream one byte shorter", [](std::vector<BYTE>& f) { --f[11]; }, ONDREL_OK,
       ONDREL_ERR_DAMAGED},
      {"a stream's bytes changed",
       [&](std::vector<BYTE>& f) {
         for (std::size_t i = nTables + 4; i < f.size(); i += 7) f[i] ^= 0x5A;
       },
       ONDREL_OK, ONDREL_ERR_DAMAGED},
      // The image a small file claims is far too large for its stream: refused before the
      // 12 GB it would take are asked for.
      {"65535 x 65535 pixels", [](std::vector<BYTE>& f) { f[3] = f[4] = f[5] = f[6] = 0xFF; },
       ONDREL_OK, ONDREL_ERR_DAMAGED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> file = good;
    c.damage(file);
    ondrel_info info{};
    EXPECT_EQ(ondrel_get_info(file.data(), file.size(), &info), c.infoStatus);
    const Decoded d = DecodeLet(file);
    EXPECT_EQ(d.status, c.decodeStatus) << ondrel_status_text(d.status);
    EXPECT_TRUE(d.pixels.empty());
  }
}

TEST(LibRefusal, EveryTruncationIsRefused) {
  const std::vector<BYTE> good = VectorFile("c4-daub8-b32-space-8bit");
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::vector<BYTE> file(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    uint8_t* pPixels = reinterpret_cast<uint8_t*>(&n);
    ondrel_info info{};
    const int nStatus = ondrel_decode(file.data(), file.size(), 1, &pPixels, &info);
    ASSERT_EQ(nStatus, ONDREL_ERR_TRUNCATED) << n << " bytes";
    ASSERT_EQ(pPixels, nullptr);
  }
}

TEST(LibRefusal, ArgumentsOutOfRange) {
  const std::vector<BYTE> file = VectorFile("g1-default");
  uint8_t* pPixels = nullptr;
  ondrel_info info{};
  for (int nScale : {0, 3, 64, -1})
    EXPECT_EQ(ondrel_decode(file.data(), file.size(), nScale, &pPixels, &info),
              ONDREL_ERR_INVALID_ARGUMENT)
        << nScale;
  EXPECT_EQ(ondrel_decode(nullptr, 1, 1, &pPixels, &info), ONDREL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ondrel_decode(file.data(), file.size(), 1, nullptr, &info),
            ONDREL_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ondrel_get_info(file.data(), file.size(), nullptr), ONDREL_ERR_INVALID_ARGUMENT);

  ondrel_decode_options options;
  ondrel_decode_options_init(&options);
  options.layout = 3;
  EXPECT_EQ(ondrel_get_output_info(file.data(), file.size(), &options, &info),
            ONDREL_ERR_INVALID_ARGUMENT);
  ondrel_decode_options_init(&options);
  options.max_pixels = 129 * 130 - 1;
  EXPECT_EQ(ondrel_get_output_info(file.data(), file.size(), &options, &info),
            ONDREL_ERR_TOO_LARGE);
  options.max_pixels = 129 * 130;
  EXPECT_EQ(ondrel_get_output_info(file.data(), file.size(), &options, &info), ONDREL_OK);
}

TEST(LibStatus, EveryValueHasWords) {
  for (int n = -1; n <= ONDREL_ERR_BUFFER_TOO_SMALL + 1; ++n) {
    ASSERT_NE(ondrel_status_text(n), nullptr);
    EXPECT_GT(std::strlen(ondrel_status_text(n)), 0u);
  }
  EXPECT_STREQ(ondrel_status_text(ONDREL_OK), "success");
}

}  // namespace
