#pragma once
// Whole-file reads and crash-safe whole-file writes for the item store.
#include <string>
#include <vector>

namespace quort61::config {

bool FileExists(const std::string& path);

// Reads the whole file; false (with the system's reason) when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Splits at LF; a CR before the LF belongs to the line end, not the line.
std::vector<std::string> SplitLines(const std::string& bytes);

// Joins with CR LF after every line.
std::string JoinLines(const std::vector<std::string>& lines);

// Writes through a temporary file in the same folder renamed over `path`,
// so a failed write (full disk, no permission) leaves the old file whole.
// An existing file keeps its permission bits.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace quort61::config
