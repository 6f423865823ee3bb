#pragma once
// The simulated QUORT61: one event loop that reads the pty, answers in the
// register protocol or as the boot loaders, times the answers like the real
// line, runs the power cycles and keeps the state file current.
#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "boot_loader.h"
#include "device.h"
#include "pty_line.h"
#include "request_splitter.h"
#include "rtu_slave.h"
#include "sim_options.h"

namespace quort61::sim {

class Simulator {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Simulator(SimOptions options);
  // Serves until SIGTERM or SIGINT. 0 after a clean end, 1 when the line or
  // the files cannot be set up (the reason goes to stderr).
  int Run();

 private:
  enum class Mode { Registers, Off, BootWindow, BootLoader };
  struct Pending {
    Clock::time_point due;
    Clock::time_point arrival;  // of the request
    Bytes bytes;
    bool dropStale = true;
    bool secret = false;
  };

  bool SetUp(std::string& error);
  void OnBytes(const uint8_t* data, size_t size, Clock::time_point now);
  void OnRequest(const Bytes& frame, Clock::time_point now);
  void OnBoot(const uint8_t* data, size_t size, Clock::time_point now);
  void Schedule(Clock::time_point arrival, double frameSeconds, double extraMs, Bytes bytes, bool dropStale,
                bool secret);
  void SendDue(Clock::time_point now);
  void Advance(Clock::time_point now);
  void PowerCycle(Clock::time_point now);
  void EnterMode(Mode mode, Clock::time_point now);
  void RefreshOutputs(Clock::time_point now);
  void SaveState();
  void SaveFlash();
  Clock::time_point NextWake(Clock::time_point now) const;
  void Log(const std::string& text);
  void LogBytes(const char* direction, const Bytes& bytes, bool secret);
  double SecondsSincePowerOn(Clock::time_point now) const;

  SimOptions options_;
  Device device_;
  std::mt19937 random_;
  RtuSlave slave_;
  BootLoader boot_;
  RequestSplitter splitter_;
  PtyLine line_;
  std::deque<Pending> pending_;
  Clock::time_point lastSent_{};
  Mode mode_ = Mode::Registers;
  Clock::time_point start_;
  Clock::time_point powerOn_;
  Clock::time_point modeUntil_{};
  Clock::time_point powerCycleAt_ = Clock::time_point::max();
  std::ofstream log_;
};

}  // namespace quort61::sim
