#pragma once
// Cuts the byte stream from the master into request frames. A pty hands
// bytes over in arbitrary chunks, so the length comes from the function
// code (3, 4, 6: 8 bytes; 17: 4 bytes). Only a frame with an unknown
// function is delimited by silence. A partial frame left alone for
// `staleAfter` is thrown away, so one lost byte cannot shift every frame
// after it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quort61::sim {

class RequestSplitter {
 public:
  using Clock = std::chrono::steady_clock;

  RequestSplitter(Clock::duration silence, Clock::duration staleAfter)
      : silence_(silence), staleAfter_(staleAfter) {}

  // Frame length for a function code, 0 when unknown.
  static size_t RequestLength(uint8_t function);

  void Feed(const uint8_t* data, size_t size, Clock::time_point now);
  // The next complete frame, if any. Call until it returns nothing.
  std::optional<std::vector<uint8_t>> Next(Clock::time_point now);
  // When Next may have something without new bytes; nothing = no deadline.
  std::optional<Clock::time_point> Deadline() const;
  void Clear() { buffer_.clear(); }
  size_t Pending() const { return buffer_.size(); }

 private:
  Clock::duration silence_;
  Clock::duration staleAfter_;
  std::vector<uint8_t> buffer_;
  Clock::time_point lastByte_{};
};

}  // namespace quort61::sim
