// app/CStatusText.h: every number the program shows about an image and its compression, in the
// form the design's status panes and options dialog give it and in the form people read (sizes
// in KB and MB, bits per pixel, a ratio N:1, PSNR in dB), made once here for the view, the
// status bar, the options dialog and the batch window. GUI-free: plain strings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Geometry.h"
#include "platform/Types.h"

class CDib;
class COndrelDoc;

class CStatusText {
 public:
  // --- numbers people read -------------------------------------------------------------------
  // A size in bytes: "812 bytes", "12.3 KB", "467 KB", "58.5 MB" (1 KB = 1024 bytes, three
  // figures).
  static std::string Bytes(double fBytes);
  // Bits per pixel of fBytes over nPixels: "0.184 bpp", "2.41 bpp"; "" without pixels.
  static std::string BitsPerPixel(double fBytes, long long nPixels);
  // How many times smaller: fBitmapBytes / fFileBytes as "131:1" ("" for an empty file).
  static std::string Ratio(double fBitmapBytes, double fFileBytes);
  // "34.52 dB"; "identical" for GetPsnr's -1.0.
  static std::string Psnr(double fPsnr);

  // --- the options dialog's Preview texts ------------------------------------------------------
  // "PSNR : 31.234", or "PSNR : NONE" when the reconstruction equals the sample (-1.0).
  static std::string PreviewPsnr(double fPsnr);
  // "Compression Ratio: 5.12% ( 2516 : 49152 bytes )": the stream's share of the sample's pixel
  // array of nBytes bytes (a ratio that is not a number counts as 0).
  static std::string PreviewRatio(double fRatio, DWORD nBytes);

  // --- the status panes --------------------------------------------------------------------------
  // The design's value panes: "%d", "%u" and "%.5f" as the design sets them; "" without an image
  // (the compressed size and the ratio also without a compressor).
  static std::string Width(const COndrelDoc& doc);
  static std::string Height(const COndrelDoc& doc);
  static std::string OrigSize(const COndrelDoc& doc);
  static std::string CompSize(const COndrelDoc& doc);
  static std::string FileRatio(const COndrelDoc& doc);
  // The other form of each, for its tooltip: "58.5 MB as a bitmap file", "131:1 (.let file
  // against the bitmap file)".
  static std::string OrigSizeTip(const COndrelDoc& doc);
  static std::string CompSizeTip(const COndrelDoc& doc);
  static std::string FileRatioTip(const COndrelDoc& doc);
  // The pane of numbers people read: "6028 x 3391, 58.5 MB -> 467 KB, 0.184 bpp, 131:1,
  // 34.52 dB"; the image alone before a compression; "" without an image. Its tooltip gives the
  // exact byte counts.
  static std::string Summary(const COndrelDoc& doc);
  static std::string SummaryTip(const COndrelDoc& doc);

  // The main window's title for the view's show mode (0 original, 1 compressed, 2 compare,
  // 3 error map): "Ondrel -- Wavelet Image Compressor", with " ( name.ext )" (the mode's word
  // before the name for the other modes) once the shown image exists.
  static std::string Title(const COndrelDoc& doc, int nShowMode);

  // The zoom pane: "100 %", "3.1 %".
  static std::string Zoom(double fZoom);
  // The pointer readout at image pixel pt: "12, 34: 200 180 90" (one value for grey images)
  // for one image, "12, 34: 200 180 90 / 198 181 88 (2 -1 2)" with a second image and the
  // difference of its values from the first; "" outside the first image.
  static std::string Pixel(const CDib* pFirst, const CDib* pSecond, CPoint pt);
};
