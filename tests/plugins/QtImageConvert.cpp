// tests/plugins/QtImageConvert.cpp: qt_image_convert IN OUT [--scaled W H] [--quality Q]: a Qt
// program's way of reading and writing images, QImageReader and QImageWriter with whatever
// image-format plug-in takes the file (for .let files, Ondrel's, found on QT_PLUGIN_PATH; this
// program does not link Ondrel). Prints the size read.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: qt_image_convert IN OUT [--scaled W H] [--quality Q]\n");
    return 2;
  }
  QImageReader reader(args[1]);
  QImageWriter writer(args[2]);
  for (int i = 3; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--scaled") && i + 2 < args.size()) {
      reader.setScaledSize(QSize(args[i + 1].toInt(), args[i + 2].toInt()));
      i += 2;
    } else if (args[i] == QLatin1String("--quality") && i + 1 < args.size()) {
      writer.setQuality(args[++i].toInt());
    }
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "qt_image_convert: %s\n", qPrintable(reader.errorString()));
    return 1;
  }
  std::printf("%d x %d\n", image.width(), image.height());
  if (!writer.write(image)) {
    std::fprintf(stderr, "qt_image_convert: %s\n", qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}
