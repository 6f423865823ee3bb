#pragma once
// The seam between the link and a serial device: a POSIX tty in the tool, an
// in-memory line in byte-level tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/clock.h"

namespace quort61::link {

enum class Parity { None, Odd, Even };

// Always 8 data bits.
struct LineSettings {
  int32_t baud = 115200;
  Parity parity = Parity::Even;
  int stopBits = 1;
};

// Outcome of one port call. `error` is the errno of the failing system call
// (0 = success); `what` names the call, for the person reading the detail.
struct PortStatus {
  int error = 0;
  std::string what;
  bool Ok() const { return error == 0; }
  static PortStatus Success() { return {}; }
};

enum class WaitResult {
  Ready,    // bytes are waiting
  Timeout,  // nothing arrived before the time ran out
  Failed,   // the line is gone (hang-up, I/O error); see LastStatus()
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual PortStatus Open(const std::string& path) = 0;
  // Applies every setting at once; also DTR off and RTS raised only while
  // sending, where the device supports them.
  virtual PortStatus Configure(const LineSettings& settings) = 0;
  // Bytes that a Read can take at once without waiting.
  virtual PortStatus BytesWaiting(size_t& count) = 0;
  // Takes up to `size` waiting bytes without blocking; `got` may be 0.
  virtual PortStatus Read(uint8_t* data, size_t size, size_t& got) = 0;
  // Sends all `size` bytes or fails.
  virtual PortStatus Write(const uint8_t* data, size_t size) = 0;
  virtual PortStatus DiscardInput() = 0;
  virtual void Close() = 0;
  // Blocks until bytes are waiting or `timeout` has passed, without spinning.
  virtual WaitResult WaitForBytes(Clock::Duration timeout) = 0;
  // Reason of the last Failed wait.
  virtual PortStatus LastStatus() const = 0;
};

}  // namespace quort61::link
