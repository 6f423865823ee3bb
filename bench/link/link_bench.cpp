// Reads one register from both processors through a pseudo-terminal whose
// other end behaves like the wire: each frame is held for the time its bits
// take at the configured rate before it is passed on, and the emulated
// device answers with no turnaround of its own. Prints the time per
// exchange next to the floor of the line (bench/shared/line_floor.h) and
// their ratio; gap_us is the time from an answer handed to the line until
// the next request came out of it, the silence plus what the tool adds.
//
//   build/bench/link/link_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/crc.h"
#include "link/line_settings.h"
#include "link/link.h"
#include "shared/line_floor.h"

namespace quort61::link {
namespace {

using Nanos = std::chrono::nanoseconds;

constexpr size_t kRequestSize = 8;  // slave, function, address, quantity, CRC
constexpr size_t kAnswerSize = 7;   // slave, function, count, value, CRC

class QuietDialogs final : public UserDialogs {
 public:
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowWarning(const std::string&, const std::string&) override {}
  void ShowError(const std::string&, const std::string& text, const std::string&) override {
    lastError = text;
  }
  bool AskOkCancel(const std::string&, const std::string&) override { return true; }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  std::string InputBox(const std::string&, const std::string&, const std::string&, bool) override {
    return {};
  }
  bool FileDialog(const FileDialogRequest&, std::string&) override { return false; }
  void SetStatusText(const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  void SetProgressValue(int) override {}
  std::string lastError;
};

timespec ToTimespec(Nanos t) {
  return {static_cast<time_t>(t.count() / 1'000'000'000), static_cast<long>(t.count() % 1'000'000'000)};
}

Nanos MonotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return Nanos(static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
}

// The wire and both processors on the master side of a pseudo-terminal.
class EmulatedLine {
 public:
  explicit EmulatedLine(const LineSettings& settings)
      : requestTime_(WireTime(settings, kRequestSize)), answerTime_(WireTime(settings, kAnswerSize)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
      ::ptsname_r(master_, name, sizeof name);
    slavePath_ = name;
    thread_ = std::thread([this] { Run(); });
  }
  ~EmulatedLine() {
    stop_ = true;
    thread_.join();
    ::close(master_);
  }
  const std::string& SlavePath() const { return slavePath_; }
  // From an answer handed to the pseudo-terminal until the next request
  // came out of it: the tool's silence plus both directions' delivery.
  double GapUs() const {
    return turnarounds_ == 0 ? 0.0
                             : static_cast<double>(turnaround_.count()) / 1000.0 /
                                   static_cast<double>(turnarounds_);
  }

 private:
  void Run() {
    uint8_t frame[64];
    size_t have = 0;
    Nanos firstByte{};
    while (!stop_) {
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      if (!(pfd.revents & POLLIN)) {
        ::usleep(200);  // no slave open yet
        continue;
      }
      const Nanos seen = MonotonicNow();
      const ssize_t n = ::read(master_, frame + have, sizeof frame - have);
      if (n <= 0) continue;
      if (have == 0) firstByte = seen;
      have += static_cast<size_t>(n);
      if (have < kRequestSize) continue;
      have = 0;

      const uint8_t slave = frame[0];
      uint8_t answer[kAnswerSize] = {slave, frame[1], 2, 0x00, 110};
      const auto crc = FrameCrc(answer, 5);
      answer[5] = crc[0];
      answer[6] = crc[1];
      // The request's last bit reaches the device, which answers at once;
      // the answer's last bit reaches the tool one answer time later.
      if (answeredAt_.count() != 0) {
        turnaround_ += firstByte - answeredAt_;
        ++turnarounds_;
      }
      HoldUntil(firstByte + requestTime_ + answerTime_);
      [[maybe_unused]] const ssize_t w = ::write(master_, answer, sizeof answer);
      answeredAt_ = MonotonicNow();
    }
  }

  // Sleeps, then spins the last stretch: the emulated wire must not add a
  // scheduler's wake-up delay to the tool's figure.
  static void HoldUntil(Nanos due) {
    constexpr Nanos kSpin{200'000};
    const timespec sleepUntil = ToTimespec(due - kSpin);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &sleepUntil, nullptr) == EINTR) {
    }
    while (MonotonicNow() < due) {
    }
  }

  Nanos requestTime_;
  Nanos answerTime_;
  Nanos answeredAt_{0};
  Nanos turnaround_{0};
  int64_t turnarounds_ = 0;
  int master_ = -1;
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void ReadBothProcessors(benchmark::State& st) {
  const auto baud = static_cast<int32_t>(st.range(0));
  const LineSettings settings = LineSettingsFor(baud, 2);
  EmulatedLine line(settings);
  ::setenv("QUORT61_COM1", line.SlavePath().c_str(), 1);

  ToolState state;
  state.serial.baud = baud;
  state.serial.parity = 2;
  QuietDialogs dialogs;
  bench::LineTraffic traffic;
  Link link(state, dialogs, SystemClock(), bench::CountingPorts(traffic));
  std::string value;
  if (link.ReadHoldingRegister(kBothProcessors, "7", value) != kLinkOk) {
    st.SkipWithError(("no link: " + dialogs.lastError).c_str());
    return;
  }

  traffic = {};
  std::vector<Nanos> times;
  times.reserve(static_cast<size_t>(st.max_iterations));
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    if (link.ReadHoldingRegister(kBothProcessors, "7", value) != kLinkOk) {
      st.SkipWithError(dialogs.lastError.c_str());
      break;
    }
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  Nanos spent{0};
  for (Nanos t : times) spent += t;
  const Nanos floor = bench::LineFloor(settings, traffic, Nanos(0));
  bench::ReportAgainstFloor(st, times, traffic, floor);
  const double exchanges = static_cast<double>(std::max<int64_t>(traffic.requests, 1));
  st.counters["exchange_us"] = static_cast<double>(spent.count()) / 1000.0 / exchanges;
  st.counters["silence_us"] = static_cast<double>(QuietTime(settings).count()) / 1000.0;
  st.counters["gap_us"] = line.GapUs();
  ::unsetenv("QUORT61_COM1");
}

// 1000 double reads at 115200 bit/s; 300 at 19200, where each exchange is
// ten times longer and 1000 would take over 20 s without telling more.
BENCHMARK(ReadBothProcessors)->Arg(115200)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBothProcessors)->Arg(19200)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quort61::link

BENCHMARK_MAIN();
