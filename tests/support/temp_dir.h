#pragma once
// A fresh folder under /tmp for one test, removed afterwards. CurrentDir
// makes it the process's current directory for its lifetime.
#include <filesystem>
#include <string>

namespace quort61::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir);
  ~CurrentDir();
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Whole file as bytes / write bytes as they are.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The value of `key` in a CR LF settings or configuration file, as its
// bytes hold it (first occurrence); "<missing>" when it has none.
std::string CfgFileItem(const std::string& path, const std::string& key);

}  // namespace quort61::test
