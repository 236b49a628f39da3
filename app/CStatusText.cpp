// app/CStatusText.cpp: number formats.
#include "app/CStatusText.h"

#include <cmath>
#include <cstdio>

#include "app/OndrelDoc.h"
#include "image/CDib.h"
#include "image/CErrorMap.h"

namespace {

// printf-style formatting into a 128-byte buffer; snprintf truncates longer output, so one Format
// result holds at most 127 characters.
template <typename... Args>
std::string Format(const char* pFormat, Args... args) {
  char sz[128];
  std::snprintf(sz, sizeof sz, pFormat, args...);
  return sz;
}

// Three figures: 1.23, 12.3, 123.
std::string ThreeFigures(double f, const char* pUnit) {
  // The thresholds switch precision where rounding would add a fourth figure: 9.996 at %.2f would
  // read 10.00, so it prints as 10.0 instead.
  const char* pFormat = f < 9.995 ? "%.2f %s" : f < 99.95 ? "%.1f %s" : "%.0f %s";
  return Format(pFormat, f, pUnit);
}

long long Pixels(const CDib& dib) {
  const CSize size = dib.GetImageSize();
  return static_cast<long long>(size.cx) * size.cy;
}

}  // namespace

// Binary units: 1536 bytes give 1536 / 1024 = 1.5, shown as 1.50 KB; below 1024 the count is in
// whole bytes.
std::string CStatusText::Bytes(double fBytes) {
  if (fBytes < 1024.0) return Format("%.0f bytes", fBytes);
  if (fBytes < 1024.0 * 1024.0) return ThreeFigures(fBytes / 1024.0, "KB");
  if (fBytes < 1024.0 * 1024.0 * 1024.0) return ThreeFigures(fBytes / (1024.0 * 1024.0), "MB");
  return ThreeFigures(fBytes / (1024.0 * 1024.0 * 1024.0), "GB");
}

// 12000 bytes over 256 x 256 = 65536 pixels give 96000 / 65536, shown as 1.46 bpp; below one bit,
// three decimals are kept. Empty when there are no pixels.
std::string CStatusText::BitsPerPixel(double fBytes, long long nPixels) {
  if (nPixels <= 0) return std::string();
  const double f = 8.0 * fBytes / static_cast<double>(nPixels);
  return Format(f < 1.0 ? "%.3f bpp" : "%.2f bpp", f);
}

std::string CStatusText::Ratio(double fBitmapBytes, double fFileBytes) {
  // The negated test also rejects NaN, so the pane stays empty rather than dividing by zero.
  if (!(fFileBytes > 0.0)) return std::string();
  const double f = fBitmapBytes / fFileBytes;
  // Below 9.95 one decimal is shown, as in 4.2:1; from there whole numbers, so 9.97 shows as 10:1,
  // not 10.0:1.
  return Format(f < 9.95 ? "%.1f:1" : "%.0f:1", f);
}

std::string CStatusText::Psnr(double fPsnr) {
  // -1.0 is the PSNR convention for a reconstruction equal to its image.
  return fPsnr == -1.0 ? std::string("identical") : Format("%.2f dB", fPsnr);
}

std::string CStatusText::PreviewPsnr(double fPsnr) {
  return fPsnr != -1.0 ? Format("PSNR : %.3f", fPsnr) : std::string("PSNR : NONE");
}

std::string CStatusText::PreviewRatio(double fRatio, DWORD nBytes) {
  // An infinite or NaN ratio is shown as 0.
  if (!std::isfinite(fRatio)) fRatio = 0.0;
  // fRatio is the stream's share of nBytes: 0.125 of 49152 bytes prints 12.50% ( 6144 : 49152
  // bytes ), with the middle count rounded half up.
  return Format("Compression Ratio: %.2f%% ( %d : %d bytes )", fRatio * 100,
                static_cast<int>(nBytes * fRatio + 0.5), static_cast<int>(nBytes));
}

// Width, height and the two sizes are empty until an original is loaded; the compressed size and
// the ratio also need a compression.
std::string CStatusText::Width(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  return p ? Format("%d", p->GetImageSize().cx) : std::string();
}

std::string CStatusText::Height(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  return p ? Format("%d", p->GetImageSize().cy) : std::string();
}

std::string CStatusText::OrigSize(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  return p ? Format("%u", static_cast<unsigned>(p->GetBmpSize())) : std::string();
}

std::string CStatusText::CompSize(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  return doc.GetOriginal() && pComp ? Format("%u", static_cast<unsigned>(pComp->GetFileSize()))
                                    : std::string();
}

std::string CStatusText::FileRatio(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  return doc.GetOriginal() && pComp ? Format("%.5f", pComp->GetFileRatio()) : std::string();
}

std::string CStatusText::OrigSizeTip(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  return p ? Bytes(p->GetBmpSize()) + " as a bitmap file" : std::string();
}

std::string CStatusText::CompSizeTip(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  const CDib* p = doc.GetOriginal();
  if (!p || !pComp) return std::string();
  return Bytes(pComp->GetFileSize()) + " as a .let file, " +
         BitsPerPixel(pComp->GetFileSize(), Pixels(*p));
}

std::string CStatusText::FileRatioTip(const COndrelDoc& doc) {
  const CWvtComp* pComp = doc.GetWvtComp();
  if (!doc.GetOriginal() || !pComp || !(pComp->GetFileRatio() > 0.0)) return std::string();
  // Ratio(1.0, r) gives 1 / r, so a file ratio of 0.05 shows as 20:1.
  return Ratio(1.0, pComp->GetFileRatio()) + ": the .let file against the bitmap file";
}

std::string CStatusText::Summary(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  if (!p) return std::string();
  const CSize size = p->GetImageSize();
  // Starts with the size and the bitmap bytes; the file's size, bpp and ratio follow only with a
  // compression, and PSNR and SSIM only when the document has them.
  std::string str = Format("%d x %d, ", size.cx, size.cy) + Bytes(p->GetBmpSize());
  const CWvtComp* pComp = doc.GetWvtComp();
  if (pComp) {
    const double fFile = pComp->GetFileSize();
    str += " -> " + Bytes(fFile) + ", " + BitsPerPixel(fFile, Pixels(*p)) + ", " +
           Ratio(p->GetBmpSize(), fFile);
    if (doc.HasPsnr()) str += ", " + Psnr(doc.GetPsnr()) + Format(", SSIM %.4f", doc.GetSsim());
  }
  return str;
}

std::string CStatusText::SummaryTip(const COndrelDoc& doc) {
  const CDib* p = doc.GetOriginal();
  if (!p) return std::string();
  std::string str = Format("Bitmap file: %u bytes", static_cast<unsigned>(p->GetBmpSize()));
  if (const CWvtComp* pComp = doc.GetWvtComp()) {
    str += Format("\n.let file: %u bytes (ratio %.5f)", static_cast<unsigned>(pComp->GetFileSize()),
                  pComp->GetFileRatio());
    if (doc.HasPsnr()) str += Format("\nPSNR: %.3f\nSSIM: %.6f", doc.GetPsnr(), doc.GetSsim());
  }
  return str;
}

std::string CStatusText::Zoom(double fZoom) {
  const double fPercent = fZoom * 100.0;
  // Below 10 % one decimal is kept, so a zoom of 0.05 shows 5.0 % and 1.5 shows 150 %.
  return fPercent >= 10.0 ? Format("%.0f %%", fPercent) : Format("%.1f %%", fPercent);
}

std::string CStatusText::Pixel(const CDib* pFirst, const CDib* pSecond, CPoint pt) {
  // Empty without a first image, at a negative point, or where GetPixel fails for the first image.
  if (pFirst == nullptr || pt.x < 0 || pt.y < 0) return std::string();
  std::uint32_t first = 0, second = 0;
  if (!CErrorMap::GetPixel(*pFirst, pt.x, pt.y, &first)) return std::string();
  const bool bGrey = pFirst->GetColorMode() == CM_GRAY;
  // Grey images show one level, colour images red, green and blue.
  auto values = [bGrey](std::uint32_t rgb) {
    // Pixels arrive packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; a grey
    // image's level is read from the red byte.
    const int r = static_cast<int>(rgb >> 16) & 0xFF, g = static_cast<int>(rgb >> 8) & 0xFF,
              b = static_cast<int>(rgb) & 0xFF;
    return bGrey ? Format("%d", r) : Format("%d %d %d", r, g, b);
  };
  std::string str = Format("%d, %d: ", pt.x, pt.y) + values(first);
  // The second image is optional: without it, or where it has no pixel at pt, only the first
  // image's values show.
  if (pSecond != nullptr && CErrorMap::GetPixel(*pSecond, pt.x, pt.y, &second)) {
    // Differences are second minus first and always signed, so 100 against 97 shows (-3).
    auto diff = [&](int nShift) {
      return static_cast<int>((second >> nShift) & 0xFF) -
             static_cast<int>((first >> nShift) & 0xFF);
    };
    str +=
        " / " + values(second) +
        (bGrey ? Format(" (%+d)", diff(16)) : Format(" (%+d %+d %+d)", diff(16), diff(8), diff(0)));
  }
  return str;
}

std::string CStatusText::Title(const COndrelDoc& doc, int nShowMode) {
  // Mode 0 shows the original and every other mode the reconstruction; without that image, only
  // the program name is shown.
  const CDib* pShown = nShowMode == 0 ? doc.GetOriginal() : doc.GetCompressed();
  std::string str = "Ondrel -- Wavelet Image Compressor";
  if (pShown == nullptr) return str;
  // The pieces are joined as they stand.
  static const char* const kModes[] = {" ( ", " ( Compressed ", " ( Compare ", " ( Error Map "};
  // A mode outside 0 to 3 takes the Error Map's piece.
  str += kModes[nShowMode >= 0 && nShowMode <= 3 ? nShowMode : 3];
  return str + doc.m_strFileName + doc.GetFileExtension() + " )";
}
