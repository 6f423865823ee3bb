/*
 * Runs the simulated device on a pseudo-terminal. Run blocks the stop and power-cycle signals into
 * a signalfd, calls SetUp, then loops on ppoll over the line and that descriptor until the
 * deadline from NextWake. Incoming bytes are handled by mode: dropped while off, scanned for the
 * sync byte in the boot window, fed to the boot loader once synchronised, or split into register
 * requests for the RTU slave. Answers are not written at once. They are queued in pending_ with a
 * due time that models the line, and Advance sends them, moves between modes on their deadlines
 * and recomputes the output register. Mode changes, holding writes and output changes rewrite the
 * state file when one is set.
 */
#include "simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "signal_model.h"
#include "state_file.h"

namespace quort61::sim {

namespace {

// Boot loader answers are timed at this fixed rate and character size whatever --baud and --parity
// say; those options govern register answers only.
constexpr int kBootBaud = 19200;
constexpr int kBootBitsPerChar = 10;  // 8N1
// Longest sleep of the event loop, so the time-driven outputs are recomputed at least this often
// even with no traffic.
constexpr auto kTick = std::chrono::milliseconds(50);
// A frame of unknown length ends after this much silence; a partial frame
// of known length is given up after the stale time.
constexpr auto kSilence = std::chrono::milliseconds(5);
constexpr auto kStale = std::chrono::milliseconds(100);
// How long before a due answer the loop stops sleeping and busy-waits instead.
constexpr auto kAnswerSpin = std::chrono::microseconds(100);

std::chrono::duration<double> Seconds(double s) { return std::chrono::duration<double>(s); }

// Used only when no --seed is given, so unseeded runs differ from each other.
std::random_device::result_type FreshSeed() { return std::random_device{}(); }

}  // namespace

// Members are initialised in their declaration order (options_, device_, random_, slave_, boot_,
// splitter_). That is why options_ is already moved in and random_ already seeded when slave_ and
// boot_ receive references to them; reordering the fields in the header would break this.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)),
      random_(options_.seed ? *options_.seed : FreshSeed()),
      slave_(options_, device_, random_),
      boot_(options_, device_),
      splitter_(kSilence, kStale) {}

// Both processors start from the same defaults, with the PIN and program from the options and the
// release written into flash. With a flash folder, an existing file replaces that flash. When the
// file is missing or unreadable, the in-memory flash is saved as a new file, and only a failed
// save aborts set-up.
bool Simulator::SetUp(std::string& error) {
  HoldingRegisters defaults = DefaultParameters();
  defaults[kPinRegister] = static_cast<uint16_t>(options_.pin);
  defaults[kProgramRegister] = static_cast<uint16_t>(options_.program);
  for (int p = 1; p <= 2; ++p) {
    Processor& cpu = device_.Cpu(p);
    cpu.holding = defaults;
    cpu.release = options_.release;
    PutReleaseInFlash(cpu.flash, options_.release);
    if (!options_.flash.empty()) {
      std::string file = FlashFile(options_.flash, p);
      if (!LoadFlash(file, cpu.flash) && !quort61::sim::SaveFlash(file, cpu.flash, error)) return false;
    }
  }
  if (!options_.log.empty()) {
    // Opened for appending, so repeated runs share one log.
    log_.open(options_.log, std::ios::app);
    if (!log_) {
      error = "cannot open the log " + options_.log;
      return false;
    }
  }
  if (!line_.Open(options_.link, error)) return false;
  // start_ is the zero of the log stamps. powerOn_ is the zero of the signal model and moves on at
  // each power-on and each exit from the boot loader.
  start_ = powerOn_ = Clock::now();
  // Only one power cycle is scheduled this way: Advance sets powerCycleAt_ back to max when it
  // fires.
  if (options_.powerCycleAfter >= 0)
    powerCycleAt_ = start_ + std::chrono::duration_cast<Clock::duration>(Seconds(options_.powerCycleAfter));
  // Fills holding register 0 before the first state file is written.
  RefreshOutputs(start_);
  SaveState();
  Log("serving on " + line_.SlaveName() + " as " + options_.link);
  return true;
}

// Signals are blocked and read from a signalfd, so they arrive as poll events instead of
// interrupting the loop. SIGUSR1 power-cycles the device; SIGTERM and SIGINT end the loop, and so
// does a ppoll error other than EINTR. Each of these ends returns 0.
int Simulator::Run() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // A write that would raise SIGPIPE then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

  std::string error;
  // SetUp runs only after the signals are blocked, so a signal sent during set-up waits in the
  // signalfd.
  if (signalFd < 0 || !SetUp(error)) {
    std::cerr << "quort61-sim: " << (signalFd < 0 ? std::string(std::strerror(errno)) : error) << "\n";
    if (signalFd >= 0) close(signalFd);
    return 1;
  }

  // Answers are due to the microsecond; the default slack of 50 us would
  // make every one late by up to that much.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  uint8_t buffer[4096];
  for (;;) {
    auto now = Clock::now();
    const auto wake = NextWake(now);
    // The last stretch before an answer is spun, not slept: this process
    // waking late would be charged to the client's timing.
    const bool answerNext = options_.lineTiming && !pending_.empty() && pending_.front().due == wake;
    // Example: when the front answer is due 3 ms from now, ppoll sleeps 2.9 ms and the last 0.1 ms
    // is spun below.
    const auto sleepUntil = answerNext ? wake - kAnswerSpin : wake;
    // A deadline already passed gives a zero timeout, so ppoll then only checks for ready input.
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(sleepUntil - now, Clock::duration::zero()));
    const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                           static_cast<long>(wait.count() % 1'000'000'000)};
    pollfd fds[2] = {{line_.MasterFd(), POLLIN, 0}, {signalFd, POLLIN, 0}};
    int n = ppoll(fds, 2, &timeout, nullptr);
    if (n < 0 && errno != EINTR) break;
    now = Clock::now();
    if (n > 0 && (fds[1].revents & POLLIN)) {
      signalfd_siginfo info{};
      if (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGUSR1) {
          PowerCycle(now);
        } else {
          Log("stopped by signal " + std::to_string(info.ssi_signo));
          break;
        }
      }
    }
    if (n > 0 && (fds[0].revents & POLLIN)) {
      size_t got = line_.Read(buffer, sizeof buffer);
      if (got > 0) OnBytes(buffer, got, now);
    }
    // The spin runs only when ppoll timed out. After input or a signal, Advance and the next pass
    // recompute the wake.
    if (n == 0 && answerNext)
      while (Clock::now() < wake) {
      }
    // Runs on every pass, whatever woke the loop.
    Advance(Clock::now());
  }
  close(signalFd);
  return 0;
}

// Earliest of: one tick, the first pending answer (Schedule keeps pending_ in due order, so the
// front is the earliest), the end of the off or boot window, the splitter's frame deadline, and
// the scheduled power cycle.
Simulator::Clock::time_point Simulator::NextWake(Clock::time_point now) const {
  auto wake = now + kTick;
  if (!pending_.empty()) wake = std::min(wake, pending_.front().due);
  if (mode_ == Mode::Off || mode_ == Mode::BootWindow) wake = std::min(wake, modeUntil_);
  if (auto d = splitter_.Deadline()) wake = std::min(wake, *d);
  return std::min(wake, powerCycleAt_);
}

// A power cycle due now comes first: it empties the queue and turns the device off, so no answer
// is sent after it. The else-if allows only one step per call, Off to BootWindow or BootWindow to
// Registers. When offSeconds is 0, the device is back in the boot window within the same call.
void Simulator::Advance(Clock::time_point now) {
  if (now >= powerCycleAt_) {
    powerCycleAt_ = Clock::time_point::max();
    PowerCycle(now);
  }
  if (mode_ == Mode::Off && now >= modeUntil_) {
    powerOn_ = now;
    EnterMode(Mode::BootWindow, now);
  } else if (mode_ == Mode::BootWindow && now >= modeUntil_) {
    EnterMode(Mode::Registers, now);
  }
  if (mode_ == Mode::Registers) {
    while (auto frame = splitter_.Next(now)) OnRequest(*frame, now);
  }
  SendDue(now);
  RefreshOutputs(now);
}

void Simulator::OnBytes(const uint8_t* data, size_t size, Clock::time_point now) {
  switch (mode_) {
    case Mode::Off:
      return;  // no power, nobody listens
    case Mode::Registers:
      splitter_.Feed(data, size, now);
      while (auto frame = splitter_.Next(now)) OnRequest(*frame, now);
      return;
    case Mode::BootWindow: {
      // Only the synchronisation byte holds the boot loaders.
      const uint8_t* sync = static_cast<const uint8_t*>(std::memchr(data, BootLoader::kSync, size));
      if (!sync) return;
      EnterMode(Mode::BootLoader, now);
      OnBoot(sync, size - static_cast<size_t>(sync - data), now);
      return;
    }
    case Mode::BootLoader:
      OnBoot(data, size, now);
      return;
  }
}

void Simulator::OnRequest(const Bytes& frame, Clock::time_point now) {
  // Marks an 8-byte function-6 write whose register address is the PIN register, so the logged
  // request is masked; whether the answer carries the PIN comes from the reply itself.
  bool secret = frame.size() == 8 && frame[1] == 6 && frame[2] == 0 && frame[3] == kPinRegister;
  LogBytes("rx", frame, secret);
  Reply reply = slave_.Handle(frame, SecondsSincePowerOn(now));
  if (!reply.note.empty()) Log(reply.note);
  if (reply.holdingChanged) SaveState();
  if (reply.answer.empty()) return;
  // Counts the request and the answer on the wire. Example: an 8-byte request and a 7-byte answer
  // at 115200 baud and 11 bits per character take 15 * 11 / 115200 ≈ 1.43 ms.
  double frameSeconds = static_cast<double>((frame.size() + reply.answer.size()) * options_.BitsPerChar()) /
                        options_.baud;
  Schedule(now, frameSeconds, reply.extraDelayMs, std::move(reply.answer), true, reply.secret);
}

void Simulator::OnBoot(const uint8_t* data, size_t size, Clock::time_point now) {
  LogBytes("rx", Bytes(data, data + size), false);
  // One chunk can complete several boot commands. Each answer is timed at the boot rate from its
  // own request length and queued with dropStale false, so boot answers are never flagged stale.
  for (BootReply& r : boot_.Feed(data, size)) {
    if (!r.note.empty()) Log(r.note);
    if (r.flashChanged) SaveFlash();
    if (r.holdingChanged) SaveState();
    if (!r.answer.empty()) {
      double frameSeconds =
          static_cast<double>((r.requestBytes + r.answer.size()) * kBootBitsPerChar) / kBootBaud;
      Schedule(now, frameSeconds, 0, std::move(r.answer), false, false);
    }
    // On leave, each processor's release is read again from flash, and an empty result keeps the
    // old one. Power-on time restarts, and any remaining replies and bytes of this chunk are
    // dropped.
    if (r.leave) {
      for (Processor& cpu : device_.cpu) {
        std::string release = ReleaseInFlash(cpu.flash);
        if (!release.empty()) cpu.release = release;
      }
      powerOn_ = now;
      EnterMode(Mode::Registers, now);
      return;  // what follows the start byte meets a firmware still starting
    }
  }
}

// due is arrival plus the extra delay, plus frame time and turnaround when line timing is on, then
// raised to the latest queued due time. Example: 1.43 ms frame + 1 ms turnaround gives 2.43 ms
// after arrival, unless the previous answer is due later. Without line timing only the extra delay
// counts.
void Simulator::Schedule(Clock::time_point arrival, double frameSeconds, double extraMs, Bytes bytes,
                         bool dropStale, bool secret) {
  double delay = extraMs / 1000.0;
  if (options_.lineTiming) delay += frameSeconds + options_.turnaroundMs / 1000.0;
  auto due = arrival + std::chrono::duration_cast<Clock::duration>(Seconds(delay));
  // Answers leave in the order their requests came.
  if (!pending_.empty()) due = std::max(due, pending_.back().due);
  pending_.push_back({due, arrival, std::move(bytes), dropStale, secret});
}

void Simulator::SendDue(Clock::time_point now) {
  while (!pending_.empty() && pending_.front().due <= now) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    // Unread bytes from before this request belong to an answer the client
    // gave up on; those sent after it are answers it is still to read.
    bool stale = p.dropStale && p.arrival > lastSent_;
    // Written before it is logged: the log must not delay the answer.
    bool sent = line_.Write(p.bytes, stale);
    LogBytes("tx", p.bytes, p.secret);
    if (!sent) Log("answer lost: nobody reads the line");
    // Set even when the write failed, so the next answer's stale check is measured from this
    // moment.
    lastSent_ = now;
  }
}

// Queued answers, partial frames and boot loader progress are discarded before going dark, so
// nothing from before the cycle is answered after it.
void Simulator::PowerCycle(Clock::time_point now) {
  pending_.clear();
  splitter_.Clear();
  boot_.Reset();
  EnterMode(Mode::Off, now);
}

// Only Off and BootWindow get a deadline. BootLoader lasts until the boot loader replies with
// leave. Entering Registers clears the splitter, so boot traffic or half a frame cannot start a
// request. Each change is logged, the outputs are recomputed (zero outside register mode) and the
// state is saved.
void Simulator::EnterMode(Mode mode, Clock::time_point now) {
  mode_ = mode;
  const char* name = "registers";
  switch (mode) {
    case Mode::Off:
      modeUntil_ = now + std::chrono::duration_cast<Clock::duration>(Seconds(options_.offSeconds));
      name = "off";
      break;
    case Mode::BootWindow:
      modeUntil_ = now + std::chrono::duration_cast<Clock::duration>(Seconds(options_.bootWindowSeconds));
      name = "boot";
      break;
    case Mode::BootLoader:
      name = "boot";
      break;
    case Mode::Registers:
      splitter_.Clear();
      break;
  }
  Log(std::string("mode ") + name + (mode == Mode::BootLoader ? " (synchronised)" : ""));
  RefreshOutputs(now);
  SaveState();
}

// Holding register 0 of each processor is replaced from the signal model in register mode and set
// to 0 otherwise, so whatever was stored there lasts only until the next refresh. The state file
// is rewritten only when a value changed, which keeps the tick from rewriting it every 50 ms.
void Simulator::RefreshOutputs(Clock::time_point now) {
  bool changed = false;
  for (int p = 1; p <= 2; ++p) {
    Processor& cpu = device_.Cpu(p);
    uint16_t outputs = 0;
    if (mode_ == Mode::Registers)
      outputs = EvaluateSignals(SecondsSincePowerOn(now), p, cpu.holding, options_.cycleSeconds).outputs;
    if (cpu.holding[0] != outputs) {
      cpu.holding[0] = outputs;
      changed = true;
    }
  }
  if (changed) SaveState();
}

void Simulator::SaveState() {
  if (options_.state.empty()) return;
  // The boot window and the synchronised boot loader both report as "boot". A failed write is only
  // logged.
  const char* mode = mode_ == Mode::Registers ? "registers" : mode_ == Mode::Off ? "off" : "boot";
  std::string error;
  if (!WriteStateFile(options_.state, mode, device_, options_.flash, error)) Log(error);
}

// Any flash change rewrites both processors' files. A failure is logged, and the other file is
// still written.
void Simulator::SaveFlash() {
  if (options_.flash.empty()) return;
  std::string error;
  for (int p = 1; p <= 2; ++p)
    if (!quort61::sim::SaveFlash(FlashFile(options_.flash, p), device_.Cpu(p).flash, error)) Log(error);
}

double Simulator::SecondsSincePowerOn(Clock::time_point now) const {
  return std::chrono::duration<double>(now - powerOn_).count();
}

void Simulator::Log(const std::string& text) {
  if (!log_.is_open()) return;
  char stamp[32];
  // Seconds since start with millisecond resolution, right-aligned in 10 columns.
  std::snprintf(stamp, sizeof stamp, "%10.3f ", std::chrono::duration<double>(Clock::now() - start_).count());
  log_ << stamp << text << "\n";
  // Flushed per line so a reader sees the log current while the simulator runs.
  log_.flush();
}

void Simulator::LogBytes(const char* direction, const Bytes& bytes, bool secret) {
  if (!log_.is_open()) return;
  // The PIN travels in a write to register 2 and in reads of it: everything
  // after the address (and the CRC, which would give it away) is masked.
  size_t maskFrom = bytes.size();
  // Read answers (function 3) are masked from byte 3, after address, function and byte count. A
  // write (function 6) is masked from byte 4, keeping its register address. Only the first 24
  // bytes are listed; the total length follows.
  if (secret) maskFrom = bytes.size() >= 2 && bytes[1] == 3 ? 3 : 4;
  std::string text = direction;
  constexpr size_t kShown = 24;
  for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += i >= maskFrom ? " xx" : hex;
  }
  if (bytes.size() > kShown) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  Log(text);
}

}  // namespace quort61::sim
