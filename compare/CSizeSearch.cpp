// compare/CSizeSearch.cpp: a walk from the guess with growing strides until the size is
// bracketed, then bisection. The bracket's invariant (a step within the budget just below a
// step over it) is what the result promises, whether or not sizes grow everywhere.
#include "compare/CSizeSearch.h"

#include <algorithm>

CSizeSearch::EResult CSizeSearch::Run(int nMin, int nMax, int nGuess, std::uint64_t nBudget,
                                      const EncodeFn& encode) {
  m_nKnob = 0;
  m_data.clear();
  m_nNextBytes = 0;
  m_nSmallestBytes = 0;
  m_nEncodes = 0;

  // The largest step known within the budget (nMin - 1: none yet) and the smallest step above
  // it known over the budget (nMax + 1: none yet), with that step's size.
  int nFits = nMin - 1;
  int nOver = nMax + 1;
  std::uint64_t nOverBytes = 0;
  std::vector<BYTE> file;
  auto probe = [&](int nKnob) {
    ++m_nEncodes;
    file.clear();
    if (!encode(nKnob, file)) return false;
    if (file.size() <= nBudget) {
      nFits = nKnob;
      m_data.swap(file);
    } else {
      nOver = nKnob;
      nOverBytes = file.size();
    }
    return true;
  };

  if (!probe(std::clamp(nGuess, nMin, nMax))) return EResult::stopped;
  // A stride of a sixteenth of the range, doubled at each step away from the guess.
  int nStride = std::max(1, (nMax - nMin) / 16);
  while (nOver - nFits > 1) {
    int nNext;
    if (nFits < nMin)
      nNext = std::max(nMin, nOver - nStride);
    else if (nOver > nMax)
      nNext = std::min(nMax, nFits + nStride);
    else
      nNext = nFits + (nOver - nFits) / 2;
    nStride *= 2;
    // A step over the budget above a step within it moves nOver down; one within it moves nFits
    // up: either way the bracket narrows and no step is tried twice.
    if (!probe(nNext)) return EResult::stopped;
  }
  if (nFits < nMin) {
    m_nSmallestBytes = nOverBytes;
    return EResult::tooSmall;
  }
  m_nKnob = nFits;
  m_nNextBytes = nOver <= nMax ? nOverBytes : 0;
  return EResult::found;
}
