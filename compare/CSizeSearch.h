// compare/CSizeSearch.h: the largest file not over a size, over the steps of a format's quality
// knob: the step found gives a file within the size and the next step one over it (or the step
// is the knob's last). Files grow with the knob nearly always; where they do not, the search
// still ends on a step whose next one is over the size. GUI-free; no step is encoded twice.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Types.h"

class CSizeSearch {
 public:
  // Encodes at knob step nKnob into out; false stops the search (a failure or a cancel).
  using EncodeFn = std::function<bool(int nKnob, std::vector<BYTE>& out)>;

  enum class EResult {
    found,     // GetKnob() and GetData(): the file; GetNextBytes() the next step's size
    tooSmall,  // even the knob's first step is over the size: GetSmallestBytes() says by how much
    stopped,   // the encode function returned false
  };

  // Searches nMin ... nMax (nMin <= nMax), starting at nGuess (clamped into the range), for
  // the largest step whose file has at most nBudget bytes.
  EResult Run(int nMin, int nMax, int nGuess, std::uint64_t nBudget, const EncodeFn& encode);

  int GetKnob() const { return m_nKnob; }
  const std::vector<BYTE>& GetData() const { return m_data; }
  std::vector<BYTE> TakeData() { return std::move(m_data); }
  // The size of the step after the one found (over the budget); 0 when the found step is the
  // knob's last.
  std::uint64_t GetNextBytes() const { return m_nNextBytes; }
  // After tooSmall: the size at the knob's first step.
  std::uint64_t GetSmallestBytes() const { return m_nSmallestBytes; }
  // How many files were encoded.
  int GetEncodes() const { return m_nEncodes; }

 private:
  int m_nKnob = 0;
  std::vector<BYTE> m_data;
  std::uint64_t m_nNextBytes = 0;
  std::uint64_t m_nSmallestBytes = 0;
  int m_nEncodes = 0;
};
