// codec/format/Hilbert.cpp: the Hilbert walk over a block, recorded once as a permutation so that
// the quantizer reorders blocks by table look-up.
#include "codec/format/Hilbert.h"

#include <mutex>

namespace {

enum { DIR_UP = 0, DIR_LEFT = 1, DIR_DOWN = 2, DIR_RIGHT = 3 };

class CWalk {
 public:
  CWalk(int nSide, std::vector<int>& scan) : m_nSide(nSide), m_scan(scan) {}

  void Start() { m_scan.push_back(m_nPos); }

  // Every level visits its 4^level positions; the kinds are the four orientations of the curve.
  // Level 1 is the three moves of its kind; a higher level is H(a), move, H(b), move, H(b),
  // move, H(c), with the same three moves joining the four quarter curves.
  void Hilbert(int nLevel, int nKind) {
    static const int kMoves[4][3] = {{DIR_DOWN, DIR_RIGHT, DIR_UP},
                                     {DIR_RIGHT, DIR_DOWN, DIR_LEFT},
                                     {DIR_UP, DIR_LEFT, DIR_DOWN},
                                     {DIR_LEFT, DIR_UP, DIR_RIGHT}};
    static const int kQuarters[4][3] = {{1, 0, 3}, {0, 1, 2}, {3, 2, 1}, {2, 3, 0}};
    if (nLevel == 1) {
      for (int nDir : kMoves[nKind]) Move(nDir);
      return;
    }
    Hilbert(nLevel - 1, kQuarters[nKind][0]);
    Move(kMoves[nKind][0]);
    Hilbert(nLevel - 1, kQuarters[nKind][1]);
    Move(kMoves[nKind][1]);
    Hilbert(nLevel - 1, kQuarters[nKind][1]);
    Move(kMoves[nKind][2]);
    Hilbert(nLevel - 1, kQuarters[nKind][2]);
  }

 private:
  void Move(int nDir) {
    switch (nDir) {
      case DIR_UP:
        m_nPos -= m_nSide;
        break;
      case DIR_LEFT:
        m_nPos -= 1;
        break;
      case DIR_DOWN:
        m_nPos += m_nSide;
        break;
      default:
        m_nPos += 1;
        break;
    }
    m_scan.push_back(m_nPos);
  }

  int m_nSide;
  int m_nPos = 0;
  std::vector<int>& m_scan;
};

}  // namespace

std::vector<int> HilbertScan(int nLog2) {
  if (nLog2 < 0 || nLog2 > 12) return {};
  // Every compression, decoding and search asks for the same few walks, some many times: the
  // usual sizes are walked once and copied from then on (the two largest, 16 and 64 MB, are
  // walked each time rather than held for the life of the program).
  constexpr int KEPT_LOG2 = 10;
  static std::mutex mutex;
  static std::vector<int> kept[KEPT_LOG2 + 1];
  std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
  if (nLog2 <= KEPT_LOG2) {
    lock.lock();
    if (!kept[nLog2].empty()) return kept[nLog2];
  }
  const int nSide = 1 << nLog2;
  std::vector<int> scan;
  scan.reserve(static_cast<std::size_t>(nSide) * static_cast<std::size_t>(nSide));
  CWalk walk(nSide, scan);
  // The top-left coefficient first, then the curve of kind 1 over the whole block; a block of
  // one sample has nothing more to walk.
  walk.Start();
  if (nLog2 > 0) walk.Hilbert(nLog2, 1);
  if (nLog2 <= KEPT_LOG2) kept[nLog2] = scan;
  return scan;
}
