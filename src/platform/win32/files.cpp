#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win32/win32_error.h"

namespace quort61::platform {

namespace {

std::string LastReason() { return Win32Reason(GetLastError()); }

constexpr const char* kNotRegular = "it is not a regular file";

// A temporary of ReplaceFileContents: "." + name + kTempMark + process id
// + "-" + tick count + ".tmp".
constexpr const char* kTempMark = ".quort61-";
// A temporary not written for this long was left by a writer that died.
constexpr ULONGLONG kStaleTempSeconds = 60;

// Seconds since 1970 as a FILETIME (100 ns steps since 1601).
FILETIME FileTimeOf(std::time_t when) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(when) + 11644473600ULL) * 10000000ULL;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  bool Close() {
    const bool ok = h_ == INVALID_HANDLE_VALUE || CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

ULONGLONG Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return value.QuadPart / 10000000ULL;
}

bool IsOwnTemporaryName(const std::string& name) {
  const size_t mark = name.rfind(kTempMark);
  if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0) return false;
  const std::string tail = name.substr(mark + std::strlen(kTempMark));
  // Digits, one "-", digits, ".tmp".
  if (tail.size() < 7 || tail.compare(tail.size() - 4, 4, ".tmp") != 0) return false;
  const std::string numbers = tail.substr(0, tail.size() - 4);
  const size_t dash = numbers.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == numbers.size()) return false;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(numbers[i]))) return false;
  return true;
}

// Removes what writers of this tool that died left in `folder`: its own
// temporaries (plain files, not links), not written for a minute. A
// temporary is stamped only once it is in place, so its write time is real.
void RemoveStaleTemporaries(const std::filesystem::path& folder) {
  const std::filesystem::path pattern = folder / (std::string(".*") + kTempMark + "*.tmp");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.string().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const ULONGLONG now = Seconds(nowTime);
  do {
    const std::string name = found.cFileName;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!IsOwnTemporaryName(name)) continue;
    if (now < Seconds(found.ftLastWriteTime) + kStaleTempSeconds) continue;
    const std::string path = (folder / name).string();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// True for a path naming a folder (looked at before any open: opening a
// device can itself act on it).
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Disk files only: a pipe, a console or a device would wait on its reader.
bool IsDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  if (IsFolder(path)) {
    error = kNotRegular;
    return false;
  }
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    error = LastReason();
    return false;
  }
  if (!IsDiskFile(file.Get())) {
    error = kNotRegular;
    return false;
  }
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
      error = LastReason();
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes,
                         const ReplaceOptions& options, std::string& error) {
  const DWORD existing = GetFileAttributesA(path.c_str());
  // A read-only file stays read-only: moving over it would bypass that.
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
    error = Win32Reason(ERROR_ACCESS_DENIED);
    return false;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (options.privateFile) {
    attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  } else if (existing != INVALID_FILE_ATTRIBUTES) {
    attributes =
        existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }

  // Beside the real file, so the final move stays on one volume.
  const std::filesystem::path target(path);
  RemoveStaleTemporaries(target.parent_path());
  std::string temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (target.parent_path() /
            ("." + target.filename().string() + kTempMark +
             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt) +
             ".tmp"))
               .string();
    created = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  Handle file(created);
  if (!file.Valid()) {
    error = LastReason();
    return false;
  }
  if (options.probeOnly) {
    file.Close();
    SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp.c_str());
    return true;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    ok = WriteFile(file.Get(), bytes.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  if (ok) ok = FlushFileBuffers(file.Get());
  if (!ok) error = LastReason();
  if (!file.Close() && ok) {
    ok = false;
    error = LastReason();
  }
  if (ok && !MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = LastReason();
  }
  if (!ok) {
    SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp.c_str());
    return false;
  }
  // Stamped once in place, all three times: a file that takes the name of
  // one just replaced may inherit its creation time from it. Until then the
  // temporary's own write time tells how old it is. A stamp that cannot be
  // set leaves the new content in place.
  if (options.stamp) {
    Handle placed(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const FILETIME stamp = FileTimeOf(*options.stamp);
    if (placed.Valid()) SetFileTime(placed.Get(), &stamp, &stamp, &stamp);
  }
  return true;
}

int OpenForReading(const std::string& path, std::string& problem) {
  if (IsFolder(path)) {
    problem = kNotRegular;
    errno = EISDIR;
    return -1;
  }
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  if (!IsDiskFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    _close(fd);
    problem = kNotRegular;
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int OpenForReading(const std::string& path) {
  std::string problem;
  return OpenForReading(path, problem);
}

int OpenLogForAppend(const std::string& path, std::string& problem) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    problem = "it is a symbolic link";
    return -1;
  }
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    problem = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? kNotRegular
                  : std::strerror(errno);
    return -1;
  }
  if (!IsDiskFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    problem = kNotRegular;
    _close(fd);
    return -1;
  }
  return fd;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("USERPROFILE"); home && *home) return home;
  return {};
}

std::string DefaultPasswordFolder() {
  const char* appData = std::getenv("APPDATA");
  return std::string(appData ? appData : ".") + "\\quort61-tool";
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

}  // namespace quort61::platform
