// tests/support/TestPaths.h: where the shared photographs, codec vectors and small test files are,
// and a temporary folder that removes itself.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

inline std::string TestDataPath(const std::string& strName) {
  return std::string(ONDREL_TESTDATA_DIR) + "/" + strName;
}
inline std::string VectorPath(const std::string& strName) {
  return std::string(ONDREL_VECTORS_DIR) + "/" + strName;
}
inline std::string SmallFilePath(const std::string& strName) {
  return std::string(ONDREL_TEST_DATA_DIR) + "/" + strName;
}

class TempDir {
 public:
  TempDir() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "ondrel-test-XXXXXX").string();
    m_path = ::mkdtemp(strTemplate.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& strName) const { return (m_path / strName).string(); }

 private:
  std::filesystem::path m_path;
};
