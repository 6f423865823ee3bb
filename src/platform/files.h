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

// POSIX: symbolic links are followed as the kernel's protected-symlinks
// rule allows, whether or not the system has it on: in a sticky folder
// anyone may write to (/tmp), only a link of the user's own or of the
// folder's owner. Another is refused, naming the link, by the reads and
// the replace below.

// Writes `bytes` to a temporary file beside `path` (beside the file a link
// leads to), flushes it to the disk and puts it in place of `path` in one
// step, so a failed write (full disk, no permission) leaves the old file
// whole. A read-only file is refused. An existing file keeps its permission
// bits (attributes on Windows), unless `privateFile` asks for owner-only.
// Temporaries that a writer which died left in that folder (this user's,
// untouched for a minute) are removed first. A `stamp` is given to all the
// file's times that can be set (on Windows creation time included). False
// with the reason.
bool ReplaceFileContents(const std::string& path, const std::string& bytes,
                         const ReplaceOptions& options, std::string& error);

// Reads the whole file, byte for byte (no line-end translation); false with
// the reason when it cannot. Only a regular file is read: a FIFO, a device
// or a folder is refused without waiting on it.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// True for an existing regular file, hidden ones included.
bool IsRegularFile(const std::string& path);

// Opens a log file for appending, created owner-only: a C runtime
// descriptor for write() and close(), or -1 with `problem` saying why ("it
// is a symbolic link", "it is not a regular file", or the system's reason).
int OpenLogForAppend(const std::string& path, std::string& problem);

// Opens a regular file for reading bytes as they are, without waiting on
// it: a C runtime descriptor for read() and close() (blocking reads), or -1
// with `problem` saying why ("it is not a regular file", a link not
// followed, or the system's reason).
int OpenForReading(const std::string& path, std::string& problem);
// The same with errno set instead: EISDIR for a folder, EINVAL for any
// other file that is not regular, EACCES for a link not followed.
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
