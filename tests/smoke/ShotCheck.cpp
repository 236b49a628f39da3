// tests/smoke/ShotCheck.cpp: ondrel_shotcheck SHOT.png [MIN_COLOURS]: succeeds when the
// screenshot shows a photograph, i.e. holds many different colours (a blank or single-colour
// screen has a handful); MIN_COLOURS (1000 by default) is lower for a heat map.
#include <QColor>
#include <QImage>
#include <QSet>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ondrel_shotcheck SHOT.png [MIN_COLOURS]\n");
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
  const long long nMin = argc == 3 ? std::atoll(argv[2]) : 1000;
  return colours.size() >= nMin ? 0 : 1;
}
