#include "platform/serial.h"

#include "platform/win32/win32_serial_port.h"

namespace quort61::platform {

std::unique_ptr<link::SerialPort> MakeSerialPort() { return std::make_unique<Win32SerialPort>(); }

// The \\.\ form reaches COM10 and above as well as COM1..COM9.
std::string DefaultPortPath(int port) { return "\\\\.\\COM" + std::to_string(port); }

}  // namespace quort61::platform
