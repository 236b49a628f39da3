// tests/gui/StretchDibTest.cpp: the options dialog's picture of the whole image, sampled from a
// large bitmap, shows what a full smooth scaling shows: flat areas exactly, colour and grey
// alike, rows the right way up.
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "image/CDib.h"
#include "platform/qt/DibDraw.h"

namespace {

// Four flat quadrants (top left, top right, bottom left, bottom right as seen), and a diagonal
// gradient laid over the bottom half so that averaging shows.
std::unique_ptr<CDib> MakeQuadrants(int nWidth, int nHeight, int nColorMode) {
  auto pDib = std::make_unique<CDib>(CSize(nWidth, nHeight), nColorMode);
  const int nBytes = nColorMode == CM_COLOR ? 3 : 1;
  static const BYTE kQuadrant[4][3] = {
      {200, 30, 10}, {10, 220, 40}, {60, 60, 250}, {128, 128, 128}};
  for (int y = 0; y < nHeight; ++y) {
    BYTE* pRow = pDib->GetBits() + static_cast<std::size_t>(nHeight - 1 - y) * pDib->GetStride();
    for (int x = 0; x < nWidth; ++x) {
      const int q = (y >= nHeight / 2 ? 2 : 0) + (x >= nWidth / 2 ? 1 : 0);
      for (int c = 0; c < nBytes; ++c) {
        int v = kQuadrant[q][c];
        if (q >= 2) v = (v + (x + y) % 64) & 0xFF;
        pRow[nBytes * x + c] = static_cast<BYTE>(v);
      }
    }
  }
  return pDib;
}

int MaxDifference(const QImage& a, const QImage& b, QRect rc) {
  int nMax = 0;
  for (int y = rc.top(); y <= rc.bottom(); ++y)
    for (int x = rc.left(); x <= rc.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      nMax = std::max({nMax, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return nMax;
}

}  // namespace

class StretchDibTest : public QObject {
  Q_OBJECT

 private slots:
  void MatchesSmoothScaling_data() {
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("colour, sampled") << int(CM_COLOR) << 2000 << 1200;
    QTest::newRow("grey, sampled") << int(CM_GRAY) << 1700 << 1000;
    QTest::newRow("colour, small") << int(CM_COLOR) << 300 << 200;
  }
  void MatchesSmoothScaling() {
    QFETCH(int, colorMode);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto pDib = MakeQuadrants(width, height, colorMode);
    const QSize size(340, 120);
    const QImage thumb = StretchDib(*pDib, size);
    const QImage reference =
        DibToImage(*pDib).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(thumb.size(), size);
    // The flat top quadrants exactly, away from the edge between them.
    QCOMPARE(MaxDifference(thumb, reference, QRect(2, 2, 160, 50)), 0);
    QCOMPARE(MaxDifference(thumb, reference, QRect(175, 2, 160, 50)), 0);
    // The textured bottom within what averaging fewer samples allows.
    QVERIFY(MaxDifference(thumb, reference, QRect(2, 65, 160, 50)) <= 40);
  }

  void EmptyGivesNothing() {
    CDib empty;
    QVERIFY(StretchDib(empty, QSize(340, 120)).isNull());
    const auto pDib = MakeQuadrants(20, 20, CM_COLOR);
    QVERIFY(StretchDib(*pDib, QSize(0, 120)).isNull());
  }
};

QTEST_MAIN(StretchDibTest)
#include "StretchDibTest.moc"
