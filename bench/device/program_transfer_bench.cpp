// A full program read and a full program write against quort61-sim with its
// line timing on, next to the floor of the frames that went over the line
// (bench/shared/line_floor.h), the simulator's turnaround included. The
// read is also set beside the bare master (bare_master.c), which replays
// the same frames with nothing but the protocol's silences: the floor this
// machine's pseudo-terminal really allows.
//
//   build/bench/device/device_bench
//   build/bench/device/device_bench --benchmark_filter=WholeRead   # processes
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "device/register_conversions.h"
#include "link/line_settings.h"
#include "link/link.h"
#include "shared/line_floor.h"
#include "shared/quiet_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "timed_process.h"

namespace {

using namespace quort61;

// The simulator's answer delay after a request's last bit, set explicitly so
// that the floor counts the same figure.
constexpr int kTurnaroundUs = 1000;

struct Bench {
  explicit Bench(int baud)
      : sim({"--baud", std::to_string(baud), "--program", "3", "--turnaround-ms",
             std::to_string(kTurnaroundUs / 1000.0)}),
        cwd(dir.Path()) {
    ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
    config::StartSettings(state, dialogs);
    // The command line reads the rate from the settings file.
    config::WriteItem(state, dialogs, state.settingsPath, "SERIAL_BAUD", std::to_string(baud));
    config::ApplySettingsFromFile(state, dialogs);
    link = std::make_unique<link::Link>(state, dialogs, SystemClock(), bench::CountingPorts(traffic));
  }
  test::SimProcess sim;
  test::TempDir dir;
  test::CurrentDir cwd;
  bench::QuietDialogs dialogs;
  ToolState state;
  bench::LineTraffic traffic;
  std::unique_ptr<link::Link> link;
};

// Before each timed run when set beside the bare master: the link lets go
// of the line, the bare master replays the frames once (its time counted
// from the start of its first silence, as the tool's run is), and one
// uncounted exchange leaves the tool, as the floor assumes, with the
// silence after it still to go.
std::optional<std::chrono::nanoseconds> BareMasterTurn(Bench& setup, const std::string& log) {
  setup.link->CloseLinkPort();
  const auto bare = bench::BareMasterReplays(log, setup.state.serial.baud, 1);
  const bench::LineTraffic counted = setup.traffic;
  std::string value;
  const bool ready =
      setup.link->ReadHoldingRegister(link::kBothProcessors, device::kProgramRegister, value) == 0;
  setup.traffic = counted;
  if (bare.size() != 1 || !ready) return std::nullopt;
  return bare.front();
}

template <typename Operation>
void Run(benchmark::State& st, Operation operation, bool againstBareMaster = false) {
  const int baud = static_cast<int>(st.range(0));
  Bench setup(baud);
  // Once untimed: the port opens, and every timed run starts, as the floor
  // assumes, with the silence after the run before it still to go.
  if (operation(setup) != 0) {
    st.SkipWithError(("operation failed: " + setup.dialogs.Errors()).c_str());
    return;
  }
  bench::FrameLogFile log;
  if (againstBareMaster) {
    setup.link->CloseLinkPort();
    log = bench::RecordRead(setup.dir.File("frames.log"));
    if (log.requests == 0) {
      st.SkipWithError("quort61 read could not record its frames");
      return;
    }
  }
  setup.traffic = {};
  std::vector<std::chrono::nanoseconds> times, bare;
  for (auto _ : st) {
    if (againstBareMaster) {
      const auto replay = BareMasterTurn(setup, log.path);
      if (!replay) {
        st.SkipWithError("the bare master could not replay the read");
        return;
      }
      bare.push_back(*replay);
    }
    const auto start = std::chrono::steady_clock::now();
    const int result = operation(setup);
    times.push_back(std::chrono::steady_clock::now() - start);
    if (result != 0) {
      st.SkipWithError(("operation failed: " + setup.dialogs.Errors()).c_str());
      return;
    }
  }
  const auto floor = bench::LineFloor(link::LineSettingsFor(baud, setup.state.serial.parity),
                                      setup.traffic, std::chrono::microseconds(kTurnaroundUs));
  bench::ReportAgainstFloor(st, times, setup.traffic, floor);
  st.counters["exchanges"] =
      static_cast<double>(setup.traffic.requests) / static_cast<double>(st.iterations());
  if (againstBareMaster) {
    // Medians of the alternating runs.
    const double bareNs = static_cast<double>(bench::Median(bare).count());
    st.counters["bare_ms"] = bareNs / 1e6;
    st.counters["bare_ratio"] = static_cast<double>(bench::Median(times).count()) / bareNs;
  }
}

// Whole processes, alternately: `quort61 -y read` from start to exit, and
// the bare master opening the line, replaying its frames, waiting out the
// last silence and exiting. Medians; ratio is the tool's over the bare
// master's, the floor ratios each over the frames' floor.
void BM_WholeRead(benchmark::State& st) {
  const int baud = static_cast<int>(st.range(0));
  Bench setup(baud);
  setup.link.reset();
  const auto log = bench::RecordRead(setup.dir.File("frames.log"));
  if (log.requests == 0) {
    st.SkipWithError(("quort61 read failed in " + setup.dir.Path().string()).c_str());
    return;
  }
  std::vector<std::chrono::nanoseconds> tool, bare;
  for (auto _ : st) {
    const auto t = bench::RunTimed({QUORT61_CLI_PATH, "-y", "read"}, {}, true);
    const auto b = bench::BareMasterProcess(log.path, baud);
    if (!t.ok || !b.ok) {
      st.SkipWithError(t.ok ? "the bare master failed" : "quort61 read failed");
      return;
    }
    tool.push_back(t.wall);
    bare.push_back(b.wall);
    st.SetIterationTime(std::chrono::duration<double>(t.wall).count());
  }
  const bench::LineTraffic traffic{log.requests, log.bytes};
  const auto floor = bench::LineFloor(link::LineSettingsFor(baud, setup.state.serial.parity), traffic,
                                      std::chrono::microseconds(kTurnaroundUs));
  const double toolNs = static_cast<double>(bench::Median(tool).count());
  const double bareNs = static_cast<double>(bench::Median(bare).count());
  const double floorNs = static_cast<double>(floor.count());
  st.counters["tool_ms"] = toolNs / 1e6;
  st.counters["bare_ms"] = bareNs / 1e6;
  st.counters["floor_ms"] = floorNs / 1e6;
  st.counters["ratio"] = toolNs / bareNs;
  st.counters["tool_floor_ratio"] = toolNs / floorNs;
  st.counters["bare_floor_ratio"] = bareNs / floorNs;
  st.counters["exchanges"] = static_cast<double>(log.requests);
}

void BM_ProgramRead(benchmark::State& st) {
  Run(st, [](Bench& b) { return device::ReadProgramFromDevice(b.state, b.dialogs, *b.link); }, true);
}

void BM_ProgramWrite(benchmark::State& st) {
  Run(st, [](Bench& b) { return device::WriteProgramToDevice(b.state, b.dialogs, *b.link); });
}

BENCHMARK(BM_ProgramRead)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ProgramWrite)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_WholeRead)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
