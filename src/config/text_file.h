#pragma once
// Whole-file reads and crash-safe whole-file writes for the item store.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quort61::config {

bool FileExists(const std::string& path);

// Reads the whole file; false (with the system's reason) when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Calls `visit(line)` for each line of `bytes` until it returns true: the
// lines split at LF, and a CR before the LF belongs to the line end, not the
// line.
template <class Visit>
void ForEachLine(std::string_view bytes, Visit&& visit) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    if (visit(bytes.substr(start, stop - start))) return;
    start = next;
  }
}

// An item line "KEY=value": the key is everything before the first "=",
// the value everything after it, untrimmed. Empty lines, "[section]"
// headers and lines without "=" are not items.
struct ItemLine {
  std::string_view key;
  std::string_view value;
};
inline std::optional<ItemLine> AsItemLine(std::string_view line) {
  if (line.empty() || line[0] == '[') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return ItemLine{line.substr(0, equals), line.substr(equals + 1)};
}

// The lines of ForEachLine as strings.
std::vector<std::string> SplitLines(const std::string& bytes);

// Joins with CR LF after every line.
std::string JoinLines(const std::vector<std::string>& lines);

// Writes through a temporary file in the same folder renamed over `path`,
// so a failed write (full disk, no permission) leaves the old file whole.
// An existing file keeps its permission bits.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace quort61::config
