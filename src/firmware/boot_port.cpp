/*
 * Drives the boot loaders of both processors over a serial line: opening the port, timed byte
 * exchanges, and the retried command steps of a firmware load. Every step goes through
 * BootExchange, which discards stale input, writes, then polls until enough bytes have arrived or
 * the limit passes. Attempts tries a step up to three times with a pause specific to the step, and
 * turns the last failure into selector * 100 + a step code. ReadBootRelease stores each
 * processor's release in releases_; EnableMicro and DisableMicro send nothing until it has run.
 * Line failures leave their reason in failureDetail_.
 */
#include "firmware/boot_port.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include "platform/serial.h"

namespace quort61::firmware {

namespace {

using namespace std::chrono_literals;

constexpr int kAttempts = 3;

// Reply time limits, seconds.
constexpr float kSyncLimit = 0.05f;
// Limit for an echoed command byte; page program and page read get the longer page limit.
constexpr float kCommandLimit = 0.1f;
constexpr float kPageLimit = 1.0f;

constexpr uint8_t kReadRelease = 0x00;
constexpr uint8_t kEnable = 0x41;
constexpr uint8_t kDisable = 0x40;
constexpr uint8_t kEraseParameters = 0x6B;
// Processor-1 command bytes; page commands add the page number to kProgramBase or kReadBase.
constexpr uint8_t kProgramBase = 0x20;
constexpr uint8_t kReadBase = 0x40;

std::string Reason(const link::PortStatus& status) {
  return status.what + ": " + std::error_code(status.error, std::generic_category()).message();
}

// Whole microseconds: 0.05f is a hair above 0.05 as a float.
std::chrono::microseconds Seconds(float seconds) {
  // Zero, negative and NaN limits become 0, so an exchange with such a limit ends on its first
  // poll with a time-out.
  if (!(seconds > 0)) return std::chrono::microseconds(0);
  // 0.05f becomes 50000 us and 0.1f becomes 100000 us.
  return std::chrono::microseconds(std::llround(static_cast<double>(seconds) * 1e6));
}

char HexDigit(int nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

}  // namespace

// Wait between attempts and the codes of a failed third attempt.
struct BootPort::Step {
  Clock::Duration wait;
  // Added to selector * 100 when the third attempt got no reply; wrongReply is used when its reply
  // differed.
  int noReply;
  int wrongReply;
};

namespace {
// Pauses between attempts: 0.2 s for commands, 1 s for page program and read, 0.1 s for the
// parameter erase.
constexpr std::chrono::milliseconds kShortWait{200};
constexpr std::chrono::milliseconds kPageWait{1000};
constexpr std::chrono::milliseconds kParameterWait{100};
}  // namespace

uint8_t CommandFor(int selector, uint8_t processor1Byte) {
  // Example: kEnable 0x41 for selector 2 is 0xC1; selector 1, or any other value, keeps the byte
  // as it is.
  return selector == 2 ? static_cast<uint8_t>(processor1Byte + 0x80) : processor1Byte;
}

std::string BootReleaseText(uint8_t release) {
  return std::string{HexDigit(release >> 4), '.', HexDigit(release)};
}

BootPort::BootPort(UserDialogs& dialogs, Clock& clock, link::PortFactory factory)
    : dialogs_(dialogs), clock_(clock), factory_(std::move(factory)) {}

BootPort::~BootPort() { CloseBootPort(); }

int BootPort::OpenBootPort(int port, const std::string& configured) {
  // Any earlier port is closed first, and an earlier failure detail is cleared.
  CloseBootPort();
  failureDetail_.clear();
  path_ = link::ResolvePortPath(port, configured);
  if (port < 1 || port > 8) {
    failureDetail_ = "COM" + std::to_string(port) + " is not one of COM1 to COM8";
    return 1;
  }
  // An empty factory falls back to the platform serial port.
  port_ = factory_ ? factory_() : platform::MakeSerialPort();
  if (!port_) {
    failureDetail_ = path_ + ": no port";
    return 1;
  }
  link::PortStatus status = port_->Open(path_);
  if (status.Ok()) status = port_->Configure({kBootBaud, link::Parity::None, 1});
  if (!status.Ok()) {
    failureDetail_ = path_ + ": " + Reason(status);
    // A port that opened but failed to configure is closed and dropped, so IsOpen stays false.
    port_->Close();
    port_.reset();
    return 1;
  }
  return 0;
}

void BootPort::CloseBootPort() {
  if (port_) port_->Close();
  port_.reset();
}

void BootPort::LineFailed(const link::PortStatus& status) {
  failureDetail_ = path_ + ": " + Reason(status);
}

int BootPort::BootExchange(const Bytes& tx, int send, Bytes& rx, size_t expected,
                           float limitSeconds) {
  rx.clear();
  if (!port_) {
    LineFailed({EBADF, "port not open"});
    return kExchangeTimeLimit;
  }
  link::SerialPort& port = *port_;
  // With send 0 nothing is written and no input is discarded; only the collection below runs.
  if (send > 0) {
    // A late reply to a failed attempt must not count for this one.
    size_t waiting = 0;
    link::PortStatus status = port.BytesWaiting(waiting);
    if (status.Ok() && waiting > 0) status = port.DiscardInput();
    if (status.Ok()) status = port.Write(tx.data(), tx.size());
    if (!status.Ok()) {
      LineFailed(status);
      return kExchangeTimeLimit;
    }
  }
  // Used by StartFirmware and by the command byte of ProgramPage: they write and return without
  // reading.
  if (expected == 0) return kExchangeDone;

  const auto limit = Seconds(limitSeconds);
  const auto start = clock_.Now();
  for (;;) {
    size_t waiting = 0;
    link::PortStatus status = port.BytesWaiting(waiting);
    if (status.Ok() && waiting > 0) {
      const size_t had = rx.size();
      rx.resize(had + waiting);
      size_t got = 0;
      status = port.Read(rx.data() + had, waiting, got);
      // Shrinks rx back to the bytes actually read.
      rx.resize(had + got);
    }
    if (!status.Ok()) {
      LineFailed(status);
      return kExchangeTimeLimit;
    }
    // A reply completed in the poll that passes the limit is a time-out.
    const auto now = clock_.Now();
    if (now - start >= limit) return kExchangeTimeLimit;
    if (rx.size() >= expected) return kExchangeDone;
    // Waits until bytes arrive or the rest of the limit passes; either way the loop polls again,
    // and the limit check ends it.
    if (port.WaitForBytes(start + limit - now) == link::WaitResult::Failed) {
      LineFailed(port.LastStatus());
      return kExchangeTimeLimit;
    }
  }
}

int BootPort::Attempts(const Step& step, int selector, const std::function<Outcome()>& attempt) {
  Outcome outcome = Outcome::Done;
  for (int n = 1; n <= kAttempts; ++n) {
    outcome = attempt();
    if (outcome == Outcome::Done) return 0;
    // No pause follows the last attempt.
    if (n < kAttempts) clock_.SleepFor(step.wait);
  }
  // Only the last outcome picks the code: for example, selector 2 with three wrong echoes on
  // enable gives 200 + 22 = 222.
  return selector * 100 + (outcome == Outcome::NoReply ? step.noReply : step.wrongReply);
}

int BootPort::EchoCommand(const Step& step, int selector, uint8_t processor1Byte) {
  const Bytes command{CommandFor(selector, processor1Byte)};
  return Attempts(step, selector, [&] {
    Bytes rx;
    // A time-out counts as no reply, even when some bytes were received.
    if (BootExchange(command, 1, rx, 1, kCommandLimit) != kExchangeDone) return Outcome::NoReply;
    return rx == command ? Outcome::Done : Outcome::WrongReply;
  });
}

int BootPort::ReadBootRelease(int selector) {
  const Bytes command{CommandFor(selector, kReadRelease)};
  uint8_t release = 0;
  // Both failure codes are 0, so a failed release read returns just selector * 100.
  const int code = Attempts({kShortWait, kReleaseNoReply, kReleaseNoReply}, selector, [&] {
    Bytes rx;
    if (BootExchange(command, 1, rx, 1, kCommandLimit) != kExchangeDone) return Outcome::NoReply;
    // Any single byte is accepted as the release, so this step never fails on content.
    release = rx.front();
    return Outcome::Done;
  });
  if (code != 0) return code;
  // Index 1 for selector 2, and index 0 for any other selector.
  releases_[static_cast<size_t>(selector == 2)] = release;
  dialogs_.SetProgressText("Found BOOT of microprocessor " + std::to_string(selector) +
                           " release " + BootReleaseText(release));
  return 0;
}

int BootPort::EnableMicro(int selector) {
  // A release below 1.3, or one not yet read (0), skips the command and counts as success.
  if (BootRelease(selector) < kEnableRelease) return 0;
  return EchoCommand({kShortWait, kEnableNoReply, kEnableBadReply}, selector, kEnable);
}

int BootPort::DisableMicro(int selector) {
  if (BootRelease(selector) < kEnableRelease) return 0;
  return EchoCommand({kShortWait, kDisableNoReply, kDisableBadReply}, selector, kDisable);
}

int BootPort::EraseParameters(int selector) {
  // The erase codes are shared with ErasePage; only the pause differs.
  return EchoCommand({kParameterWait, kEraseNoReply, kEraseBadReply}, selector, kEraseParameters);
}

int BootPort::ErasePage(int selector, int page) {
  // The page number itself is the command byte, with CommandFor's processor bit added.
  return EchoCommand({kShortWait, kEraseNoReply, kEraseBadReply}, selector,
                     static_cast<uint8_t>(page));
}

int BootPort::ProgramPage(int selector, int page, const Bytes& data) {
  const Bytes command{CommandFor(selector, static_cast<uint8_t>(kProgramBase + page))};
  return Attempts({kPageWait, kProgramNoReply, kProgramBadReply}, selector, [&] {
    Bytes rx;
    // The command byte is written without waiting; its echo is expected only after the data has
    // been sent.
    BootExchange(command, 1, rx, 0, 0);
    if (BootExchange(data, 1, rx, 1, kPageLimit) != kExchangeDone) return Outcome::NoReply;
    return rx == command ? Outcome::Done : Outcome::WrongReply;
  });
}

int BootPort::ReadPage(int selector, int page, const Bytes& data) {
  const Bytes command{CommandFor(selector, static_cast<uint8_t>(kReadBase + page))};
  return Attempts({kPageWait, kVerifyNoReply, kVerifyMismatch}, selector, [&] {
    Bytes rx;
    // Expects kPageSize bytes back; any difference from `data`, including in length, counts as a
    // mismatch.
    if (BootExchange(command, 1, rx, kPageSize, kPageLimit) != kExchangeDone)
      return Outcome::NoReply;
    return rx == data ? Outcome::Done : Outcome::WrongReply;
  });
}

int BootPort::SendSync() {
  Bytes rx;
  const int result = BootExchange({kSyncByte}, 1, rx, 1, kSyncLimit);
  // Both a time-out and any other reply byte give 1.
  return result == kExchangeDone && rx == Bytes{kSyncByte} ? 0 : 1;
}

void BootPort::StartFirmware() {
  Bytes rx;
  // The byte is written, and no reply is awaited.
  BootExchange({kStartByte}, 1, rx, 0, 0);
}

uint8_t BootPort::BootRelease(int selector) const {
  return releases_[static_cast<size_t>(selector == 2)];
}

}  // namespace quort61::firmware
