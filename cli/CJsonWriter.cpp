// cli/CJsonWriter.cpp: JSON text with the escapes the standard requires.
#include "cli/CJsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

// Separate runs before the brace, so the comma belongs to the enclosing container; the new entry
// then starts this object's own items with no comma.
CJsonWriter& CJsonWriter::BeginObject() {
  Separate();
  m_strText += '{';
  m_bFirst.push_back(true);
  return *this;
}

// Calls no Separate, since a closing brace never takes a comma; popping returns comma tracking to
// the enclosing container.
CJsonWriter& CJsonWriter::EndObject() {
  m_strText += '}';
  m_bFirst.pop_back();
  return *this;
}

CJsonWriter& CJsonWriter::BeginArray() {
  Separate();
  m_strText += '[';
  m_bFirst.push_back(true);
  return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
  m_strText += ']';
  m_bFirst.pop_back();
  return *this;
}

// The flag makes the following value skip Separate, so no comma lands between a key and its value.
CJsonWriter& CJsonWriter::Key(const std::string& strKey) {
  Separate();
  m_strText += Quote(strKey);
  m_strText += ':';
  m_bAfterKey = true;
  return *this;
}

CJsonWriter& CJsonWriter::String(const std::string& str) {
  Separate();
  m_strText += Quote(str);
  return *this;
}

CJsonWriter& CJsonWriter::Int(long long n) {
  Separate();
  m_strText += std::to_string(n);
  return *this;
}

// JSON has no NaN or infinity, so these become null; Number(3.14159, 2) writes 3.14.
CJsonWriter& CJsonWriter::Number(double d, int nDecimals) {
  if (!std::isfinite(d)) return Null();
  Separate();
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.*f", nDecimals, d);
  m_strText += buf;
  return *this;
}

CJsonWriter& CJsonWriter::Float(float f) {
  if (!std::isfinite(f)) return Null();
  Separate();
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), f);
  m_strText.append(buf, ec == std::errc() ? p : buf);
  return *this;
}

CJsonWriter& CJsonWriter::Null() {
  Separate();
  m_strText += "null";
  return *this;
}

CJsonWriter& CJsonWriter::Bool(bool b) {
  Separate();
  m_strText += b ? "true" : "false";
  return *this;
}

std::string CJsonWriter::Quote(const std::string& str) {
  std::string strOut = "\"";
  for (unsigned char c : str) {
    switch (c) {
      case '"':
        strOut += "\\\"";
        break;
      case '\\':
        strOut += "\\\\";
        break;
      case '\n':
        strOut += "\\n";
        break;
      case '\r':
        strOut += "\\r";
        break;
      case '\t':
        strOut += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", c);
          strOut += buf;
        } else {
          // Bytes from 0x80 up are copied unchanged, so UTF-8 text passes through as is.
          strOut += static_cast<char>(c);
        }
    }
  }
  return strOut + "\"";
}

// In [1,2], BeginArray pushes true, Int(1) writes no comma and clears it, and Int(2) writes one.
void CJsonWriter::Separate() {
  // A value right after its key needs no comma; any other item after the first one does.
  if (m_bAfterKey) {
    m_bAfterKey = false;
    return;
  }
  // A value outside any container needs no separator.
  if (m_bFirst.empty()) return;
  if (!m_bFirst.back()) m_strText += ',';
  m_bFirst.back() = false;
}
