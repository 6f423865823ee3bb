#pragma once
// An in-memory serial line on the fake clock, for byte-exact tests of the
// link. Each request written takes the next scripted answer; its chunks
// arrive at their offsets after the write. Waiting moves the fake clock.
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "link/crc.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "support/fake_clock.h"

namespace quort61::link::test {

using quort61::test::FakeClock;
using namespace std::chrono_literals;

struct Chunk {
  Clock::Duration after;  // since the request was written
  Bytes bytes;
};
using Answer = std::vector<Chunk>;  // empty: the device stays silent

// Bytes followed by their CRC, low byte first.
inline Bytes WithCrc(std::initializer_list<uint8_t> bytes) {
  Bytes frame(bytes);
  const auto crc = FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());
  return frame;
}

inline Answer At(Clock::Duration after, Bytes bytes) { return {{after, std::move(bytes)}}; }
inline Answer Now(Bytes bytes) { return At(0ms, std::move(bytes)); }
inline Answer Silence() { return {}; }

struct MemoryLine {
  explicit MemoryLine(FakeClock& clock) : clock(clock) {}

  FakeClock& clock;
  std::deque<Answer> answers;  // one per request, in order
  Bytes stale;                 // already waiting before the next request
  int openError = 0;
  bool hungUp = false;
  std::function<void()> onWait;  // called each time the link waits for bytes

  std::vector<std::string> openedPaths;
  std::vector<LineSettings> configured;
  std::vector<Bytes> written;
  std::vector<Clock::TimePoint> writtenAt;
  int waitingCalls = 0;
  int readCalls = 0;
  int discards = 0;
  bool open = false;

  struct Pending {
    Clock::TimePoint at;
    Bytes bytes;
  };
  std::deque<Pending> pending;

  Bytes Arrived() {
    Bytes out = stale;
    for (const auto& p : pending)
      if (p.at <= clock.Now()) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
  }
  void TakeArrived() {
    stale.clear();
    while (!pending.empty() && pending.front().at <= clock.Now()) pending.pop_front();
  }
};

class MemoryPort final : public SerialPort {
 public:
  explicit MemoryPort(MemoryLine& line) : line_(line) {}

  PortStatus Open(const std::string& path) override {
    line_.openedPaths.push_back(path);
    if (line_.openError != 0) return {line_.openError, "open"};
    line_.open = true;
    return {};
  }
  PortStatus Configure(const LineSettings& settings) override {
    line_.configured.push_back(settings);
    return {};
  }
  PortStatus BytesWaiting(size_t& count) override {
    ++line_.waitingCalls;
    count = line_.Arrived().size();
    return {};
  }
  PortStatus Read(uint8_t* data, size_t size, size_t& got) override {
    ++line_.readCalls;
    Bytes arrived = line_.Arrived();
    got = std::min(size, arrived.size());
    std::copy_n(arrived.begin(), got, data);
    // Keep the rest for the next read.
    line_.TakeArrived();
    if (got < arrived.size())
      line_.stale.assign(arrived.begin() + static_cast<long>(got), arrived.end());
    return {};
  }
  PortStatus Write(const uint8_t* data, size_t size) override {
    line_.written.emplace_back(data, data + size);
    line_.writtenAt.push_back(line_.clock.Now());
    if (!line_.answers.empty()) {
      for (auto& chunk : line_.answers.front())
        line_.pending.push_back({line_.clock.Now() + chunk.after, chunk.bytes});
      line_.answers.pop_front();
    }
    return {};
  }
  PortStatus DiscardInput() override {
    ++line_.discards;
    line_.TakeArrived();
    return {};
  }
  void Close() override { line_.open = false; }
  WaitResult WaitForBytes(Clock::Duration timeout) override {
    if (line_.onWait) line_.onWait();
    if (line_.hungUp) return WaitResult::Failed;
    if (!line_.Arrived().empty()) return WaitResult::Ready;
    const auto until = line_.clock.Now() + timeout;
    for (const auto& p : line_.pending) {
      if (p.at > line_.clock.Now() && p.at <= until) {
        line_.clock.Advance(p.at - line_.clock.Now());
        return WaitResult::Ready;
      }
    }
    if (timeout > Clock::Duration::zero()) line_.clock.Advance(timeout);
    return WaitResult::Timeout;
  }
  PortStatus LastStatus() const override { return {EIO, "wait (line hung up)"}; }

 private:
  MemoryLine& line_;
};

}  // namespace quort61::link::test
