#include "config/text_file.h"

#include "platform/files.h"

#include "common/file_size_signal.h"

namespace quort61::config {

bool FileExists(const std::string& path) { return platform::IsRegularFile(path); }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  return platform::ReadWholeFile(path, bytes, error);
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes, start, stop - start);
    start = next;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  IgnoreFileSizeSignal();
  return platform::ReplaceFileContents(path, bytes, {}, error);
}

}  // namespace quort61::config
