// cli/CProgress.cpp: one line, rewritten with a carriage return and erase-to-end-of-line.
#include "cli/CProgress.h"

#include <cstdio>

#include "cli/CReport.h"

// Draws a one-line progress report on the given error stream and redraws it in place: every draw
// starts with a carriage return and the erase-to-end-of-line escape, so the new text replaces the
// old. The constructor records the start time from which Update measures elapsed seconds; Update
// builds the text with Line and marks the line as shown. Clear erases only when something was
// drawn, so it can be called before any other output, and on a disabled object it does nothing.
CProgress::CProgress(std::ostream& err, bool bEnabled, std::size_t nFiles,
                     std::uint64_t nTotalBytes)
    : m_err(err),
      m_bEnabled(bEnabled),
      m_nFiles(nFiles),
      m_nTotalBytes(nTotalBytes),
      m_start(std::chrono::steady_clock::now()) {}

void CProgress::Update(std::size_t nFilesDone, std::uint64_t nBytesDone) {
  if (!m_bEnabled) return;
  const double dElapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  m_err << "\r\033[K" << Line(nFilesDone, m_nFiles, nBytesDone, m_nTotalBytes, dElapsed)
        << std::flush;
  m_bShown = true;
}

void CProgress::Clear() {
  if (!m_bShown) return;
  m_err << "\r\033[K" << std::flush;
  m_bShown = false;
}

std::string CProgress::Line(std::size_t nFilesDone, std::size_t nFiles, std::uint64_t nBytesDone,
                            std::uint64_t nTotalBytes, double dElapsed) {
  std::string str = std::to_string(nFilesDone) + "/" + std::to_string(nFiles) + " files, " +
                    CReport::Bytes(static_cast<double>(nBytesDone)) + " of " +
                    CReport::Bytes(static_cast<double>(nTotalBytes));
  // Time per byte so far, applied to the bytes still to do.
  if (nBytesDone > 0 && nBytesDone < nTotalBytes) {
    // Time per byte so far times the bytes left: after 10 s with 250 of 1000 bytes done, 10 * 750
    // / 250 gives 30 s.
    const double dLeft =
        dElapsed * static_cast<double>(nTotalBytes - nBytesDone) / static_cast<double>(nBytesDone);
    // Rounded to the nearest second, so 89.6 s becomes 90 and prints as "1 min 30 s".
    const long long nLeft = static_cast<long long>(dLeft + 0.5);
    char buf[64];
    if (nLeft < 60)
      std::snprintf(buf, sizeof(buf), ", about %lld s left", nLeft);
    else
      std::snprintf(buf, sizeof(buf), ", about %lld min %02lld s left", nLeft / 60, nLeft % 60);
    str += buf;
  }
  return str;
}
