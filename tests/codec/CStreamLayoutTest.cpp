// How each entropy schema cuts the symbol buffer, which streams are zero-run coded, and the
// size table's arithmetic, including sums that would wrap around 32 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/format/CStreamLayout.h"

namespace {

CWavImg Settings(int nColorMode, int nSchema) {
  CWavImg s;
  s.SetDefaultOptions();
  s.m_nColorMode = nColorMode;
  s.m_nWidth = 20;
  s.m_nHeight = 12;
  s.m_nSampleMode = SM_H2V2;
  s.m_nBlockSize = 8;  // 4 subbands
  s.m_nEntropySchema = nSchema;
  std::memset(s.m_Precision, 63, sizeof s.m_Precision);
  s.m_Precision[1][2] = 64;  // chroma, subband 2: not run-coded
  return s;
}

struct CutCase {
  int nColorMode;
  int nSchema;
  std::vector<BOOL> runCoded;  // per stream, in file order
};

class StreamCut : public testing::TestWithParam<CutCase> {};

// The streams tile the buffer in order, and a stream is run-coded only when every (channel,
// subband) in it has at most 63 steps.
TEST_P(StreamCut, StreamsTileTheBufferAndFollowTheSteps) {
  const CutCase& c = GetParam();
  const CWavImg s = Settings(c.nColorMode, c.nSchema);
  const std::vector<LETSTREAM> streams = CStreamLayout::Cut(s);
  ASSERT_EQ(streams.size(), c.runCoded.size());
  if (streams.empty()) return;  // a schema outside 0..2 has no streams
  DWORD nNext = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(streams[i].nStart, nNext) << i;
    EXPECT_EQ(streams[i].bRunCoded, c.runCoded[i]) << i;
    nNext += streams[i].nCount;
  }
  EXPECT_EQ(nNext, static_cast<DWORD>(s.GetTotalLength()));
  const std::vector<std::size_t> starts = CStreamLayout::SliceStarts(s);
  EXPECT_EQ(starts.size(), static_cast<std::size_t>(s.GetSubbands() * s.GetChannels()));
  EXPECT_EQ(starts[0], 0u);
}

constexpr BOOL Y = TRUE;
constexpr BOOL N = FALSE;
INSTANTIATE_TEST_SUITE_P(
    Schemas, StreamCut,
    testing::Values(CutCase{CM_GRAY, ES_ONE_STEP, {Y}},
                    CutCase{CM_GRAY, ES_BY_SUBBAND, {Y, Y, Y, Y}},
                    CutCase{CM_GRAY, ES_BY_SUBBAND_SPACE, {Y, Y, Y, Y}},
                    CutCase{CM_COLOR, ES_ONE_STEP, {N}},
                    CutCase{CM_COLOR, ES_BY_SUBBAND, {Y, Y, N, Y}},
                    CutCase{CM_COLOR, ES_BY_SUBBAND_SPACE, {Y, Y, Y, Y, Y, Y, Y, N, N, Y, Y, Y}},
                    CutCase{CM_COLOR, 3, {}}));

TEST(CStreamLayout, SizesMustAddUpWithoutWrapping) {
  std::vector<BYTE> table(8 + 10, 0);
  CStreamLayout::PutStreamSize(table.data(), 0, 4);
  CStreamLayout::PutStreamSize(table.data(), 1, 6);
  EXPECT_EQ(CStreamLayout::GetStreamSize(table.data(), 1), 6u);
  EXPECT_EQ(table[4], 6);  // little-endian
  EXPECT_TRUE(CStreamLayout::SizesAddUp(table.data(), table.size(), 2));
  EXPECT_FALSE(CStreamLayout::SizesAddUp(table.data(), table.size() - 1, 2));
  EXPECT_FALSE(CStreamLayout::SizesAddUp(table.data(), 7, 2));  // the table itself cut
  CStreamLayout::PutStreamSize(table.data(), 0, 0x80000004u);
  CStreamLayout::PutStreamSize(table.data(), 1, 0x80000006u);  // 32-bit sum: 10
  EXPECT_FALSE(CStreamLayout::SizesAddUp(table.data(), table.size(), 2));
}

}  // namespace
