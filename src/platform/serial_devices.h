#pragma once
// The serial devices of this computer, for choosing which device a COMn
// means: what is there, who makes it, and whether another program holds it.
#include <string>
#include <vector>

namespace quort61::platform {

struct SerialDeviceInfo {
  std::string path;    // as found: /dev/serial/by-id/usb-…, /dev/ttyUSB0, \\.\COM3
  std::string device;  // the device it leads to (/dev/ttyUSB0); `path` when it is one
  // From the USB device's descriptors where the system knows them, else "".
  std::string maker;
  std::string model;
  std::string serialNumber;
};

// POSIX: /dev/serial/by-id/* (a name that stays with the adapter), then
// /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* with a UART behind them, each
// group sorted by name and number. Windows: the COM ports the system knows.
std::vector<SerialDeviceInfo> FindSerialDevices();

struct DeviceUse {
  bool exists = false;
  // Other programs that hold it open, "minicom (pid 4242)", as far as this
  // user may see; on Windows "another program" when it cannot be opened.
  std::vector<std::string> holders;
};

// Looks without opening the device (an open may reset an adapter's
// device through its modem lines) on POSIX.
DeviceUse SerialDeviceUse(const std::string& path);

}  // namespace quort61::platform
