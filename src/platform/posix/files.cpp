#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quort61::platform {

namespace {

namespace fs = std::filesystem;

std::string SystemReason() { return std::strerror(errno); }

constexpr const char* kNotRegular = "it is not a regular file";

// A temporary file of ReplaceFileContents: "." + name + kTempMark + six
// characters from mkstemp.
constexpr std::string_view kTempMark = ".quort61-";
constexpr size_t kTempRandom = 6;
// A temporary this much older than now was left by a writer that died.
constexpr time_t kStaleTempSeconds = 60;

// The kernel's protected-symlinks rule: a link in a sticky folder anyone
// may write to is followed only when it belongs to the follower or to the
// folder's owner. Applied here too, so a system without that rule switched
// on is just as safe.
bool MayFollow(const fs::path& folder, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((dir.st_mode & shared) != shared) return true;
  return dir.st_uid == link.st_uid;
}

// Resolves every symbolic link in `path` under that rule. The result has
// no link left in it up to the first part that does not exist; that part
// and the rest are kept as given. False, with `problem` naming the link,
// when a link may not be followed.
bool ResolveSafely(const std::string& path, fs::path& resolved, std::string& problem) {
  std::error_code ec;
  fs::path done = fs::path(path).is_absolute() ? fs::path("/") : fs::current_path(ec);
  if (ec) {
    problem = ec.message();
    return false;
  }
  std::deque<fs::path> rest;
  for (const auto& part : fs::path(path).relative_path()) rest.push_back(part);
  int follows = 0;
  while (!rest.empty()) {
    const fs::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      done = done.parent_path();
      continue;
    }
    const fs::path next = done / part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ++follows > 40) {
      // Missing, not a link, or a loop the open will report.
      done = next;
      if (!S_ISLNK(st.st_mode)) continue;
      for (const auto& left : rest) done /= left;
      break;
    }
    if (!MayFollow(done, st)) {
      problem = next.string() +
                " is a symbolic link another user left in a folder anyone can write to; "
                "it is not followed";
      return false;
    }
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) {
      problem = next.string() + ": " + ec.message();
      return false;
    }
    if (target.is_absolute()) done = "/";
    std::vector<fs::path> parts;
    for (const auto& p : target.relative_path()) parts.push_back(p);
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }
  resolved = done;
  return true;
}

bool IsTemporaryName(const std::string& name) {
  const size_t mark = name.rfind(kTempMark);
  if (name.empty() || name[0] != '.' || mark == std::string::npos || mark == 0) return false;
  const std::string_view random = std::string_view(name).substr(mark + kTempMark.size());
  if (random.size() != kTempRandom) return false;
  for (char c : random)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Removes what writers of this tool that died (a crash, kill -9) left in
// `folder`: this user's own temporaries, regular files, not written for a
// minute (a temporary is stamped only once it is in place).
void RemoveStaleTemporaries(const fs::path& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (now - st.st_mtime < kStaleTempSeconds) continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Opens an existing regular file for reading without waiting: a FIFO or a
// device in its place is refused, not read. -1 with `problem` otherwise.
int OpenRegular(const std::string& path, std::string& problem, int& error) {
  fs::path resolved;
  if (!ResolveSafely(path, resolved, problem)) {
    error = EACCES;
    return -1;
  }
  struct stat st {};
  // Looked at before the open: opening a device can itself act on it.
  if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    problem = kNotRegular;
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd =
      ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    error = errno == ELOOP ? EACCES : errno;
    problem = errno == ELOOP ? std::string("it was replaced by a symbolic link") : SystemReason();
    return -1;
  }
  // Checked again on what was opened: the path may have changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = kNotRegular;
    error = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  int code = 0;
  const int fd = OpenRegular(path, error, code);
  if (fd < 0) return false;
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
  // Write beside the real file, so a link to it stays a link; but never
  // through a link another user planted.
  fs::path target;
  if (!ResolveSafely(path, target, error)) return false;
  // A read-only file stays read-only: renaming over it would bypass that.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
    error = SystemReason();
    return false;
  }
  RemoveStaleTemporaries(target.parent_path());
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + std::string(kTempMark) +
                               std::string(kTempRandom, 'X')))
          .string();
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
  if (ok) ok = ::fsync(fd) == 0;
  if (!ok) error = SystemReason();
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = SystemReason();
  }
  const bool inPlace = ok;
  // Stamped once in place: until then the temporary's own time tells how
  // old it is. A stamp that cannot be set leaves the new content in place.
  if (ok && options.stamp) {
    const std::array<timespec, 2> times = {timespec{*options.stamp, 0},
                                           timespec{*options.stamp, 0}};
    ::futimens(fd, times.data());
  }
  ::close(fd);
  if (!inPlace) ::unlink(temp.c_str());
  return ok;
}

int OpenForReading(const std::string& path) {
  std::string problem;
  int error = 0;
  const int fd = OpenRegular(path, problem, error);
  if (fd < 0) errno = error;
  return fd;
}

int OpenForReading(const std::string& path, std::string& problem) {
  int error = 0;
  return OpenRegular(path, problem, error);
}

int OpenLogForAppend(const std::string& path, std::string& problem) {
  // The tool may run as root: a link planted at the log path must not make
  // it append to another file. O_NONBLOCK keeps a FIFO from hanging the open.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    // A folder, or a FIFO nobody reads, fails the open itself.
    if (errno == ELOOP) problem = "it is a symbolic link";
    else if (errno == EISDIR || errno == ENXIO) problem = kNotRegular;
    else problem = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = kNotRegular;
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
