#pragma once
// A bare client end for the simulator's pty: raw bytes in and out, no
// framing of our own beyond adding a CRC, so what the tests check is the
// simulator and nothing else.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quort61::test {

using Bytes = std::vector<uint8_t>;

class RawPort {
 public:
  explicit RawPort(const std::string& path);
  ~RawPort();
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;

  void Send(const Bytes& bytes);
  // Reads until `count` bytes arrived or `timeout` passed; whatever came.
  Bytes Receive(size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
  // Send, then Receive.
  Bytes Ask(const Bytes& bytes, size_t count,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
  // Drops anything waiting.
  void Flush();

 private:
  int fd_ = -1;
};

// Frame helpers (CRC low byte first).
Bytes WithCrc(Bytes frame);
bool CrcOk(const Bytes& frame);
Bytes ReadRequest(uint8_t slave, uint8_t function, uint16_t address, uint16_t count = 1);
Bytes WriteRequest(uint8_t slave, uint16_t address, uint16_t value);
// Value of a one-register read answer (slave, function, 2, hi, lo, CRC).
int AnswerValue(const Bytes& answer);

}  // namespace quort61::test
