// The four register operations and their retries over both processors.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "link/link_impl.h"

namespace quort61::link {
namespace {

using std::chrono::milliseconds;

constexpr int kReadAttempts = 5;
constexpr milliseconds kPauseAfterError{540};
constexpr milliseconds kPauseAfterMismatch{54};
// Register 9 changes faster than the two processors can be read one after
// the other; its bit 7 is not compared at all.
constexpr milliseconds kPauseAfterMismatchSignals{108};
// Clears bit 7 only, so 0x0180 and 0x0100 compare equal.
constexpr uint16_t kSignalsCompareMask = 0xFF7F;
// How often a pause looks whether its read was stopped.
constexpr milliseconds kStopCheckPeriod{20};

constexpr uint8_t kReadHolding = 3;
constexpr uint8_t kReadInput = 4;
constexpr uint8_t kWriteSingle = 6;
constexpr uint8_t kReportIdentity = 17;
constexpr uint16_t kReadAnswerSize = 3;
constexpr uint16_t kWriteAnswerSize = 4;
constexpr uint16_t kIdentityAnswerSize = 23;
constexpr uint8_t kIdentityByteCount = 22;
// Release text: identity bytes 11..18, counting the byte count as byte 1.
constexpr size_t kReleaseOffset = 10;
constexpr size_t kReleaseSize = 8;

// Request data is two 2-byte words, each high byte first; address "9" with "1" gives 00 09 00 01.
Bytes Words(const std::string& first, const std::string& second) {
  const auto a = RegisterWord(first);
  const auto b = RegisterWord(second);
  return {a[0], a[1], b[0], b[1]};
}

// Slaves a write or identity read addresses, in order; empty for a target
// that names neither processor.
std::vector<uint8_t> Slaves(LinkTarget target) {
  if (target == 1) return {1};
  if (target == 2) return {2};
  if (target == kBothProcessors) return {1, 2};
  return {};
}

// Any slave other than 1 takes the processor 2 code.
LinkError ForSlave(uint8_t slave, LinkError micro1, LinkError micro2) {
  return slave == 1 ? micro1 : micro2;
}

}  // namespace

LinkError Link::Impl::ReadOnce(uint8_t slave, uint8_t function, const Bytes& request,
                               uint16_t& value) {
  // On success, Transact leaves exactly 3 bytes: a byte count that must be 2, then the register's
  // value, high byte first. For example, 02 01 2C reads as 300.
  Bytes reply;
  if (LinkError e = self.Transact(slave, function, request, reply, kReadAnswerSize,
                                  timeout))
    return e;
  if (reply[0] != 2) return ForSlave(slave, kBadCountMicro1, kBadCountMicro2);
  value = static_cast<uint16_t>((reply[1] << 8) | reply[2]);
  return kLinkOk;
}

bool Link::Impl::PauseUnlessStopped(Clock::Duration pause, const StopAsked& stopAsked) {
  // Without a stop test, the whole pause is one sleep.
  if (!stopAsked) {
    clock.SleepFor(pause);
    return true;
  }
  const auto until = clock.Now() + pause;
  // Sleeps in 20 ms slices, the last one shortened to end at the deadline, so a stop is seen
  // within about 20 ms.
  for (auto now = clock.Now(); now < until; now = clock.Now()) {
    if (stopAsked()) return false;
    clock.SleepFor(std::min<Clock::Duration>(kStopCheckPeriod, until - now));
  }
  // A last check after the pause, so a stop asked during the final slice is not missed.
  return !stopAsked();
}

LinkError Link::Impl::ReadRegister(uint8_t function, LinkTarget target,
                                   const std::string& address, std::string& value,
                                   const StopAsked& stopAsked) {
  // An opening failure returns before any attempt, with no retry.
  if (LinkError e = OpenFromSettings()) return e;
  const Bytes request = Words(address, "1");
  const auto stopped = [&stopAsked] { return stopAsked && stopAsked(); };
  // A failure met after the stop is nobody's concern any more.
  const auto failed = [&stopped](LinkError e) { return stopped() ? LinkError{kCancelled} : e; };

  if (target == 1 || target == 2) {
    const auto slave = static_cast<uint8_t>(target);
    for (int attempt = 1;; ++attempt) {
      if (stopped()) return kCancelled;
      uint16_t read = 0;
      const LinkError e = ReadOnce(slave, function, request, read);
      if (e == kLinkOk) {
        value = std::to_string(read);
        return kLinkOk;
      }
      // The last failure's own code is returned, not kNoValidTarget.
      if (attempt == kReadAttempts) return failed(e);
      if (!PauseUnlessStopped(kPauseAfterError, stopAsked)) return kCancelled;
    }
  }

  if (target == kBothProcessors) {
    // Only the exact text "9" selects the looser compare; "09" compares all 16 bits.
    const bool signals = address == "9";
    const uint16_t mask = signals ? kSignalsCompareMask : 0xFFFF;
    for (int attempt = 1;; ++attempt) {
      if (stopped()) return kCancelled;
      uint16_t first = 0;
      uint16_t second = 0;
      // Processor 1 is read first. A failure of either exchange counts as one failed attempt, and
      // both are read again.
      LinkError e = ReadOnce(1, function, request, first);
      if (e == kLinkOk) {
        if (stopped()) return kCancelled;
        e = ReadOnce(2, function, request, second);
      }
      if (e != kLinkOk) {
        if (attempt == kReadAttempts) return failed(e);
        if (!PauseUnlessStopped(kPauseAfterError, stopAsked)) return kCancelled;
        continue;
      }
      if ((first & mask) == (second & mask)) {
        // The value returned is processor 1's, unmasked, so bit 7 of register 9 comes from
        // processor 1 alone.
        value = std::to_string(first);
        return kLinkOk;
      }
      // A mismatch that lasts through all 5 attempts reports 0xA3 rather than either value.
      if (attempt == kReadAttempts) return failed(kMicrosDisagree);
      if (!PauseUnlessStopped(signals ? kPauseAfterMismatchSignals : kPauseAfterMismatch,
                              stopAsked))
        return kCancelled;
    }
  }

  // Reached only for a target other than 1, 2 or 12.
  return kNoValidTarget;
}

LinkError Link::Impl::WriteRegister(LinkTarget target, const std::string& address,
                                    const std::string& value) {
  if (LinkError e = OpenFromSettings()) return e;
  const std::vector<uint8_t> slaves = Slaves(target);
  // Writing nothing is not a success to hand back.
  if (slaves.empty()) return kNoValidTarget;

  const Bytes request = Words(address, value);
  // There are no retries. Processor 1 is written first, so a failure on processor 2 leaves
  // processor 1 already holding the new value.
  for (const uint8_t slave : slaves) {
    Bytes echo;
    if (LinkError e = self.Transact(slave, kWriteSingle, request, echo, kWriteAnswerSize,
                               timeout))
      return e;
    // The echo must repeat the request's four bytes: the first two are the address, the last two
    // the value.
    if (echo[0] != request[0] || echo[1] != request[1])
      return ForSlave(slave, kBadEchoAddressMicro1, kBadEchoAddressMicro2);
    if (echo[2] != request[2] || echo[3] != request[3])
      return ForSlave(slave, kBadEchoValueMicro1, kBadEchoValueMicro2);
  }
  return kLinkOk;
}

LinkError Link::Impl::ReadIdentity(LinkTarget target, std::string& release) {
  if (LinkError e = OpenFromSettings()) return e;
  const std::vector<uint8_t> slaves = Slaves(target);
  // An unchanged output would pass for the device's release.
  if (slaves.empty()) return kNoValidTarget;

  std::vector<std::string> releases;
  for (const uint8_t slave : slaves) {
    Bytes answer;
    // The identity request carries no data. The answer is 23 bytes: a byte count of 22, then the
    // identity bytes.
    if (LinkError e = self.Transact(slave, kReportIdentity, {}, answer, kIdentityAnswerSize,
                               timeout))
      return e;
    if (answer[0] != kIdentityByteCount)
      return ForSlave(slave, kBadCountMicro1, kBadCountMicro2);
    // The release is answer[10] through answer[17], eight bytes kept as text.
    releases.emplace_back(answer.begin() + kReleaseOffset,
                          answer.begin() + kReleaseOffset + kReleaseSize);
  }
  // With both processors, differing release texts fail even though each answer was valid on its
  // own.
  if (releases.size() == 2 && releases[0] != releases[1]) return kMicrosDisagree;
  // releases is never empty here, since each slave either returned early or added one.
  release = releases.front();
  return kLinkOk;
}

LinkError Link::ReadInputRegister(LinkTarget target, const std::string& address,
                                  std::string& value, const StopAsked& stopAsked) {
  // Each public operation runs alone under lineMutex. Any code other than 0 or kCancelled is shown
  // through ReportLinkError afterwards.
  return impl_->Exclusively(
      [&] { return impl_->ReadRegister(kReadInput, target, address, value, stopAsked); });
}

LinkError Link::ReadHoldingRegister(LinkTarget target, const std::string& address,
                                    std::string& value, const StopAsked& stopAsked) {
  return impl_->Exclusively(
      [&] { return impl_->ReadRegister(kReadHolding, target, address, value, stopAsked); });
}

LinkError Link::WriteRegister(LinkTarget target, const std::string& address,
                              const std::string& value) {
  return impl_->Exclusively([&] { return impl_->WriteRegister(target, address, value); });
}

LinkError Link::ReadDeviceIdentity(LinkTarget target, std::string& release) {
  return impl_->Exclusively([&] { return impl_->ReadIdentity(target, release); });
}

}  // namespace quort61::link
