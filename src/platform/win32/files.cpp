#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win32/win32_error.h"

namespace quort61::platform {

namespace {

std::string LastReason() { return Win32Reason(GetLastError()); }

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

}  // namespace

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    error = LastReason();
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
  std::string temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (target.parent_path() /
            ("." + target.filename().string() + "." + std::to_string(GetCurrentProcessId()) + "." +
             std::to_string(GetTickCount() + attempt) + ".tmp"))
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
  if (ok && options.stamp) {
    const FILETIME stamp = FileTimeOf(*options.stamp);
    ok = SetFileTime(file.Get(), nullptr, &stamp, &stamp);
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
  }
  return ok;
}

int OpenForReading(const std::string& path) {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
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
                  ? "it is not a regular file"
                  : std::strerror(errno);
    return -1;
  }
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    problem = "it is not a regular file";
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
