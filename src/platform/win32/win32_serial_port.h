#pragma once
// SerialPort on a Win32 communications resource (\\.\COMn).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/serial_port.h"

namespace quort61::platform {

class Win32SerialPort final : public link::SerialPort {
 public:
  Win32SerialPort() = default;
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  link::PortStatus Open(const std::string& path) override;
  link::PortStatus Configure(const link::LineSettings& settings) override;
  link::PortStatus BytesWaiting(size_t& count) override;
  link::PortStatus Read(uint8_t* data, size_t size, size_t& got) override;
  link::PortStatus Write(const uint8_t* data, size_t size) override;
  link::PortStatus DiscardInput() override;
  void Close() override;
  link::WaitResult WaitForBytes(Clock::Duration timeout) override;
  link::PortStatus LastStatus() const override { return lastStatus_; }

 private:
  // Read timeouts: return at once with what is waiting, or wait up to
  // `waitMs` for the first byte. Set only when they change.
  bool UseReadTimeouts(DWORD waitMs);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD readWaitMs_ = MAXDWORD - 1;  // none set yet
  // A byte that a wait took off the line, handed out by the next Read.
  std::vector<uint8_t> early_;
  link::PortStatus lastStatus_;
};

}  // namespace quort61::platform
