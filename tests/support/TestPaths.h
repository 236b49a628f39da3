// tests/support/TestPaths.h: where the shared photographs, codec vectors and small test files are,
// a temporary folder that removes itself, and whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The directory macros come from outside this header; each helper only joins the name on with a
// slash, so a name may itself hold subfolders, such as "a/b.png".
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
  // mkdtemp overwrites the six X's in place with a unique suffix before it creates the folder, so
  // the template must be a writable string.
  TempDir() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "ondrel-test-XXXXXX").string();
    m_path = ::mkdtemp(strTemplate.data());
  }
  // The error_code overload keeps remove_all from throwing in a destructor; a folder that cannot
  // be removed stays behind without notice.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // Each copy's destructor would remove the same folder, so copying is deleted.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& strName) const { return (m_path / strName).string(); }
  // Names of what the folder holds, sorted: shows leftover temporary files.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // directory_iterator lists only the top level, without . or .., in no set order, hence the
    // sort.
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& strPath, const std::string& strData) {
  // The stream is created as a temporary, so it truncates any existing file and closes at the end
  // of this statement.
  std::ofstream(strPath, std::ios::binary) << strData;
}
