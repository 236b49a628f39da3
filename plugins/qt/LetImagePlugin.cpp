// plugins/qt/LetImagePlugin.cpp: which devices the plug-in takes, and its handler for them.
#include "LetImagePlugin.h"

#include "LetImageHandler.h"

QImageIOPlugin::Capabilities LetImagePlugin::capabilities(QIODevice* device,
                                                          const QByteArray& format) const {
  // With "let" named, read and write are claimed without looking at the device; any other named
  // format gets nothing.
  if (format == "let") return CanRead | CanWrite;
  if (!format.isEmpty()) return {};
  Capabilities capabilities;
  // With no format named, reading is claimed only when the device's first bytes pass the .let
  // check; writing only needs a writable device.
  if (device && device->isReadable() && LetImageHandler::canRead(device)) capabilities |= CanRead;
  if (device && device->isWritable()) capabilities |= CanWrite;
  return capabilities;
}

QImageIOHandler* LetImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* pHandler = new LetImageHandler;
  pHandler->setDevice(device);
  // An empty format becomes "let", so the handler always reports this format.
  pHandler->setFormat(format.isEmpty() ? QByteArray("let") : format);
  return pHandler;
}
