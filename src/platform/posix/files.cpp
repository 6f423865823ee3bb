#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quort61::platform {

namespace {

std::string SystemReason() { return std::strerror(errno); }

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemReason();
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemReason();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes,
                         const ReplaceOptions& options, std::string& error) {
  // A read-only file stays read-only: renaming over it would bypass that.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    error = SystemReason();
    return false;
  }
  // Write beside the real file, so a link to it stays a link.
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  if (ec) target = path;
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  if (target.parent_path().empty()) temp = "." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = SystemReason();
    return false;
  }
  if (options.probeOnly) {
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
  }
  struct stat st;
  mode_t mode;
  if (options.privateFile) {
    mode = S_IRUSR | S_IWUSR;
  } else if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && options.stamp) {
    const std::array<timespec, 2> times = {timespec{*options.stamp, 0},
                                           timespec{*options.stamp, 0}};
    ok = ::futimens(fd, times.data()) == 0;
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (!ok) error = SystemReason();
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = SystemReason();
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = SystemReason();
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenLogForAppend(const std::string& path, std::string& problem) {
  // The tool may run as root: a link planted at the log path must not make
  // it append to another file. O_NONBLOCK keeps a FIFO from hanging the open.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    // A folder, or a FIFO nobody reads, fails the open itself.
    if (errno == ELOOP) problem = "it is a symbolic link";
    else if (errno == EISDIR || errno == ENXIO) problem = "it is not a regular file";
    else problem = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "it is not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string DefaultPasswordFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quort61-tool";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/quort61-tool";
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

}  // namespace quort61::platform
