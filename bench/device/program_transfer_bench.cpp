// A full program read and a full program write against quort61-sim with its
// line timing on, next to the floor of the frames that went over the line
// (bench/shared/line_floor.h), the simulator's turnaround included.
//
//   build/bench/device/device_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "link/line_settings.h"
#include "link/link.h"
#include "shared/line_floor.h"
#include "shared/quiet_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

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
    config::ApplySettingsFromFile(state, dialogs);
    state.serial.baud = baud;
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

template <typename Operation>
void Run(benchmark::State& st, Operation operation) {
  const int baud = static_cast<int>(st.range(0));
  Bench setup(baud);
  // Once untimed: the port opens, and every timed run starts, as the floor
  // assumes, with the silence after the run before it still to go.
  if (operation(setup) != 0) {
    st.SkipWithError(("operation failed: " + setup.dialogs.Errors()).c_str());
    return;
  }
  setup.traffic = {};
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : st) {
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
}

void BM_ProgramRead(benchmark::State& st) {
  Run(st, [](Bench& b) { return device::ReadProgramFromDevice(b.state, b.dialogs, *b.link); });
}

void BM_ProgramWrite(benchmark::State& st) {
  Run(st, [](Bench& b) { return device::WriteProgramToDevice(b.state, b.dialogs, *b.link); });
}

BENCHMARK(BM_ProgramRead)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ProgramWrite)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
