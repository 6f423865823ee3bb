#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/tty_line.h"

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace quort61::link {
namespace {

PortStatus Fail(const char* what, int error = errno) { return PortStatus{error, what}; }

// How long a full transmit queue may hold up one frame before the line
// counts as stuck.
constexpr int kWriteStallMs = 2000;

}  // namespace

PosixSerialPort::~PosixSerialPort() { Close(); }

PortStatus PosixSerialPort::Open(const std::string& path) {
  Close();
  // O_NONBLOCK: a modem line without carrier must not hang the open, and
  // reads only ever take bytes already waiting.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return Fail("open");
  if (!::isatty(fd_)) {
    const int error = errno;
    Close();
    return Fail("open (not a terminal)", error == 0 ? ENOTTY : error);
  }
  // One program at a time on the line, as the device expects. TIOCEXCL does
  // not bind root, the lock binds every tool that takes it.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    Close();
    return Fail("lock", error);
  }
  ::ioctl(fd_, TIOCEXCL);
  return PortStatus::Success();
}

PortStatus PosixSerialPort::Configure(const LineSettings& settings) {
  if (fd_ < 0) return Fail("configure", EBADF);
  if (const int error = ApplyTtyLine(fd_, settings); error != 0) return Fail("set line", error);
  ::ioctl(fd_, TIOCCBRK);  // pseudo-terminals refuse it; nothing to clear there
  SetUpControlLines();
  return PortStatus::Success();
}

void PosixSerialPort::SetUpControlLines() {
  rtsMode_ = RtsMode::None;
#if defined(__linux__) && defined(TIOCSRS485)
  struct serial_rs485 rs485 {};
  if (::ioctl(fd_, TIOCGRS485, &rs485) == 0) {
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.flags &= ~static_cast<decltype(rs485.flags)>(SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(fd_, TIOCSRS485, &rs485) == 0) rtsMode_ = RtsMode::Rs485;
  }
#endif
  // DTR off. Pseudo-terminals have no modem lines (ENOTTY): nothing to do.
  int lines = TIOCM_DTR;
  const bool modemLines = ::ioctl(fd_, TIOCMBIC, &lines) == 0;
  if (rtsMode_ == RtsMode::None && modemLines) {
    rtsMode_ = RtsMode::Software;
    SetRts(false);
  }
}

void PosixSerialPort::SetRts(bool on) {
  int lines = TIOCM_RTS;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &lines);
}

PortStatus PosixSerialPort::BytesWaiting(size_t& count) {
  count = 0;
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) return Fail("bytes waiting");
  count = waiting > 0 ? static_cast<size_t>(waiting) : 0;
  return PortStatus::Success();
}

PortStatus PosixSerialPort::Read(uint8_t* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd_, data + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    // With VMIN = VTIME = 0 a tty answers 0 when nothing is waiting; that is
    // not end of file.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno == EINTR) continue;
    return Fail("read");
  }
  return PortStatus::Success();
}

PortStatus PosixSerialPort::Write(const uint8_t* data, size_t size) {
  if (rtsMode_ == RtsMode::Software) SetRts(true);
  size_t sent = 0;
  PortStatus status;
  while (sent < size) {
    const ssize_t n = ::write(fd_, data + sent, size - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      status = Fail("write");
      break;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, kWriteStallMs);
    if (ready == 0) {
      status = Fail("write", ETIMEDOUT);
      break;
    }
    if (ready < 0 && errno != EINTR) {
      status = Fail("write");
      break;
    }
    if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
      status = Fail("write", EIO);
      break;
    }
  }
  if (rtsMode_ == RtsMode::Software) {
    // The driver cannot drop RTS by itself: wait for the last bit to leave.
    ::tcdrain(fd_);
    SetRts(false);
  }
  return status;
}

PortStatus PosixSerialPort::DiscardInput() {
  ::tcflush(fd_, TCIFLUSH);
  // Bytes still in flight inside the driver (a pseudo-terminal's buffer)
  // are not reached by the flush.
  uint8_t sink[256];
  for (;;) {
    size_t got = 0;
    if (PortStatus status = Read(sink, sizeof sink, got); !status.Ok()) return status;
    if (got == 0) break;
  }
  return PortStatus::Success();
}

void PosixSerialPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  rtsMode_ = RtsMode::None;
}

WaitResult PosixSerialPort::WaitForBytes(Clock::Duration timeout) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    const auto left = deadline - steady_clock::now();
    // Round up: waking a little late is harmless, waking early would spin.
    const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, ms > 0 ? static_cast<int>(std::min<long long>(ms, 1 << 30)) : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      lastStatus_ = Fail("wait");
      return WaitResult::Failed;
    }
    if (ready == 0) return WaitResult::Timeout;
    // A tty hung up under us (adapter pulled out) reports POLLIN along with
    // POLLERR while nothing can be read: that would spin.
    if ((pfd.revents & POLLIN) && !(pfd.revents & (POLLERR | POLLNVAL))) return WaitResult::Ready;
    // A pseudo-terminal whose other side has closed reports POLLHUP for
    // ever; a USB adapter pulled out reports POLLERR.
    lastStatus_ = Fail("wait (line hung up)", EIO);
    return WaitResult::Failed;
  }
}

}  // namespace quort61::link
