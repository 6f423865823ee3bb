/*
 * Thin wrappers over the platform's file calls plus line splitting and joining for the item store;
 * every write also drops the cached text.
 */
#include "config/text_file.h"

#include "config/text_cache.h"

#include "platform/files.h"

#include "common/file_size_signal.h"

namespace quort61::config {

bool FileExists(const std::string& path) { return platform::IsRegularFile(path); }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  return platform::ReadWholeFile(path, bytes, error);
}

// Line ends are not kept, so a round trip through JoinLines normalizes them: "a\nb" gives
// "a\r\nb\r\n".
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  ForEachLine(bytes, [&](std::string_view line) {
    lines.emplace_back(line);
    return false;
  });
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  size_t size = 0;
  // Reserves the total length plus two bytes per line for CR LF; an empty vector gives "".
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
  const bool written = platform::ReplaceFileContents(path, bytes, {}, error);
  // Even a failed write may have replaced the file before it failed.
  FileWritten(path);
  return written;
}

}  // namespace quort61::config
