/*
 * Hands out PosixSerialPort objects and maps one-based COM numbers to ttyS devices: COM1 is
 * /dev/ttyS0.
 */
#include "platform/serial.h"

#include "platform/posix/posix_serial_port.h"

namespace quort61::platform {

std::unique_ptr<link::SerialPort> MakeSerialPort() {
  return std::make_unique<link::PosixSerialPort>();
}

std::string DefaultPortPath(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

}  // namespace quort61::platform
