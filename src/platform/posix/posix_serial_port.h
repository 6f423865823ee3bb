/*
 * Declares the POSIX tty implementation of SerialPort, which owns one tty descriptor from Open
 * until Close and answers every port call through it. Copying is deleted, so two objects never
 * share or close the same descriptor.
 */
#pragma once
// SerialPort on a POSIX tty: real serial devices and pseudo-terminals.
#include "platform/serial_port.h"

namespace quort61::link {

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  PortStatus Open(const std::string& path) override;
  PortStatus Configure(const LineSettings& settings) override;
  PortStatus BytesWaiting(size_t& count) override;
  PortStatus Read(uint8_t* data, size_t size, size_t& got) override;
  PortStatus Write(const uint8_t* data, size_t size) override;
  PortStatus DiscardInput() override;
  void Close() override;
  WaitResult WaitForBytes(Clock::Duration timeout) override;
  PortStatus LastStatus() const override { return lastStatus_; }

 private:
  // How RTS is driven while sending. It starts as None until the control lines are set up.
  enum class RtsMode { None, Rs485, Software };
  void SetUpControlLines();
  void SetRts(bool on);

  // Holds -1 while no device is open.
  int fd_ = -1;
  RtsMode rtsMode_ = RtsMode::None;
  // Filled when a call fails, for LastStatus to report.
  PortStatus lastStatus_;
};

}  // namespace quort61::link
