// tests/smoke/ShotCheck.cpp: ondrel_shotcheck SHOT.png: succeeds when the screenshot shows a
// photograph, i.e. holds many different colours (a blank or single-colour screen has a handful).
#include <QColor>
#include <QImage>
#include <QSet>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ondrel_shotcheck SHOT.png\n");
    return 2;
  }
  const QImage shot(QString::fromLocal8Bit(argv[1]));
  if (shot.isNull()) {
    std::fprintf(stderr, "cannot read the screenshot %s\n", argv[1]);
    return 1;
  }
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  }
  std::printf("screenshot %dx%d with %lld colours\n", shot.width(), shot.height(),
              static_cast<long long>(colours.size()));
  return colours.size() >= 1000 ? 0 : 1;
}
