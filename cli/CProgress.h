// cli/CProgress.h: the progress line of a batch on a terminal: files done, bytes done and an
// estimate of the time left, redrawn in place on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

class CProgress {
 public:
  // bEnabled false makes every call do nothing (output not on a terminal, or a single file).
  CProgress(std::ostream& err, bool bEnabled, std::size_t nFiles, std::uint64_t nTotalBytes);

  // Redraws the line. The caller serialises calls with its other output.
  void Update(std::size_t nFilesDone, std::uint64_t nBytesDone);
  // Erases the line, so the next text starts on a clean line.
  void Clear();

  // The text of the line; the estimate appears once some bytes are done.
  static std::string Line(std::size_t nFilesDone, std::size_t nFiles, std::uint64_t nBytesDone,
                          std::uint64_t nTotalBytes, double dElapsed);

 private:
  std::ostream& m_err;
  bool m_bEnabled;
  bool m_bShown = false;
  std::size_t m_nFiles;
  std::uint64_t m_nTotalBytes;
  std::chrono::steady_clock::time_point m_start;
};
