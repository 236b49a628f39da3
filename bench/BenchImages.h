// bench/BenchImages.h: the images the benchmarks run on, read once, and the default settings
// for each, as the desktop program and ondrel-cli use them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/CWavImg.h"
#include "image/CDib.h"

struct BenchImage {
  std::string strName;  // short label used in benchmark names
  std::string strPath;
  std::unique_ptr<CDib> pDib;
  CWavImg settings;  // program defaults for this image (greyscale takes h1v1)
  double dMegapixels = 0.0;
};

// The Kodak colour and greyscale images from the shared test data and, when bench/compare.sh
// (or the user) has converted it, the large photograph in colour and grey. Missing files are
// left out with a note on stderr.
const std::vector<std::unique_ptr<BenchImage>>& BenchImages();

// The default settings the program uses for dib.
CWavImg DefaultSettings(const CDib& dib);
