// The signals trace against quort61-sim with its line timing on: samples
// per second and skipped ticks over a run on pages 0 and 3 at 115200 and
// 19200 bit/s, each poll's mean and longest duration next to the least its
// frames take on the wire, and the CPU the tool's side spends (sampler
// thread and all, the simulator not counted) as a share of one core. Then
// saving and loading a full trace (99999 rows
// of 27 signals) next to a plain `cat` of the same file.
//
//   build/bench/trace/trace_bench                       (30 s per sampling run)
//   QUORT61_TRACE_BENCH_SECONDS=5 build/bench/trace/trace_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "link/line_settings.h"
#include "link/link.h"
#include "shared/line_floor.h"
#include "shared/quiet_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_commands.h"
#include "trace/trace_file.h"
#include "trace/trace_sampler.h"

extern char** environ;

namespace {

using namespace quort61;
using Clock = std::chrono::steady_clock;

constexpr auto kTurnaround = std::chrono::milliseconds(1);  // the simulator's default

double RunSeconds() {
  const char* text = std::getenv("QUORT61_TRACE_BENCH_SECONDS");
  const double seconds = text ? std::atof(text) : 30.0;
  return seconds > 0 ? seconds : 30.0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system time of this process so far, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Args: program, baud.
void BM_Sampling(benchmark::State& st) {
  const int program = static_cast<int>(st.range(0));
  const int baud = static_cast<int>(st.range(1));
  test::SimProcess sim({"--baud", std::to_string(baud), "--program", std::to_string(program)});
  ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
  ToolState state;
  bench::QuietDialogs dialogs;
  state.serial.baud = baud;
  bench::LineTraffic traffic;
  link::Link link(state, dialogs, SystemClock(), bench::CountingPorts(traffic));
  trace::TraceBuffer buffer;
  buffer.SetSignals(trace::TraceSignalsOf(program));

  for (auto _ : st) {
    trace::TraceSampler sampler(state, link, buffer);
    Clock::duration polling{};
    int64_t polled = 0;
    sampler.SetEventHandler([&](const trace::SamplerEvent& e) {
      polling += e.pollEnded - e.pollStarted;
      ++polled;
    });
    trace::StartTrace(state, dialogs, buffer);
    const auto start = Clock::now();
    const double cpuAtStart = ProcessCpuSeconds();
    sampler.Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(RunSeconds()));
    trace::StopTrace(state, dialogs);
    sampler.Stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuAtStart;
    const trace::SamplerStats stats = sampler.Stats();
    if (!dialogs.Errors().empty()) {
      st.SkipWithError(dialogs.Errors().c_str());
      return;
    }
    const auto floor =
        bench::LineFloor(link::LineSettingsFor(baud, state.serial.parity), traffic, kTurnaround);
    st.counters["samples_per_s"] = static_cast<double>(buffer.RowCount()) / seconds;
    st.counters["cpu_percent"] = 100.0 * cpu / seconds;
    st.counters["skipped_ticks"] = static_cast<double>(stats.skippedTicks);
    st.counters["poll_ms"] = polled ? Ms(polling) / static_cast<double>(polled) : 0;
    st.counters["poll_max_ms"] = Ms(stats.longestPoll);
    st.counters["wire_ms"] =
        stats.polls ? Ms(floor) / static_cast<double>(stats.polls) : 0;
    st.counters["exchanges"] =
        stats.polls ? static_cast<double>(traffic.requests) / static_cast<double>(stats.polls) : 0;
  }
}

// Runs `cat file` with its output into `output`; the wall time.
Clock::duration Cat(const std::string& file, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"cat", file.c_str(), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
    ::waitpid(pid, &status, 0);
  const auto took = Clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return took;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_SaveAndLoadFullTrace(benchmark::State& st) {
  test::TempDir dir;
  test::CurrentDir cwd(dir.Path());
  ToolState state;
  bench::QuietDialogs dialogs;
  config::StartSettings(state, dialogs);
  config::ApplySettingsFromFile(state, dialogs);

  // A full program 0 trace: bits that flip now and then, a walking debug
  // value and status codes.
  trace::TraceBuffer buffer;
  buffer.SetSignals(trace::TraceSignalsOf(0));
  std::vector<int16_t> cells;
  cells.reserve(static_cast<size_t>(trace::kLastTraceRow) * 27);
  for (int32_t r = 0; r < trace::kLastTraceRow; ++r) {
    for (int c = 0; c < 24; ++c) cells.push_back(static_cast<int16_t>(((r / (7 + c)) + c) & 1));
    cells.push_back(static_cast<int16_t>(r % 1000));
    cells.push_back(static_cast<int16_t>(r % 50 < 25 ? 110 : 130));
    cells.push_back(static_cast<int16_t>(r % 90 < 45 ? 20 : 205));
  }
  buffer.Load(cells, trace::kLastTraceRow, 27, "09:05:33");
  const std::string file = dir.File("full.csv");
  trace::TraceBuffer loaded;
  loaded.SetSignals(trace::TraceSignalsOf(0));

  std::vector<double> save, load, catCopy, catNull;
  for (auto _ : st) {
    auto start = Clock::now();
    const bool saved = trace::SaveTrace(state, dialogs, buffer, file).done;
    save.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    const bool read = trace::LoadTrace(state, dialogs, loaded, file).rows == trace::kLastTraceRow;
    load.push_back(Ms(Clock::now() - start));
    if (!saved || !read) {
      st.SkipWithError(("save or load failed: " + dialogs.Errors()).c_str());
      return;
    }
    catCopy.push_back(Ms(Cat(file, dir.File("copy.csv"))));
    catNull.push_back(Ms(Cat(file, "/dev/null")));
  }
  st.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  st.counters["save_ms"] = Median(save);
  st.counters["load_ms"] = Median(load);
  st.counters["cat_to_file_ms"] = Median(catCopy);
  st.counters["cat_to_null_ms"] = Median(catNull);
  st.counters["save_over_cat"] = Median(save) / Median(catCopy);
  st.counters["load_over_cat"] = Median(load) / Median(catNull);
}

BENCHMARK(BM_Sampling)
    ->ArgNames({"page", "baud"})
    ->Args({0, 115200})
    ->Args({3, 115200})
    ->Args({0, 19200})
    ->Args({3, 19200})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_SaveAndLoadFullTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
