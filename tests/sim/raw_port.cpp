/*
 * RawPort talks to the simulator's pseudo-terminal byte by byte. Send writes a whole buffer,
 * Receive collects bytes until it has enough or a deadline passes, and Ask sends and then
 * receives. The free functions build Modbus RTU request frames with the CRC appended, check a
 * frame's trailing CRC, and decode a one-register read answer into its value.
 */
#include "raw_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "link/crc.h"

namespace quort61::test {

RawPort::RawPort(const std::string& path) {
  // O_NONBLOCK keeps read from blocking once poll has reported data; O_NOCTTY keeps the terminal
  // from becoming the process's controlling terminal.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  termios t{};
  tcgetattr(fd_, &t);
  // Raw mode turns off line editing and byte translation, so every byte value passes unchanged.
  cfmakeraw(&t);
  tcsetattr(fd_, TCSANOW, &t);
}

RawPort::~RawPort() {
  if (fd_ >= 0) close(fd_);
}

void RawPort::Send(const Bytes& bytes) {
  size_t done = 0;
  // write may take fewer bytes than offered, so the loop continues from the last byte written.
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
}

Bytes RawPort::Receive(size_t count, std::chrono::milliseconds timeout) {
  Bytes got;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each read takes up to 1024 bytes, so more than count may come back, while a timeout returns
  // fewer, possibly none.
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A poll timeout or interruption loops back to check the deadline again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buffer[1024];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

Bytes RawPort::Ask(const Bytes& bytes, size_t count, std::chrono::milliseconds timeout) {
  Send(bytes);
  return Receive(count, timeout);
}

void RawPort::Flush() { tcflush(fd_, TCIFLUSH); }

Bytes WithCrc(Bytes frame) {
  auto crc = link::FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());
  return frame;
}

bool CrcOk(const Bytes& frame) {
  // Fewer than four bytes cannot hold a frame's content plus its two CRC bytes.
  if (frame.size() < 4) return false;
  auto crc = link::FrameCrc(frame.data(), frame.size() - 2);
  return crc[0] == frame[frame.size() - 2] && crc[1] == frame[frame.size() - 1];
}

Bytes ReadRequest(uint8_t slave, uint8_t function, uint16_t address, uint16_t count) {
  // Address and count go high byte first, as in a Modbus RTU request.
  return WithCrc({slave, function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                  static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
}

Bytes WriteRequest(uint8_t slave, uint16_t address, uint16_t value) {
  return WithCrc({slave, 6, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

int AnswerValue(const Bytes& answer) {
  // Anything other than a valid 7-byte answer that carries two data bytes gives -1; for example,
  // 01 03 02 01 2C plus its CRC gives 0x012C = 300.
  if (answer.size() != 7 || !CrcOk(answer) || answer[2] != 2) return -1;
  return (answer[3] << 8) | answer[4];
}

}  // namespace quort61::test
