/*
 * Writes one timestamped line per frame or note to an append-only log whose path comes from the
 * QUORT61_FRAME_LOG environment variable. Frames are written as hex, and from the value of the
 * register kPinRegister onward, including the CRC, bytes are masked as "**". Append turns a
 * monotonic time point into wall time by subtracting how long ago it was from wallNow_, and
 * LocalTimeStamp formats it with the local offset.
 */
#include "link/frame_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/file_size_signal.h"
#include "platform/files.h"

namespace quort61::link {
namespace {

constexpr uint16_t kPinRegister = 2;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as months of the previous year, so a leap day falls at the end of a
  // year; 1970-03-01 gives day 59.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool CarriesPin(uint8_t function, const std::vector<uint8_t>& request) {
  if (function != 3 && function != 4 && function != 6) return false;
  // request[0..1] is the register number, big-endian; only register kPinRegister with function 3,
  // 4 or 6 has masking.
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
  // A write frame is device, function, register, register, value: for example 01 06 00 02 12 34
  // plus CRC logs as 01 06 00 02 ** ** ** **.
  if (function == 6) offset = 4;
  else if (answer) offset = 3;
  // An exception answer has the function byte's high bit set and is logged unmasked.
  if (answer && frame.size() >= 2 && frame[1] >= 0x80) offset = frame.size();
  // An offset past the end masks nothing.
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

std::string LocalTimeStamp(std::time_t seconds, int milliseconds) {
  const std::tm local = platform::LocalTime(seconds);
  // The local time read as if it were UTC, less the real instant: the
  // offset, with summer time, without a call that differs between systems.
  const int64_t asUtc =
      DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // For example, a local clock two hours ahead gives 7200 s, so +120 minutes and "+02:00"; -330
  // minutes gives "-05:30".
  const int64_t offsetMinutes = (asUtc - static_cast<int64_t>(seconds)) / 60;
  const int64_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02lld:%02lld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, milliseconds, offsetMinutes < 0 ? '-' : '+',
                static_cast<long long>(offset / 60), static_cast<long long>(offset % 60));
  return stamp;
}

FrameLog::FrameLog(std::string path, Clock& clock, WallClock wallNow)
    : path_(std::move(path)), clock_(clock), wallNow_(std::move(wallNow)) {
  if (path_.empty()) return;
  // Done before opening, so that a write past a file size limit fails instead of ending the tool.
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
  // Any direction starting with 'R' is treated as an answer for masking.
  const bool answer = direction[0] == 'R';
  Append(when, std::string(direction) + " " +
                   MaskedHex(frame, SecretOffset(function, request, answer, frame)));
}

void FrameLog::Note(Clock::TimePoint when, const std::string& text) {
  if (Enabled()) Append(when, "-- " + text);
}

void FrameLog::Append(Clock::TimePoint when, const std::string& rest) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto ago = clock_.Now() - when;
  // The event's wall time is now on the wall clock less the time since `when` on the monotonic
  // clock.
  const auto wall = duration_cast<milliseconds>((wallNow_() - ago).time_since_epoch()).count();
  // Floor division: a time before 1970 still gets 0..999 milliseconds.
  const int64_t ms = ((wall % 1000) + 1000) % 1000;
  const auto seconds = static_cast<std::time_t>((wall - ms) / 1000);
  // One write per line: appends from two tools on one file stay whole.
  const std::string line = LocalTimeStamp(seconds, static_cast<int>(ms)) + " " + rest + "\n";
  // The result of write is not used; a failed write loses only that line.
  [[maybe_unused]] const ssize_t n = ::write(fd_, line.data(), line.size());
}

}  // namespace quort61::link
