// plugins/qt/LetImagePlugin.h: the Qt image-format plug-in of .let images, so that Qt programs
// read and write them through QImageReader and QImageWriter; built for Qt 6 and for Qt 5 from
// this one source.
#pragma once

#include <QImageIOPlugin>

class LetImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "ondrel.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device,
                          const QByteArray& format = QByteArray()) const override;
};
