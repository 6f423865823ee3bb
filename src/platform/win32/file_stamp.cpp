/*
 * Fills a FileStamp from Windows file metadata and reads the current file-clock time. Both are in
 * nanoseconds since 1601, so the two can be compared. The volume serial number and the 64-bit file
 * index are stored as device and inode.
 */
#include "platform/file_stamp.h"

#include <windows.h>

namespace quort61::platform {

namespace {

// FILETIME and LARGE_INTEGER times count 100 ns steps since 1601.
int64_t Ns(int64_t ticks) { return ticks * 100; }

}  // namespace

bool StampFile(const std::string& path, FileStamp& stamp) {
  // No access asked for: the metadata only, whoever holds the file open.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A file that cannot be opened, even with no access asked, gives false and leaves stamp
  // unchanged.
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  const bool ok = GetFileInformationByHandle(file, &info) &&
                  GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
  CloseHandle(file);
  // Both queries must succeed before stamp is touched.
  if (!ok) return false;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // For example, 10,000,000 ticks, which is one second, becomes 1,000,000,000 ns.
  stamp.modifiedNs = Ns(basic.LastWriteTime.QuadPart);
  stamp.changedNs = Ns(basic.ChangeTime.QuadPart);
  // Folders and devices are not regular. Every other attribute combination is.
  stamp.regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  return true;
}

int64_t FileClockNowNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return Ns(static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

}  // namespace quort61::platform
