#include "platform/serial_devices.h"

#include <windows.h>

namespace quort61::platform {

std::vector<SerialDeviceInfo> FindSerialDevices() {
  std::vector<SerialDeviceInfo> found;
  char target[512];
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) continue;
    SerialDeviceInfo info;
    info.path = "\\\\.\\" + name;
    info.device = info.path;
    found.push_back(info);
  }
  return found;
}

DeviceUse SerialDeviceUse(const std::string& path) {
  DeviceUse use;
  // A COM port is exclusive: an open that is refused means another program
  // holds it (Windows does not say which).
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    use.exists = true;
  } else if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION) {
    use.exists = true;
    use.holders.push_back("another program");
  }
  return use;
}

}  // namespace quort61::platform
