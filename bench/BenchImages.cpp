// bench/BenchImages.cpp: reading the benchmark images once.
#include "BenchImages.h"

#include <cstdio>

#include "platform/CFile.h"

// Starts from the default options, then fits them to the image with SetImage.
CWavImg DefaultSettings(const CDib& dib) {
  CWavImg w;
  w.SetDefaultOptions();
  w.SetImage(dib);
  // Greyscale has no chroma to subsample; the program compresses it at h1v1.
  if (w.m_nColorMode == CM_GRAY) w.m_nSampleMode = SM_H1V1;
  return w;
}

namespace {

// Returns null, after a note on stderr, when the file cannot be opened, is not a readable BMP, or
// has no colour mode the codec accepts.
std::unique_ptr<BenchImage> Load(const std::string& strName, const std::string& strPath) {
  auto pImage = std::make_unique<BenchImage>();
  pImage->strName = strName;
  pImage->strPath = strPath;
  pImage->pDib = std::make_unique<CDib>();
  CFile file;
  if (!file.Open(strPath, CFile::modeRead) || !pImage->pDib->ReadBmp(&file) ||
      pImage->pDib->GetColorMode() == CM_NONE) {
    std::fprintf(stderr, "note: %s not found or not compressible, skipped\n", strPath.c_str());
    return nullptr;
  }
  pImage->settings = DefaultSettings(*pImage->pDib);
  const CSize size = pImage->pDib->GetImageSize();
  // Computed in double so the width times height product cannot overflow; for example, 768 x 512
  // gives 0.393216.
  pImage->dMegapixels = static_cast<double>(size.cx) * size.cy / 1e6;
  return pImage;
}

}  // namespace

const std::vector<std::unique_ptr<BenchImage>>& BenchImages() {
  // The list is built on the first call only, and later calls return the same vector. Images that
  // failed to load are left out, so its length and indices depend on which files exist.
  static const std::vector<std::unique_ptr<BenchImage>> images = [] {
    std::vector<std::unique_ptr<BenchImage>> v;
    const std::string strTest = ONDREL_BENCH_TESTDATA;
    const std::string strData = ONDREL_BENCH_DATA;
    // The files are named by the directories the build passes in, and are tried in this order.
    const std::pair<const char*, std::string> files[] = {
        {"kodim01", strTest + "/kodim01.bmp"},
        {"kodim02_gray", strTest + "/kodim02_gray.bmp"},
        {"kleiber", strData + "/kleiber.bmp"},
        {"kleiber_gray", strData + "/kleiber_gray.bmp"},
    };
    for (const auto& [pName, strPath] : files) {
      if (auto p = Load(pName, strPath)) v.push_back(std::move(p));
    }
    return v;
  }();
  return images;
}
