// tests/app/CStatusTextTest.cpp: numbers as people read them (sizes, bits per pixel, ratio,
// dB), the options dialog's Preview texts, and the pointer readout with its difference.
#include <gtest/gtest.h>

#include "app/CStatusText.h"
#include "image/CDib.h"

TEST(CStatusText, HumanForms) {
  const struct {
    double fBytes;
    const char* pszText;
  } kSizes[] = {{0, "0 bytes"},       {1023, "1023 bytes"}, {1024, "1.00 KB"},
                {12595, "12.3 KB"},   {478208, "467 KB"},   {61322898, "58.5 MB"},
                {1048575, "1024 KB"}, {5.0e9, "4.66 GB"}};
  for (const auto& c : kSizes) EXPECT_EQ(CStatusText::Bytes(c.fBytes), c.pszText) << c.fBytes;
  // 49152 bytes times 8 over 393216 pixels is 1.00; no pixels gives an empty text instead of a
  // division by zero.
  EXPECT_EQ(CStatusText::BitsPerPixel(49152, 393216), "1.00 bpp");
  EXPECT_EQ(CStatusText::BitsPerPixel(466932, 20440948), "0.183 bpp");
  EXPECT_EQ(CStatusText::BitsPerPixel(10, 0), "");
  // 61322898 / 466932 is about 131.3, shown as "131:1"; 1179702 / 250000 = 4.72 keeps one decimal,
  // "4.7:1".
  EXPECT_EQ(CStatusText::Ratio(61322898, 466932), "131:1");
  EXPECT_EQ(CStatusText::Ratio(1179702, 250000), "4.7:1");
  EXPECT_EQ(CStatusText::Ratio(1179702, 0), "");
  EXPECT_EQ(CStatusText::Psnr(34.5249), "34.52 dB");
  EXPECT_EQ(CStatusText::Psnr(-1.0), "identical");
}

TEST(CStatusText, PreviewTextsAsTheDialogShowsThem) {
  EXPECT_EQ(CStatusText::PreviewPsnr(31.23449), "PSNR : 31.234");
  EXPECT_EQ(CStatusText::PreviewPsnr(-1.0), "PSNR : NONE");
  EXPECT_EQ(CStatusText::PreviewRatio(0.0512, 49152),
            "Compression Ratio: 5.12% ( 2517 : 49152 bytes )");
  // A NaN ratio reads as 0.00 % and 0 bytes; above, 0.0512 × 49152 = 2516.6 rounds to 2517.
  EXPECT_EQ(CStatusText::PreviewRatio(0.0 / 0.0, 100),
            "Compression Ratio: 0.00% ( 0 : 100 bytes )");
}

TEST(CStatusText, ReadoutGivesValuesAndTheirDifference) {
  CDib a(CSize(2, 1), CM_COLOR), b(CSize(2, 1), CM_COLOR);
  BYTE* pa = a.GetBits();
  BYTE* pb = b.GetBits();
  // Bytes 3 to 5 are pixel (1, 0) in blue, green, red order, while the text lists red, green,
  // blue; the difference is the second image minus the first: 30−30 = +0, 19−20 = −1, 12−10 = +2.
  pa[3] = 10, pa[4] = 20, pa[5] = 30;  // pixel (1, 0): blue, green, red
  pb[3] = 12, pb[4] = 19, pb[5] = 30;
  EXPECT_EQ(CStatusText::Pixel(&a, nullptr, CPoint(1, 0)), "1, 0: 30 20 10");
  EXPECT_EQ(CStatusText::Pixel(&a, &b, CPoint(1, 0)), "1, 0: 30 20 10 / 30 19 12 (+0 -1 +2)");
  // A point outside the image, or no first image, gives an empty readout.
  EXPECT_EQ(CStatusText::Pixel(&a, &b, CPoint(2, 0)), "");
  EXPECT_EQ(CStatusText::Pixel(&a, &b, CPoint(-1, -1)), "");
  EXPECT_EQ(CStatusText::Pixel(nullptr, &b, CPoint(0, 0)), "");
  CDib grey(CSize(1, 1), CM_GRAY), grey2(CSize(1, 1), CM_GRAY);
  grey.GetBits()[0] = 100;
  grey2.GetBits()[0] = 97;
  EXPECT_EQ(CStatusText::Pixel(&grey, &grey2, CPoint(0, 0)), "0, 0: 100 / 97 (-3)");
  EXPECT_EQ(CStatusText::Zoom(1.0), "100 %");
  // 1/32 = 3.125 %, shown with one decimal.
  EXPECT_EQ(CStatusText::Zoom(1.0 / 32), "3.1 %");
}
