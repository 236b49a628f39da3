// tests/image/CDibTest.cpp: the image in memory: blank images, deep copies and swaps, and the
// sub-rectangle copy. Bitmap files are CBmpFileTest's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BmpBuilder.h"
#include "image/CDib.h"

namespace {

TEST(CDibMemory, SizedConstructorRefusesWhatCannotBeHeld) {
  for (CSize size : {CSize(0, 5), CSize(5, 0), CSize(-1, 5), CSize(5, -3), CSize(65536, 65536),
                     CSize(0x7FFFFFFF, 0x7FFFFFFF)}) {
    CDib dib(size, CM_COLOR);
    ExpectEmpty(dib);
  }
  ExpectEmpty(CDib(CSize(40000, 40000), CM_GRAY));  // 1.6 GB of grey, but 4.8 GB in colour
  ExpectEmpty(CDib(CSize(4, 4), CM_NONE));
  ExpectEmpty(CDib(CSize(4, 4), 7));

  CDib colour(CSize(5, 2), CM_COLOR);
  EXPECT_EQ(colour.GetColorMode(), CM_COLOR);
  EXPECT_EQ(colour.GetBitsSize(), 32u);
  EXPECT_TRUE(colour.GetPalette().empty());
  EXPECT_EQ(CDib(CSize(5, 2), CM_GRAY).GetBitsSize(), 16u);
}

TEST(CDibMemory, AssignmentIsDeep) {
  CDib grey(CSize(3, 2), CM_GRAY);
  grey.GetBits()[2] = 9;
  CDib copy;
  copy = grey;
  grey.GetBits()[2] = 10;
  EXPECT_EQ(copy.GetBits()[2], 9);
  EXPECT_NE(copy.GetBits(), grey.GetBits());
  EXPECT_NE(copy.GetColorTable(), grey.GetColorTable());
  EXPECT_EQ(copy.GetColorMode(), CM_GRAY);
  EXPECT_EQ(copy.GetPalette(), grey.GetPalette());

  CDib& self = copy;
  copy = self;
  EXPECT_EQ(copy.GetBits()[2], 9);

  copy = CDib();
  ExpectEmpty(copy);
}

// Pixel arrays of a megabyte and more are held on whole pages and freed by their allocated
// size: a swap must carry that size along, or the later free unmaps the wrong extent.
TEST(CDibMemory, SwapExchangesImagesThatThenFreeCleanly) {
  for (int nReuse = 0; nReuse < 3; ++nReuse) {
    auto pLarge = std::make_unique<CDib>(CSize(1200, 1000), CM_COLOR);
    auto pSmall = std::make_unique<CDib>(CSize(5, 3), CM_GRAY);
    pLarge->GetBits()[7] = 42;
    pSmall->GetBits()[1] = 17;
    pLarge->Swap(*pSmall);
    EXPECT_EQ(pSmall->GetImageSize(), CSize(1200, 1000));
    EXPECT_EQ(pSmall->GetBits()[7], 42);
    EXPECT_EQ(pLarge->GetColorMode(), CM_GRAY);
    EXPECT_EQ(pLarge->GetBits()[1], 17);
    pSmall.reset();
    pLarge.reset();
  }
  // A fresh large image after those frees is whole and zeroed.
  CDib again(CSize(1200, 1000), CM_COLOR);
  EXPECT_EQ(again.GetBits()[again.GetBmpSize() - 60], 0);
}

TEST(CDibMemory, AssignmentCopiesAShortColourTableWithoutOverreading) {
  BmpFields fields;
  fields.nBitCount = 8;
  fields.dwClrUsed = 3;
  CDib palette;
  ASSERT_TRUE(Read(palette, MakeBmp(fields)));
  CDib copy;
  copy = palette;
  EXPECT_EQ(copy.GetColorTableEntries(), 3);
  EXPECT_EQ(Written(copy), Written(palette));
}

// Byte i of the pixel array becomes i, so every copied byte names its source.
void Number(CDib& dib) {
  for (DWORD i = 0; i < dib.GetBitsSize(); ++i) dib.GetBits()[i] = static_cast<BYTE>(i);
}

TEST(CDibCopyRect, CopiesRowsWithTheFollowingBytesAsPadding) {
  CDib source(CSize(5, 4), CM_COLOR);  // stride 16
  Number(source);
  CDib dest(CSize(3, 2), CM_COLOR);  // stride 12: three pixels, three bytes of padding
  source.CopyRectTo(&dest, CRect(1, 1, 4, 3));
  // Image rows 1 and 2 from the top are storage rows 2 and 1 of the source; the destination's
  // top row is its storage row 1.
  for (DWORD i = 0; i < 12; ++i) {
    EXPECT_EQ(dest.GetBits()[12 + i], 2 * 16 + 3 + i) << i;
    EXPECT_EQ(dest.GetBits()[i], 1 * 16 + 3 + i) << i;
  }
}

TEST(CDibCopyRect, BytesPastTheSourceEndAreZero) {
  CDib source(CSize(4, 3), CM_GRAY);  // stride 4, 12 bytes
  Number(source);
  CDib dest(CSize(2, 1), CM_GRAY);  // stride 4: two pixels, two bytes of padding
  dest.GetBits()[3] = 0xEE;
  source.CopyRectTo(&dest, CRect(1, 0, 3, 1));  // the top row is the last storage row
  EXPECT_EQ(std::vector<BYTE>(dest.GetBits(), dest.GetBits() + 4),
            (std::vector<BYTE>{9, 10, 11, 0}));

  CDib lower(CSize(2, 1), CM_GRAY);
  source.CopyRectTo(&lower, CRect(1, 1, 3, 2));  // runs on into the next storage row
  EXPECT_EQ(std::vector<BYTE>(lower.GetBits(), lower.GetBits() + 4),
            (std::vector<BYTE>{5, 6, 7, 8}));
}

TEST(CDibCopyRect, RectanglesOutsideOrMismatchedDestinationsCopyNothing) {
  CDib source(CSize(5, 4), CM_COLOR);
  Number(source);
  struct Case {
    CRect rect;
    CSize destSize;
    int nDestMode;
  };
  const Case cases[] = {
      {CRect(0, 0, 5, 2), CSize(5, 2), CM_COLOR},   // right must stay within width - 1
      {CRect(0, 1, 2, 4), CSize(2, 3), CM_COLOR},   // bottom must stay within height - 1
      {CRect(-1, 0, 2, 2), CSize(3, 2), CM_COLOR},  // left below 0
      {CRect(0, -1, 2, 2), CSize(2, 3), CM_COLOR},  // top below 0
      {CRect(2, 1, 1, 2), CSize(1, 1), CM_COLOR},   // right before left
      {CRect(0, 0, 4, 3), CSize(2, 2), CM_COLOR},   // destination smaller than the rectangle
      {CRect(0, 0, 2, 2), CSize(2, 2), CM_GRAY},    // destination of another depth
  };
  for (const Case& c : cases) {
    CDib dest(c.destSize, c.nDestMode);
    std::vector<BYTE> before(dest.GetBits(), dest.GetBits() + dest.GetBitsSize());
    source.CopyRectTo(&dest, c.rect);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), dest.GetBits()))
        << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
  source.CopyRectTo(nullptr, CRect(0, 0, 1, 1));
  CDib empty;
  CDib dest(CSize(1, 1), CM_COLOR);
  empty.CopyRectTo(&dest, CRect(0, 0, 1, 1));
  EXPECT_EQ(dest.GetBits()[0], 0);
}

}  // namespace
