// fuzz/ReplayMain.cpp: runs a fuzz target over saved inputs without libFuzzer, so that every
// input that once crashed stays a test of the normal build. Arguments: files or folders; fails
// when they hold no input at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize);

namespace {

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int nFailures = 0;
  int nRun = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        nFailures += RunFile(entry.path());
        ++nRun;
      }
    } else {
      nFailures += RunFile(path);
      ++nRun;
    }
  }
  std::printf("replayed %d inputs\n", nRun);
  // A replay of nothing guards nothing: a folder emptied or moved by mistake fails the test.
  if (nRun == 0) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  return nFailures == 0 ? 0 : 1;
}
