#include "platform/win32/win32_serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/win32/win32_error.h"

namespace quort61::platform {

namespace {

link::PortStatus Fail(const char* what, DWORD code = GetLastError()) {
  return link::PortStatus{ErrnoFromWin32(code), what};
}

// Driver queue sizes, in bytes, for each direction.
constexpr DWORD kQueueBytes = 2048;

// How long a full transmit queue may hold up one frame before the line
// counts as stuck.
constexpr DWORD kWriteStallMs = 2000;

}  // namespace

Win32SerialPort::~Win32SerialPort() { Close(); }

link::PortStatus Win32SerialPort::Open(const std::string& path) {
  Close();
  // No sharing: one program at a time on the line, as the device expects.
  handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) return Fail("open");
  if (GetFileType(handle_) != FILE_TYPE_CHAR) {
    Close();
    return Fail("open (not a serial port)", ERROR_INVALID_FUNCTION);
  }
  return link::PortStatus::Success();
}

link::PortStatus Win32SerialPort::Configure(const link::LineSettings& settings) {
  if (handle_ == INVALID_HANDLE_VALUE) return Fail("configure", ERROR_INVALID_HANDLE);
  if (!SetupComm(handle_, kQueueBytes, kQueueBytes)) return Fail("set queues");
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle_, &dcb)) return Fail("set line");
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = 8;
  dcb.Parity = settings.parity == link::Parity::Odd    ? ODDPARITY
               : settings.parity == link::Parity::Even ? EVENPARITY
                                                       : NOPARITY;
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = settings.parity != link::Parity::None;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // DTR off; RTS raised by the driver only while it sends.
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_TOGGLE;
  if (!SetCommState(handle_, &dcb)) {
    // Not every driver can toggle RTS (virtual ports, USB adapters without
    // the lines): the line works without it.
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(handle_, &dcb)) {
      const DWORD error = GetLastError();
      // Wine sets parity in a call of its own, which a Linux pseudo-terminal
      // refuses: say so when the line would take the same settings without.
      if (!dcb.fParity) return Fail("set line", error);
      dcb.Parity = NOPARITY;
      dcb.fParity = FALSE;
      if (!SetCommState(handle_, &dcb)) return Fail("set line", error);
      return Fail("set line (this port takes no parity: SERIAL_PARITY=3 in QUORT61-Tool.ini "
                  "runs the line without it)", error);
    }
  }
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
  if (!SetCommTimeouts(handle_, &timeouts)) return Fail("set timeouts");
  readWaitMs_ = 0;
  ClearCommBreak(handle_);
  return link::PortStatus::Success();
}

bool Win32SerialPort::UseReadTimeouts(DWORD waitMs) {
  if (waitMs == readWaitMs_) return true;
  // MAXDWORD interval with MAXDWORD multiplier: ReadFile returns as soon as
  // one byte is there, or after the constant with none. MAXDWORD interval
  // alone: it returns at once with whatever is waiting.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = waitMs == 0 ? 0 : MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = waitMs;
  timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
  if (!SetCommTimeouts(handle_, &timeouts)) return false;
  readWaitMs_ = waitMs;
  return true;
}

link::PortStatus Win32SerialPort::BytesWaiting(size_t& count) {
  count = early_.size();
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle_, &errors, &status)) return Fail("bytes waiting");
  count += status.cbInQue;
  return link::PortStatus::Success();
}

link::PortStatus Win32SerialPort::Read(uint8_t* data, size_t size, size_t& got) {
  got = std::min(size, early_.size());
  std::copy_n(early_.begin(), got, data);
  early_.erase(early_.begin(), early_.begin() + static_cast<std::ptrdiff_t>(got));
  if (got == size) return link::PortStatus::Success();
  if (!UseReadTimeouts(0)) return Fail("read");
  DWORD n = 0;
  if (!ReadFile(handle_, data + got, static_cast<DWORD>(std::min<size_t>(size - got, MAXDWORD)), &n,
                nullptr))
    return Fail("read");
  got += n;
  return link::PortStatus::Success();
}

link::PortStatus Win32SerialPort::Write(const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    DWORD n = 0;
    if (!WriteFile(handle_, data + sent,
                   static_cast<DWORD>(std::min<size_t>(size - sent, MAXDWORD)), &n, nullptr))
      return Fail("write");
    // The write timeout ran out with the queue still full.
    if (n == 0) return Fail("write", ERROR_TIMEOUT);
    sent += n;
  }
  return link::PortStatus::Success();
}

link::PortStatus Win32SerialPort::DiscardInput() {
  early_.clear();
  PurgeComm(handle_, PURGE_RXCLEAR);
  // Bytes that arrived while the purge ran.
  uint8_t sink[256];
  for (;;) {
    size_t got = 0;
    if (link::PortStatus status = Read(sink, sizeof sink, got); !status.Ok()) return status;
    if (got == 0) break;
  }
  return link::PortStatus::Success();
}

void Win32SerialPort::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  readWaitMs_ = MAXDWORD - 1;
  early_.clear();
}

link::WaitResult Win32SerialPort::WaitForBytes(Clock::Duration timeout) {
  using namespace std::chrono;
  if (!early_.empty()) return link::WaitResult::Ready;
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    const auto left = deadline - steady_clock::now();
    // Round up: waking a little late is harmless, waking early would spin.
    const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
    if (ms <= 0) {
      size_t waiting = 0;
      if (!BytesWaiting(waiting).Ok() || waiting == 0) return link::WaitResult::Timeout;
      return link::WaitResult::Ready;
    }
    // The driver blocks until the first byte or the deadline; that byte is
    // kept for the next Read.
    if (!UseReadTimeouts(static_cast<DWORD>(std::min<long long>(ms, MAXDWORD - 2)))) {
      lastStatus_ = Fail("wait");
      return link::WaitResult::Failed;
    }
    uint8_t byte = 0;
    DWORD n = 0;
    if (!ReadFile(handle_, &byte, 1, &n, nullptr)) {
      lastStatus_ = Fail("wait (line lost)");
      return link::WaitResult::Failed;
    }
    if (n == 1) {
      early_.push_back(byte);
      return link::WaitResult::Ready;
    }
    if (steady_clock::now() >= deadline) return link::WaitResult::Timeout;
  }
}

}  // namespace quort61::platform
