/*
 * Turns a GetLastError() code into an errno value and into the system's own message text; the two
 * functions are independent and share no state.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

#include <cerrno>

namespace quort61::platform {

int ErrnoFromWin32(unsigned long code) {
  // Several Win32 codes fold into one errno (sharing, lock and busy errors all become EBUSY), so
  // the caller cannot recover the original code from the result.
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return ENODEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTTY;
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
      return ETIMEDOUT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

std::string Win32Reason(unsigned long code) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to a buffer it allocates into
  // `text`, hence the cast of `&text`; that buffer must be released with LocalFree.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  // When the system has no text for the code, or only line ends and spaces, code N yields "Windows
  // error N", so the result is never empty.
  if (reason.empty()) reason = "Windows error " + std::to_string(code);
  return reason;
}

}  // namespace quort61::platform
