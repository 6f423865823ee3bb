#include "link/frame_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/file_size_signal.h"
#include "platform/files.h"

namespace quort61::link {
namespace {

constexpr uint16_t kPinRegister = 2;

bool CarriesPin(uint8_t function, const std::vector<uint8_t>& request) {
  if (function != 3 && function != 4 && function != 6) return false;
  return request.size() >= 2 && ((request[0] << 8) | request[1]) == kPinRegister;
}

}  // namespace

size_t SecretOffset(uint8_t function, const std::vector<uint8_t>& request, bool answer,
                    const std::vector<uint8_t>& frame) {
  if (!CarriesPin(function, request)) return frame.size();
  // Write request and its echo: address, address, value. Read answer: byte
  // count, then the value. A read request and an exception answer carry no
  // value.
  size_t offset = frame.size();
  if (function == 6) offset = 4;
  else if (answer) offset = 3;
  if (answer && frame.size() >= 2 && frame[1] >= 0x80) offset = frame.size();
  return offset < frame.size() ? offset : frame.size();
}

std::string MaskedHex(const std::vector<uint8_t>& frame, size_t secretFrom) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(frame.size() * 3);
  for (size_t i = 0; i < frame.size(); ++i) {
    if (i > 0) out += ' ';
    if (i >= secretFrom) {
      out += "**";
    } else {
      out += kDigits[frame[i] >> 4];
      out += kDigits[frame[i] & 0x0F];
    }
  }
  return out;
}

FrameLog::FrameLog(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  IgnoreFileSizeSignal();
  fd_ = platform::OpenLogForAppend(path_, problem_);
}

FrameLog::~FrameLog() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FrameLog::PathFromEnvironment() {
  const char* path = std::getenv("QUORT61_FRAME_LOG");
  return path != nullptr ? path : "";
}

void FrameLog::Frame(Clock::TimePoint when, const char* direction, uint8_t function,
                     const std::vector<uint8_t>& request, const std::vector<uint8_t>& frame) {
  if (!Enabled()) return;
  const bool answer = direction[0] == 'R';
  Append(when, std::string(direction) + " " +
                   MaskedHex(frame, SecretOffset(function, request, answer, frame)));
}

void FrameLog::Note(Clock::TimePoint when, const std::string& text) {
  if (Enabled()) Append(when, "-- " + text);
}

void FrameLog::Append(Clock::TimePoint when, const std::string& rest) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%lld.%03lld ", static_cast<long long>(us / 1000),
                static_cast<long long>(us % 1000));
  // One write per line: appends from two tools on one file stay whole.
  const std::string line = stamp + rest + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd_, line.data(), line.size());
}

}  // namespace quort61::link
