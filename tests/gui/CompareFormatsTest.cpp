// tests/gui/CompareFormatsTest.cpp: View > Compare With puts another format's file of the .let
// file's size against the reconstruction: shown left of the divider and in the readout, its
// error in the Error Map on request, searched on a worker that Cancel stops, and forgotten with
// the reconstruction it was made for.
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include "AppFixture.h"
#include "app/CStatusText.h"
#include "image/CErrorMap.h"
#include "platform/qt/CBackgroundJob.h"

namespace {

QRgb DibPixel(const CDib* pDib, int x, int y) {
  std::uint32_t rgb = 0;
  if (!CErrorMap::GetPixel(*pDib, x, y, &rgb)) return 0;
  return 0xFF000000u | rgb;
}

// Every value of the view's error map against one measured here.
bool MapIsOf(AppFixture& f, const CDib* pCompared) {
  CErrorMap expected;
  if (!expected.Compute(*f.Doc()->GetOriginal(), *pCompared)) return false;
  const CErrorMap& map = f.View()->GetErrorMap();
  if (map.GetWidth() != expected.GetWidth() || map.GetHeight() != expected.GetHeight())
    return false;
  for (int y = 0; y < map.GetHeight(); ++y) {
    for (int x = 0; x < map.GetWidth(); ++x) {
      if (map.GetAt(x, y) != expected.GetAt(x, y)) return false;
    }
  }
  return true;
}

}  // namespace

class CompareFormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    IsolateUserFolders(m_folders);
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void otherFormatStandsLeftOfTheDivider() {
    AppFixture f;
    f.Frame()->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(TestDataPath("crop_101x67.bmp")));
    QVERIFY(!f.IsEnabled(ID_VIEW_AGAINST_JPEG));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.messages.clear();
    QVERIFY(f.IsEnabled(ID_VIEW_AGAINST_JPEG));
    QVERIFY(f.IsChecked(ID_VIEW_AGAINST_ORIGINAL));
    QVERIFY(!f.IsEnabled(ID_VIEW_ERROR_OF_OTHER));

    QVERIFY(f.Run(ID_VIEW_AGAINST_JPEG));
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPARE));
    QVERIFY(f.IsChecked(ID_VIEW_AGAINST_JPEG));
    QVERIFY(!f.IsChecked(ID_VIEW_AGAINST_ORIGINAL));
    QVERIFY(f.messages.empty());
    CFormatPeers& peers = f.View()->GetPeerCommands().Peers();
    const PEER_RESULT* pJpeg = peers.Find(EPeerFormat::jpeg);
    QVERIFY(pJpeg != nullptr);
    QVERIFY(pJpeg->file.size() <= f.Doc()->GetWvtComp()->GetFileSize());
    const CDib* pOther = pJpeg->pRecon.get();

    // On screen: the JPEG's pixels left of the divider, the reconstruction's right of it.
    f.View()->SetDividerX(f.View()->viewport()->width() - 2);
    const QImage shown = f.View()->viewport()->grab().toImage();
    bool bOtherShown = true;
    for (int y = 40; y < 67; y += 3) {
      for (int x = 0; x < 101; x += 3)
        bOtherShown &= (shown.pixel(x, y) | 0xFF000000u) == DibPixel(pOther, x, y);
    }
    QVERIFY(bOtherShown);

    // The readout names the JPEG's values, then the reconstruction's.
    QTest::mouseMove(f.View()->viewport(), QPoint(30, 50));
    f.Router().UpdateAll();
    const CPoint pt = f.View()->ClientToImage(QPoint(30, 50));
    QCOMPARE(f.PaneTextById(ID_INDICATOR_PIXEL),
             QString::fromStdString(CStatusText::Pixel(pOther, f.Doc()->GetCompressed(), pt)));

    // Its error in the Error Map, and back to the reconstruction's.
    QVERIFY(f.Run(ID_VIEW_ERROR_OF_OTHER));
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_ERROR_MAP));
    QVERIFY(f.IsChecked(ID_VIEW_ERROR_OF_OTHER));
    QVERIFY(MapIsOf(f, pOther));
    QVERIFY(f.Run(ID_VIEW_ERROR_OF_OTHER));
    QVERIFY(MapIsOf(f, f.Doc()->GetCompressed()));

    // Found once: choosing it again searches nothing.
    QVERIFY(f.Run(ID_VIEW_AGAINST_ORIGINAL));
    QVERIFY(f.Run(ID_VIEW_AGAINST_JPEG));
    QCOMPARE(peers.Find(EPeerFormat::jpeg), pJpeg);

    // A new compression makes the file stale: the original is back on the left.
    QVERIFY(f.Run(ID_VIEW_ORIGINAL));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.Router().UpdateAll();
    QVERIFY(f.IsChecked(ID_VIEW_AGAINST_ORIGINAL));
    QVERIFY(f.View()->GetPeerCommands().Peers().Find(EPeerFormat::jpeg) == nullptr);
  }

  void cancelLeavesTheComparisonAsItWas() {
    AppFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.Frame()));
    QVERIFY(f.OpenThroughView(TestDataPath("kodim03.bmp")));
    QVERIFY(f.Run(ID_FILE_COMPRESS));
    f.messages.clear();
    const int nDelay = CBackgroundJob::SetShowDelay(0);
    bool bShown = false;
    const CBackgroundJob::ShowHook prev = CBackgroundJob::SetShowHook([&](QProgressDialog& dlg) {
      bShown = true;
      QTest::mouseClick(dlg.findChild<QPushButton*>(), Qt::LeftButton);
    });
    QVERIFY(f.Run(ID_VIEW_AGAINST_JP2));
    CBackgroundJob::SetShowHook(prev);
    CBackgroundJob::SetShowDelay(nDelay);
    QVERIFY(bShown);
    QCOMPARE(f.View()->GetShowMode(), int(COndrelView::SHOW_COMPRESSED));
    QVERIFY(f.IsChecked(ID_VIEW_AGAINST_ORIGINAL));
    QVERIFY(f.View()->GetPeerCommands().Peers().Find(EPeerFormat::jp2) == nullptr);
    QVERIFY(f.messages.empty());
  }

 private:
  TempDir m_folders;
};

QTEST_MAIN(CompareFormatsTest)
#include "CompareFormatsTest.moc"
