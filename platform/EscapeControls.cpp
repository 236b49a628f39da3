// platform/EscapeControls.cpp: a UTF-8 walk that copies what is safe and escapes the rest.
#include "platform/EscapeControls.h"

#include <cstdint>
#include <cstdio>

namespace {

// Characters that change how the text around them is laid out or read.
bool IsLayoutControl(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence at p (n bytes left) and its character; 0 when invalid.
int DecodeUtf8(const unsigned char* p, std::size_t n, std::uint32_t* pChar) {
  const unsigned char b = p[0];
  int nLength;
  std::uint32_t c;
  if (b < 0x80) {
    *pChar = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    nLength = 2, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    nLength = 3, c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    nLength = 4, c = b & 0x07;
  } else {
    return 0;
  }
  if (n < static_cast<std::size_t>(nLength)) return 0;
  for (int i = 1; i < nLength; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if ((nLength == 3 && c < 0x800) || (nLength == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  *pChar = c;
  return nLength;
}

}  // namespace

std::string EscapeControls(const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
  const std::size_t nSize = strText.size();
  char buf[16];
  for (std::size_t i = 0; i < nSize;) {
    std::uint32_t c = 0;
    const int nLength = DecodeUtf8(p + i, nSize - i, &c);
    if (nLength == 0) {
      std::snprintf(buf, sizeof(buf), "\\x%02X", p[i]);
      strOut += buf;
      ++i;
      continue;
    }
    if (c == '\n') {
      strOut += "\\n";
    } else if (c == '\r') {
      strOut += "\\r";
    } else if (c == '\t') {
      strOut += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof(buf), "\\x%02X", static_cast<unsigned>(c));
      strOut += buf;
    } else if (IsLayoutControl(c)) {
      std::snprintf(buf, sizeof(buf), "\\u{%04X}", static_cast<unsigned>(c));
      strOut += buf;
    } else {
      strOut.append(strText, i, static_cast<std::size_t>(nLength));
    }
    i += static_cast<std::size_t>(nLength);
  }
  return strOut;
}
