// cli/CJsonWriter.h: builds one JSON value as text, for the --json reports (one object per line).
#pragma once

#include <string>
#include <vector>

class CJsonWriter {
 public:
  // Objects and arrays; inside an object each value is preceded by Key().
  CJsonWriter& BeginObject();
  CJsonWriter& EndObject();
  CJsonWriter& BeginArray();
  CJsonWriter& EndArray();
  CJsonWriter& Key(const std::string& strKey);

  CJsonWriter& String(const std::string& str);
  CJsonWriter& Int(long long n);
  // A finite number with nDecimals digits after the point; anything else is written as null.
  CJsonWriter& Number(double d, int nDecimals);
  // Shortest text that reads back as the same float.
  CJsonWriter& Float(float f);
  CJsonWriter& Null();
  CJsonWriter& Bool(bool b);

  const std::string& Text() const { return m_strText; }

  // The text as a JSON string literal, quotes included.
  static std::string Quote(const std::string& str);

 private:
  void Separate();

  std::string m_strText;
  std::vector<bool> m_bFirst;  // per open container: nothing written in it yet
  bool m_bAfterKey = false;
};
