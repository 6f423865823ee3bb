/*
 * Feed appends bytes and Next cuts whole frames off the front; both share the buffer and the time
 * of its last byte. Deadline tells the caller when Next can change its answer without new input.
 */
#include "request_splitter.h"

namespace quort61::sim {

size_t RequestSplitter::RequestLength(uint8_t function) {
  switch (function) {
    case 3:
    case 4:
    case 6: return 8;
    case 17: return 4;
    default: return 0;
  }
}

void RequestSplitter::Feed(const uint8_t* data, size_t size, Clock::time_point now) {
  if (size == 0) return;
  // A gap of staleAfter since the previous byte drops the old partial frame before the new bytes
  // join it.
  if (!buffer_.empty() && now - lastByte_ >= staleAfter_) buffer_.clear();
  buffer_.insert(buffer_.end(), data, data + size);
  lastByte_ = now;
}

std::optional<std::vector<uint8_t>> RequestSplitter::Next(Clock::time_point now) {
  if (buffer_.empty()) return std::nullopt;
  // The function code is the second byte; with only one byte the length is still unknown.
  size_t length = buffer_.size() >= 2 ? RequestLength(buffer_[1]) : 0;
  if (length == 0) {
    bool quiet = now - lastByte_ >= silence_;
    if (!quiet) return std::nullopt;
    if (buffer_.size() < 2) {
      // A lone byte after the silence is noise.
      if (now - lastByte_ >= staleAfter_) buffer_.clear();
      return std::nullopt;
    }
    // Unknown function after silence: everything buffered is taken as one frame.
    length = buffer_.size();
  } else if (buffer_.size() < length) {
    if (now - lastByte_ >= staleAfter_) buffer_.clear();
    return std::nullopt;
  }
  std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
  return frame;
}

std::optional<RequestSplitter::Clock::time_point> RequestSplitter::Deadline() const {
  if (buffer_.empty()) return std::nullopt;
  bool known = buffer_.size() >= 2 && RequestLength(buffer_[1]) != 0;
  // A known length or a lone byte can only expire after staleAfter; an unknown function completes
  // after silence.
  return lastByte_ + (known || buffer_.size() < 2 ? staleAfter_ : silence_);
}

}  // namespace quort61::sim
