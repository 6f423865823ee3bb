#pragma once
// A device on an in-memory line that answers each register read at once
// with the value a function gives, for driving the real link and poll code
// on a fake clock. Waiting for a silent device moves the fake clock.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/crc.h"
#include "link/link.h"
#include "platform/serial_port.h"
#include "support/fake_clock.h"

namespace quort61::trace::test {

using quort61::test::FakeClock;

struct FakeDevice {
  // Value of register `address` read with `function` (3 holding, 4 input)
  // from processor `slave`.
  std::function<uint16_t(uint8_t slave, uint8_t function, uint16_t address)> value;
  // Answers this many requests, then nothing (< 0: always answers).
  long silentAfter = -1;
  // Fake time each answer takes to arrive.
  Clock::Duration answerTime{};
  long requests = 0;
};

class AnsweringPort final : public link::SerialPort {
 public:
  AnsweringPort(FakeDevice& device, FakeClock& clock) : device_(device), clock_(clock) {}

  link::PortStatus Open(const std::string&) override { return {}; }
  link::PortStatus Configure(const link::LineSettings&) override { return {}; }
  link::PortStatus BytesWaiting(size_t& count) override {
    count = pending_.size();
    return {};
  }
  link::PortStatus Read(uint8_t* data, size_t size, size_t& got) override {
    got = std::min(size, pending_.size());
    std::copy_n(pending_.begin(), got, data);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(got));
    return {};
  }
  link::PortStatus Write(const uint8_t* data, size_t size) override {
    ++device_.requests;
    if (device_.silentAfter >= 0 && device_.requests > device_.silentAfter) return {};
    if (size != 8 || (data[1] != 3 && data[1] != 4)) return {};
    clock_.Advance(device_.answerTime);
    const auto address = static_cast<uint16_t>((data[2] << 8) | data[3]);
    const uint16_t value = device_.value(data[0], data[1], address);
    link::Bytes answer{data[0], data[1], 2, static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value & 0xFF)};
    const auto crc = link::FrameCrc(answer.data(), answer.size());
    answer.insert(answer.end(), crc.begin(), crc.end());
    pending_.insert(pending_.end(), answer.begin(), answer.end());
    return {};
  }
  link::PortStatus DiscardInput() override {
    pending_.clear();
    return {};
  }
  void Close() override {}
  link::WaitResult WaitForBytes(Clock::Duration timeout) override {
    if (!pending_.empty()) return link::WaitResult::Ready;
    clock_.Advance(timeout);
    return link::WaitResult::Timeout;
  }
  link::PortStatus LastStatus() const override { return {EIO, "wait"}; }

 private:
  FakeDevice& device_;
  FakeClock& clock_;
  link::Bytes pending_;
};

// A link whose every opening gets a port to `device`.
inline std::unique_ptr<link::Link> FakeLink(ToolState& state, UserDialogs& dialogs,
                                            FakeClock& clock, FakeDevice& device) {
  return std::make_unique<link::Link>(state, dialogs, clock, [&device, &clock] {
    return std::make_unique<AnsweringPort>(device, clock);
  });
}

}  // namespace quort61::trace::test
