// compare/CPeerCodec.h: the formats people know, as peers of a .let file of the same size: an
// image encoded at one step of the format's quality knob, and its file decoded again into an
// image of the original's size and colour mode. Each format goes through its own reference
// library (libjpeg-turbo, libwebp, OpenJPEG). GUI-free; every call may run on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "image/CDib.h"
#include "platform/Types.h"

enum class EPeerFormat { jpeg, webp, jp2 };

class CPeerCodec {
 public:
  virtual ~CPeerCodec() = default;

  // The codec of a format.
  static std::unique_ptr<CPeerCodec> Make(EPeerFormat nFormat);
  // Every format, in the order the program offers them.
  static const std::vector<EPeerFormat>& GetFormats();
  // "jpeg", "webp", "jp2" (what the command line takes) back to the format; FALSE for others.
  static BOOL FromKey(const std::string& strKey, EPeerFormat* pFormat);

  virtual EPeerFormat GetFormat() const = 0;
  // "JPEG", "WebP", "JPEG 2000".
  virtual const char* GetName() const = 0;
  // "jpeg", "webp", "jp2".
  virtual const char* GetKey() const = 0;
  // ".jpg", ".webp", ".jp2".
  virtual const char* GetExtension() const = 0;
  // What one step of the knob is, for reports: "quality", "quality", "milli-bits per pixel".
  virtual const char* GetKnobName() const = 0;

  // The knob's steps: files grow (nearly always) with the step.
  virtual int GetMinKnob() const = 0;
  virtual int GetMaxKnob() const = 0;
  // Where a search for a file of nBytes of this image starts.
  virtual int GuessKnob(const CDib& image, double fBytes) const = 0;

  // Encodes image (24-bit colour or 8-bit grey with the grey ramp) at knob step nKnob into out,
  // a whole file of the format. The same image and step give the same bytes on every run.
  // FALSE, with *pstrError (when given) saying why, for another kind of image or a failure of
  // the library.
  [[nodiscard]] virtual BOOL Encode(const CDib& image, int nKnob, std::vector<BYTE>& out,
                                    std::string* pstrError = nullptr) const = 0;
  // Decodes nSize bytes at pData, a file Encode wrote for an image like `like`, into out: an
  // image of like's size and colour mode (a grey original gets grey pixels back even from a
  // format that stores colour). FALSE for a file that does not decode to that size.
  [[nodiscard]] virtual BOOL Decode(const BYTE* pData, std::size_t nSize, const CDib& like,
                                    CDib& out) const = 0;

  // The pixel rows every peer reads and writes.
  // Row y from the top of a 24-bit or grey image as R, G, B bytes (3 x width) or grey bytes
  // (width), into pOut.
  static void ReadRgbRow(const CDib& image, int y, BYTE* pOut);
  static void ReadGreyRow(const CDib& image, int y, BYTE* pOut);
  // Row y from the top of out (24-bit or grey) from R, G, B bytes: grey images take the luma of
  // the three, 0.299 R + 0.587 G + 0.114 B rounded.
  static void WriteRgbRow(CDib& out, int y, const BYTE* pRgb);
  // TRUE for the images the peers take: 24-bit colour, or grey with the grey ramp.
  static bool IsEncodable(const CDib& image);
};
