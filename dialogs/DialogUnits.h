// dialogs/DialogUnits.h: placing controls from dialog templates. Templates give positions and
// sizes in dialog units of their 8-point dialog font: one horizontal unit is a quarter of the
// font's average character width (6 pixels at 96 dpi), one vertical unit an eighth of its height
// (13 pixels), so 1.5 and 1.625 pixels. Qt works in device-independent pixels and applies the
// screen's device pixel ratio itself, so these factors hold on every screen.
#pragma once

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace dlu {

constexpr int kBaseX = 6;   // average character width of the dialog font, pixels at 96 dpi
constexpr int kBaseY = 13;  // character height of the dialog font, pixels at 96 dpi

// n * num / den rounded half away from zero, as the window system's dialog manager does.
constexpr int MulDiv(int n, int num, int den) {
  long long p = static_cast<long long>(n) * num;
  return static_cast<int>(p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den)));
}

constexpr int X(int nUnits) { return MulDiv(nUnits, kBaseX, 4); }
constexpr int Y(int nUnits) { return MulDiv(nUnits, kBaseY, 8); }

// A template rectangle (left, top, width, height in dialog units) in client pixels.
inline QRect Rect(int x, int y, int cx, int cy) { return QRect(X(x), Y(y), X(cx), Y(cy)); }

// The dialog font: 8 points of the template's face where the system has it (or one of the same
// widths), made smaller where the face found is wider than the base units, so that every text
// fits the control the template sized for it.
inline QFont DialogFont() {
  QFont font(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                         QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  // The base unit is the average width of the 52 letters, rounded, as the dialog manager
  // measures it.
  static const QString kLetters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  auto AverageWidth = [](const QFont& f) {
    return (QFontMetrics(f).horizontalAdvance(kLetters) / 26 + 1) / 2;
  };
  for (int nPixels = QFontInfo(font).pixelSize(); nPixels > 8 && AverageWidth(font) > kBaseX;) {
    font.setPixelSize(--nPixels);
  }
  return font;
}

// Names a control after its template id, records the numeric id and places it.
template <class W>
W* Place(W* pWidget, const char* pszName, int nId, int x, int y, int cx, int cy) {
  pWidget->setObjectName(QString::fromLatin1(pszName));
  pWidget->setProperty("ctrlId", nId);
  pWidget->setGeometry(Rect(x, y, cx, cy));
  return pWidget;
}

}  // namespace dlu
