#pragma once
// The host system's serial port and the device each COMn names on it.
#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace quort61::platform {

// A closed port of the host system: a POSIX tty, or a Win32 communications
// resource.
std::unique_ptr<link::SerialPort> MakeSerialPort();

// Device of COM`port` when QUORT61_COMn is not set: /dev/ttyS{n-1}, or
// \\.\COMn on Windows.
std::string DefaultPortPath(int port);

}  // namespace quort61::platform
