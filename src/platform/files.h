#pragma once
// Whole-file reads and replacements on the host's file system. The POSIX and
// Win32 versions live in posix/ and win32/; the build picks one.
#include <ctime>
#include <optional>
#include <string>

namespace quort61::platform {

struct ReplaceOptions {
  // Only the owner may read it (mode 0600); on Windows hidden + system.
  bool privateFile = false;
  // Access and modification time of the new file; none = now.
  std::optional<std::time_t> stamp;
  // Only proves the replacement can begin: the temporary file is created
  // beside `path` and removed again; `path` is not touched.
  bool probeOnly = false;
};

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk and
// puts it in place of `path` in one step, so a failed write (full disk, no
// permission) leaves the old file whole. A read-only file is refused. An
// existing file keeps its permission bits (attributes on Windows), unless
// `privateFile` asks for owner-only. False with the system's reason.
bool ReplaceFileContents(const std::string& path, const std::string& bytes,
                         const ReplaceOptions& options, std::string& error);

// Reads the whole file, byte for byte (no line-end translation); false with
// the system's reason when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// True for an existing regular file, hidden ones included.
bool IsRegularFile(const std::string& path);

// Opens a log file for appending, created owner-only: a C runtime
// descriptor for write() and close(), or -1 with `problem` saying why ("it
// is a symbolic link", "it is not a regular file", or the system's reason).
int OpenLogForAppend(const std::string& path, std::string& problem);

// Opens a file for reading bytes as they are: a C runtime descriptor for
// read() and close(), or -1 with errno set.
int OpenForReading(const std::string& path);

// The user's home folder: $HOME (POSIX) or %USERPROFILE% (Windows); "" if none.
std::string HomeDirectory();

// Where the access password files live unless QUORT61_PASSWORD_DIR says
// otherwise: $XDG_CONFIG_HOME/quort61-tool (default ~/.config/quort61-tool),
// or %APPDATA%\quort61-tool on Windows.
std::string DefaultPasswordFolder();

// The broken-down local time of `when`.
std::tm LocalTime(std::time_t when);

}  // namespace quort61::platform
