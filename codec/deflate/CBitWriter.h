// codec/deflate/CBitWriter.h: the deflate stream's bits, LSB first, into a buffer of fixed
// capacity. Every code of every block passes through Send, so all of it stays inline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Types.h"

namespace flate {

// Writes nothing past nCapacity bytes: Overflowed() tells once anything did not fit, and the
// coder gives the stream up (the caller makes room and starts again).
class CBitWriter {
 public:
  CBitWriter(BYTE* p, std::size_t nCapacity) : m_p(p), m_nCapacity(nCapacity) {}

  void Send(std::uint32_t nValue, int nBits) {
    m_nBuffer |= static_cast<std::uint64_t>(nValue) << m_nCount;
    m_nCount += nBits;
    if (m_nCount >= 32) {
      for (int i = 0; i < 4; ++i) PutByte(static_cast<BYTE>(m_nBuffer >> (8 * i)));
      m_nBuffer >>= 32;
      m_nCount -= 32;
    }
  }
  // Pads to a whole byte with zero bits.
  void Align() {
    while (m_nCount > 0) {
      PutByte(static_cast<BYTE>(m_nBuffer));
      m_nBuffer >>= 8;
      m_nCount = m_nCount > 8 ? m_nCount - 8 : 0;
    }
    m_nBuffer = 0;
  }
  // Whole bytes, after Align.
  void PutBytes(const BYTE* p, std::size_t n) {
    if (n > m_nCapacity - std::min(m_nCapacity, m_nUsed)) {
      m_bOverflow = true;
      return;
    }
    std::memcpy(m_p + m_nUsed, p, n);
    m_nUsed += n;
  }
  void PutByte(BYTE b) {
    if (m_nUsed >= m_nCapacity) {
      m_bOverflow = true;
      return;
    }
    m_p[m_nUsed++] = b;
  }
  bool Overflowed() const { return m_bOverflow; }
  std::size_t Used() const { return m_nUsed; }

 private:
  BYTE* m_p;
  std::size_t m_nCapacity;
  std::size_t m_nUsed = 0;
  std::uint64_t m_nBuffer = 0;
  int m_nCount = 0;
  bool m_bOverflow = false;
};

}  // namespace flate
