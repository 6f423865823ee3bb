#pragma once
// State of one Link, shared by the files that implement it.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "link/frame_log.h"
#include "link/link.h"
#include "platform/serial_port.h"

namespace quort61::link {

struct Link::Impl {
  Impl(Link& self, ToolState& state, UserDialogs& dialogs, Clock& clock, PortFactory factory);

  // Marks the open port as lost and keeps the reason for the detail text.
  LinkError PortLost(const PortStatus& status);
  // OpenLinkPort from a copy of state.serial taken under the line's lock.
  LinkError OpenFromSettings();
  // Warns once when the frame log asked for cannot be written.
  void WarnOfFrameLogOnce();
  // One register operation alone on the line (the trace sampler and a
  // command may both reach for it); its failure is shown once the line is
  // free again, so no box is open while another thread waits for the line.
  template <class Operation>
  LinkError Exclusively(Operation&& operation) {
    WarnOfFrameLogOnce();
    LinkError code;
    {
      std::lock_guard lock(lineMutex);
      code = operation();
    }
    if (code == kCancelled) return code;
    return self.ReportLinkError(code);
  }
  // "COM1 = /dev/ttyS0": the port as the user names it and the device
  // behind it, for every failure's detail.
  std::string PortIdentity() const;
  std::chrono::nanoseconds TimeLimit() const;
  // Sleeps out what is left of the silence owed after the last accepted
  // answer; nothing when none is owed.
  void WaitOutSilence();
  // Sleeps `pause` between attempts; false as soon as `stopAsked` says so.
  bool PauseUnlessStopped(Clock::Duration pause, const StopAsked& stopAsked);

  // One read exchange and its byte-count check: 0, an exchange code, or
  // 0xA1/0xA2.
  LinkError ReadOnce(uint8_t slave, uint8_t function, const Bytes& request, uint16_t& value);
  LinkError ReadRegister(uint8_t function, LinkTarget target, const std::string& address,
                         std::string& value, const StopAsked& stopAsked);
  LinkError WriteRegister(LinkTarget target, const std::string& address, const std::string& value);
  LinkError ReadIdentity(LinkTarget target, std::string& release);

  Link& self;
  ToolState& state;
  UserDialogs& dialogs;
  Clock& clock;
  PortFactory factory;

  // Held for each exchange, opening and closing, and for a register
  // operation's retries.
  std::recursive_mutex lineMutex;
  std::unique_ptr<SerialPort> port;
  std::atomic<bool> open{false};
  std::string portName;
  std::string portPath;
  std::string failureDetail;
  LineSettings line;
  // Answer time limit (seconds) of state.serial, copied when the port opened.
  float timeout = 1.0f;
  std::chrono::nanoseconds quietTime{0};
  // End of the silence after the last accepted answer, counted from its
  // arrival. It is slept before the next frame leaves (or the port closes),
  // so whatever the caller does in between costs no extra time on the line.
  bool silenceOwed = false;
  Clock::TimePoint silenceUntil{};
  FrameLog frameLog;
  std::once_flag frameLogWarning;
};

// Seconds of a time limit as a duration; NaN and negatives give 0, and very
// large values are capped at a day rather than overflowing.
std::chrono::nanoseconds SecondsToDuration(float seconds);

}  // namespace quort61::link
