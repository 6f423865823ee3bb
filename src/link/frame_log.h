#pragma once
// Optional record of every frame on the line, for a link that misbehaves.
// Enabled when the environment variable QUORT61_FRAME_LOG names a file; each
// line is appended as "<local time> <TX|RX|--> <hex bytes or note>", the time
// as "2026-03-14T09:05:33.120+01:00", so a log can be matched with a trace's
// start time and with the logs of other programs.
// The PIN (register 2) is a secret: frames that carry its value show "**"
// from the value field to the end of the frame, CRC included, since a CRC
// over two unknown bytes gives them away.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"

namespace quort61::link {

// Index of the first secret byte of `frame`, or frame.size() when nothing in
// it is secret. `request` is the data of the request the frame belongs to
// (address first); `answer` tells a device answer from the request itself.
size_t SecretOffset(uint8_t function, const std::vector<uint8_t>& request, bool answer,
                    const std::vector<uint8_t>& frame);

// "01 03 00 02 ** **": bytes from `secretFrom` on are masked.
std::string MaskedHex(const std::vector<uint8_t>& frame, size_t secretFrom);

// ISO 8601 local time with milliseconds and the offset from UTC, from the
// broken-down local time of `seconds` and the milliseconds past it:
// "2026-03-14T09:05:33.120+01:00".
std::string LocalTimeStamp(std::time_t seconds, int milliseconds);

class FrameLog {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  // Empty path: the log is off. The file is created with mode 0600; a
  // symbolic link, a device, a FIFO or a folder at the path is refused and
  // the log stays off (see Problem()). `clock` is the one the link's times
  // come from; a frame's wall-clock time is `wallNow` less how long ago it
  // was on `clock`, so an answer keeps its arrival time.
  FrameLog(std::string path, Clock& clock,
           WallClock wallNow = [] { return std::chrono::system_clock::now(); });
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  static std::string PathFromEnvironment();

  bool Enabled() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Why a log that was asked for is not written ("it is a symbolic link");
  // empty when it is, or when none was asked for.
  const std::string& Problem() const { return problem_; }
  void Frame(Clock::TimePoint when, const char* direction, uint8_t function,
             const std::vector<uint8_t>& request, const std::vector<uint8_t>& frame);
  void Note(Clock::TimePoint when, const std::string& text);

 private:
  void Append(Clock::TimePoint when, const std::string& rest);
  std::string path_;
  Clock& clock_;
  WallClock wallNow_;
  std::string problem_;
  int fd_ = -1;
};

}  // namespace quort61::link
