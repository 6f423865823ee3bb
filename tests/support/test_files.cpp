// The parts of support/temp_dir.h that are the same on every system.
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace quort61::test {

// The error_code overload keeps the destructor from throwing, so a folder that is already gone, or
// that cannot be fully removed, still leaves the test running.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The old current directory is saved before the change so the destructor can return to it; if the
// change throws, the constructor throws and no destructor runs.
CurrentDir::CurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

CurrentDir::~CurrentDir() {
  std::error_code ec;
  // The non-throwing overload lets a destructor run even when the saved directory no longer
  // exists.
  std::filesystem::current_path(previous_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, since the failed stream yields no
  // characters.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string CfgFileItem(const std::string& path, const std::string& key) {
  const std::string text = ReadFileBytes(path);
  // Only a key that follows a CR LF and is followed directly by '=' matches, so a key on the
  // file's first line gives "<missing>", and "A" does not match "AB=".
  const std::string needle = "\r\n" + key + "=";
  const auto at = text.find(needle);
  if (at == std::string::npos) return "<missing>";
  const auto from = at + needle.size();
  // The value runs up to the next CR LF; with none, find gives npos and substr takes the rest of
  // the file. Example: "\r\nTRACE_FILE=a.csv\r\n" gives "a.csv".
  return text.substr(from, text.find("\r\n", from) - from);
}

}  // namespace quort61::test
