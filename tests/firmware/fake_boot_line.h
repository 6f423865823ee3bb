#pragma once
// Two boot loaders on an in-memory line, on the fake clock: enough of the
// device to run the update procedure byte-exact without waiting. Replies
// arrive `replyDelay` after the write; waiting moves the fake clock.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware/boot_port.h"
#include "platform/serial_port.h"
#include "support/fake_clock.h"

namespace quort61::firmware::test {

using namespace std::chrono_literals;
using quort61::test::FakeClock;

struct BootDevice {
  explicit BootDevice(FakeClock& clock) : clock(clock) {
    for (auto& f : flash) f.assign(16384, 0xFF);
  }

  FakeClock& clock;
  Clock::Duration replyDelay = 1ms;
  // The boot loaders answer from this time on (the device was switched off
  // and on); before it, everything sent is lost.
  Clock::TimePoint awakeFrom{};
  uint8_t release = 0x13;
  std::array<Bytes, 2> flash;
  std::array<bool, 2> enabled{};
  // Set by erase parameters.
  std::array<bool, 2> parametersErased{};
  bool started = false;
  // Faults: for a command byte, how many of its next commands get no reply
  // or a given reply instead of the right one.
  std::map<uint8_t, int> silent;
  std::map<uint8_t, std::pair<int, Bytes>> replace;
  int openError = 0;

  // Every write, in order; `commands` only the command bytes.
  std::vector<Bytes> written;
  std::vector<uint8_t> commands;
  std::vector<std::string> configured;

  struct Pending {
    Clock::TimePoint at;
    Bytes bytes;
  };
  std::deque<Pending> pending;
  Bytes arrived;  // delivered, not yet read
  std::optional<uint8_t> pageCommand;  // set while its page data comes
  Bytes pageData;

  void Deliver() {
    while (!pending.empty() && pending.front().at <= clock.Now()) {
      arrived.insert(arrived.end(), pending.front().bytes.begin(), pending.front().bytes.end());
      pending.pop_front();
    }
  }

  void Reply(uint8_t command, Bytes reply) {
    if (auto it = silent.find(command); it != silent.end() && it->second > 0) {
      --it->second;
      return;
    }
    if (auto it = replace.find(command); it != replace.end() && it->second.first > 0) {
      --it->second.first;
      reply = it->second.second;
    }
    pending.push_back({clock.Now() + replyDelay, std::move(reply)});
  }

  // Byte by byte, as a boot loader reads the line: after a program command
  // the next 512 bytes are its page, however they were split into writes.
  void Receive(const Bytes& data) {
    written.push_back(data);
    if (clock.Now() < awakeFrom || started) return;
    for (uint8_t byte : data) {
      if (started) return;
      if (!pageCommand) {
        Command(byte);
        continue;
      }
      pageData.push_back(byte);
      if (pageData.size() < static_cast<size_t>(kPageSize)) continue;
      const uint8_t command = *pageCommand;
      pageCommand.reset();
      const int cpu = command & 0x80 ? 1 : 0;
      const size_t at = static_cast<size_t>((command & 0x7F) - 0x20) * kPageSize;
      for (size_t i = 0; i < pageData.size(); ++i) flash[static_cast<size_t>(cpu)][at + i] &= pageData[i];
      pageData.clear();
      Reply(command, {command});
    }
  }

  void Command(uint8_t byte) {
    commands.push_back(byte);
    if (byte == kSyncByte) return Reply(byte, {byte});
    if (byte == kStartByte) {
      started = true;
      return;
    }
    const int cpu = byte & 0x80 ? 1 : 0;
    const uint8_t command = byte & 0x7F;
    auto& memory = flash[static_cast<size_t>(cpu)];
    if (command == 0x00) return Reply(byte, {release});
    if (command == 0x41 || command == 0x40) enabled[static_cast<size_t>(cpu)] = command == 0x41;
    if (command >= 2 && command <= 31)
      std::fill_n(memory.begin() + command * kPageSize, kPageSize, 0xFF);
    if (command >= 0x22 && command <= 0x3F) {
      pageCommand = byte;
      pageData.clear();
      return;
    }
    if (command >= 0x42 && command <= 0x5F) {
      const auto from = memory.begin() + (command - 0x40) * kPageSize;
      return Reply(byte, Bytes(from, from + kPageSize));
    }
    if (command == 0x6B) parametersErased[static_cast<size_t>(cpu)] = true;
    Reply(byte, {byte});
  }

  size_t Count(uint8_t command) const {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
  }
};

class BootLine final : public link::SerialPort {
 public:
  explicit BootLine(BootDevice& device) : device_(device) {}

  link::PortStatus Open(const std::string& path) override {
    device_.configured.push_back("open " + path);
    if (device_.openError != 0) return {device_.openError, "open"};
    return {};
  }
  link::PortStatus Configure(const link::LineSettings& s) override {
    device_.configured.push_back(std::to_string(s.baud) + " " +
                                 (s.parity == link::Parity::None ? "N" : "P") +
                                 std::to_string(s.stopBits));
    return {};
  }
  link::PortStatus BytesWaiting(size_t& count) override {
    device_.Deliver();
    count = device_.arrived.size();
    return {};
  }
  link::PortStatus Read(uint8_t* data, size_t size, size_t& got) override {
    device_.Deliver();
    got = std::min(size, device_.arrived.size());
    std::copy_n(device_.arrived.begin(), got, data);
    device_.arrived.erase(device_.arrived.begin(), device_.arrived.begin() + static_cast<long>(got));
    return {};
  }
  link::PortStatus Write(const uint8_t* data, size_t size) override {
    device_.Receive(Bytes(data, data + size));
    return {};
  }
  link::PortStatus DiscardInput() override {
    device_.Deliver();
    device_.arrived.clear();
    return {};
  }
  void Close() override {}
  link::WaitResult WaitForBytes(Clock::Duration timeout) override {
    device_.Deliver();
    if (!device_.arrived.empty()) return link::WaitResult::Ready;
    const auto until = device_.clock.Now() + timeout;
    if (!device_.pending.empty() && device_.pending.front().at <= until) {
      device_.clock.Advance(device_.pending.front().at - device_.clock.Now());
      return link::WaitResult::Ready;
    }
    if (timeout > Clock::Duration::zero()) device_.clock.Advance(timeout);
    return link::WaitResult::Timeout;
  }
  link::PortStatus LastStatus() const override { return {EIO, "wait"}; }

 private:
  BootDevice& device_;
};

inline link::PortFactory FactoryFor(BootDevice& device) {
  return [&device] { return std::make_unique<BootLine>(device); };
}

// A full image whose bytes differ from page to page and from the erased 0xFF.
inline Bytes TestImage(uint8_t seed, size_t size = 16384) {
  Bytes image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 31 + seed + i / 512) % 251);
  return image;
}

}  // namespace quort61::firmware::test
