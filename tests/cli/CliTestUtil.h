// tests/cli/CliTestUtil.h: running the tool in-process and comparing the files it writes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CCliApp.h"
#include "image/CDib.h"
#include "platform/CFile.h"
#include "support/TestPaths.h"

struct CliRun {
  int nExit;
  std::string strOut;
  std::string strErr;
};

inline CliRun RunCli(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CCliApp app(out, err);
  int nExit = app.Run(args);
  return {nExit, out.str(), err.str()};
}

// The value of "key": in a one-line JSON object, as raw text up to the next , or }.
inline std::string JsonField(const std::string& strLine, const std::string& strKey) {
  const std::string strNeedle = "\"" + strKey + "\":";
  std::string::size_type pos = strLine.find(strNeedle);
  if (pos == std::string::npos) return "<missing>";
  pos += strNeedle.size();
  if (strLine[pos] == '"') return strLine.substr(pos, strLine.find('"', pos + 1) - pos + 1);
  return strLine.substr(pos, strLine.find_first_of(",}", pos) - pos);
}

// Splits "--a b --c d" at spaces.
inline std::vector<std::string> Words(const std::string& str) {
  std::istringstream in(str);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

inline bool ReadDib(const std::string& strPath, CDib& dib) {
  CFile file;
  return file.Open(strPath, CFile::modeRead) && dib.ReadBmp(&file);
}

// Same size and depth and the same pixels in every row; headers and row padding may differ.
inline ::testing::AssertionResult SamePixelRows(const std::string& strA, const std::string& strB) {
  CDib a;
  CDib b;
  if (!ReadDib(strA, a)) return ::testing::AssertionFailure() << "cannot read " << strA;
  if (!ReadDib(strB, b)) return ::testing::AssertionFailure() << "cannot read " << strB;
  if (a.GetImageSize() != b.GetImageSize() || a.GetBitCount() != b.GetBitCount())
    return ::testing::AssertionFailure() << "different size or depth";
  const CSize size = a.GetImageSize();
  const std::size_t nRow = static_cast<std::size_t>(size.cx) * (a.GetBitCount() / 8u);
  for (int y = 0; y < size.cy; ++y) {
    if (std::memcmp(a.GetBits() + y * a.GetStride(), b.GetBits() + y * b.GetStride(), nRow) != 0)
      return ::testing::AssertionFailure() << "row " << y << " (from the bottom) differs";
  }
  return ::testing::AssertionSuccess();
}
