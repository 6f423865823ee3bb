/*
 * Fills a FileStamp from a single metadata lookup of a path. It also reads the wall clock on the
 * same nanosecond scale. On Linux with statx it forces a fresh look at the attributes. Elsewhere
 * it uses plain stat, which follows links.
 */
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace quort61::platform {

namespace {

// Example: 2 seconds and 500 nanoseconds give 2'000'000'500.
int64_t Ns(int64_t seconds, int64_t nanoseconds) { return seconds * 1'000'000'000 + nanoseconds; }

}  // namespace

bool StampFile(const std::string& path, FileStamp& stamp) {
#if defined(__linux__) && defined(STATX_BASIC_STATS)
  // A network file system's client may answer stat from attributes it
  // cached seconds ago; an edit made elsewhere must be seen at once.
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st) != 0) return false;
  // The major number goes in the high 32 bits and the minor in the low 32, so two different pairs
  // never give the same value.
  stamp.device = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  stamp.inode = st.stx_ino;
  stamp.size = st.stx_size;
  stamp.modifiedNs = Ns(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  stamp.changedNs = Ns(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
  stamp.regular = S_ISREG(st.stx_mode);
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = Ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  stamp.changedNs = Ns(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  stamp.regular = S_ISREG(st.st_mode);
#endif
  return true;
}

// CLOCK_REALTIME is the clock that file times are stamped from, so the result compares directly
// with modifiedNs and changedNs.
int64_t FileClockNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now.tv_sec, now.tv_nsec);
}

}  // namespace quort61::platform
