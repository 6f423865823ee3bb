#pragma once
// The text of the item store's files, kept between reads. Every read still
// sees the file as it is on disk: the kept text is used only while one
// look at the file's metadata shows the same file (device and inode), the
// same size and the same nanosecond modification and change times as when
// it was read, and only when that change was already older than the file
// system's time-stamp step at the read (a second edit within the same step
// would leave the times as they were). Otherwise the file is read again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quort61::config {

enum class TextStatus {
  Ok,
  Missing,  // no regular file at the path
  Failed,   // there, but could not be read (error says why)
};

// A file's text with its items found by key, in one pass over it.
class ItemText {
 public:
  explicit ItemText(std::string text);
  ItemText(const ItemText&) = delete;
  ItemText& operator=(const ItemText&) = delete;

  const std::string& Text() const { return text_; }
  // The value of the first item line with `key` (text_file.h's AsItemLine).
  std::optional<std::string_view> Find(std::string_view key) const;

 private:
  std::string text_;
  std::unordered_map<std::string_view, std::string_view> first_;
};

struct FileText {
  TextStatus status = TextStatus::Missing;
  std::shared_ptr<const ItemText> items;  // set when Ok
  std::string error;
};

// The file's text, read from the disk only when it may have changed.
FileText ReadFileText(const std::string& path);

// Called after the tool itself replaced the file at `path`: the kept text
// is dropped, so the next read takes the file as the disk now holds it.
void FileWritten(const std::string& path);

// How many times the item store has read a file from the disk so far.
uint64_t FileTextReads();

}  // namespace quort61::config
