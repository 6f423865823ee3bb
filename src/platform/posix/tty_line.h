#pragma once
// Raw 8-bit line settings on a tty descriptor, applied in a single call:
// a pseudo-terminal refuses a call whose only change is parity (EINVAL),
// because its driver drops PARENB on every call anyway.
#include "platform/serial_port.h"

namespace quort61::link {

// 0 or the errno of the failing call. On Linux any rate the driver accepts
// is set exactly (termios2); elsewhere the nearest standard rate is used.
int ApplyTtyLine(int fd, const LineSettings& settings);

}  // namespace quort61::link
