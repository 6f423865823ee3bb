#pragma once
// What one look at a file's metadata tells about its contents: two equal
// stamps of a file mean it was not written in between, provided its last
// change is older than the first look by more than the file system's
// time-stamp step (see config/text_cache.h).
#include <cstdint>
#include <string>

namespace quort61::platform {

struct FileStamp {
  uint64_t device = 0;  // volume serial number on Windows
  uint64_t inode = 0;   // file index on Windows
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // last write
  int64_t changedNs = 0;   // last change of contents or metadata; no program can set it
  bool regular = false;    // a regular file (after links)

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`, links followed, asked of the file's
// server where it has one; false when there is no file (or it cannot be
// looked at).
bool StampFile(const std::string& path, FileStamp& stamp);

// Now, on the clock and scale of FileStamp's times.
int64_t FileClockNowNs();

}  // namespace quort61::platform
