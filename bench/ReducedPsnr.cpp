// bench/ReducedPsnr.cpp: reduced_psnr FILE.let...: for each file and each scale 1/2 .. 1/32, the
// PSNR between the library's reduced-size decode and the full decode reduced by area averaging
// (clipped at the image's edges), which is what the small picture should look like. A
// measurement for bench/reduced.sh, never a test.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ondrel/ondrel.h"

namespace {

std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, int nScale, ondrel_info& info) {
  uint8_t* p = nullptr;
  if (ondrel_decode(file.data(), file.size(), nScale, &p, &info) != ONDREL_OK) return {};
  std::vector<uint8_t> pixels(p, p + static_cast<size_t>(info.width) * info.height * info.channels);
  ondrel_free(p);
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-40s %8s %8s %8s %8s %8s\n", "file", "1/2", "1/4", "1/8", "1/16", "1/32");
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ondrel_info full{};
    const std::vector<uint8_t> pixels = Decode(file, 1, full);
    if (pixels.empty()) {
      std::fprintf(stderr, "reduced_psnr: %s does not decode\n", argv[i]);
      return 1;
    }
    std::printf("%-40s", argv[i]);
    for (int nScale = 2; nScale <= 32; nScale *= 2) {
      ondrel_info info{};
      const std::vector<uint8_t> small = Decode(file, nScale, info);
      const int c = full.channels;
      double fSum = 0.0;
      for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
          for (int k = 0; k < c; ++k) {
            double fArea = 0.0;
            int n = 0;
            for (int v = y * nScale; v < std::min(full.height, (y + 1) * nScale); ++v)
              for (int u = x * nScale; u < std::min(full.width, (x + 1) * nScale); ++u, ++n)
                fArea += pixels[(static_cast<size_t>(v) * full.width + u) * c + k];
            const double fDiff = std::floor(fArea / n + 0.5) -
                                 small[(static_cast<size_t>(y) * info.width + x) * c + k];
            fSum += fDiff * fDiff;
          }
      const double fCount = static_cast<double>(info.width) * info.height * c;
      std::printf(" %8.2f", fSum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * fCount / fSum));
    }
    std::printf("\n");
  }
  return 0;
}
