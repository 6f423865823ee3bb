// A full firmware update of both processors against quort61-sim with its
// line timing on, next to its floor: every byte that crossed the line at
// 19200 bit/s 8N1 (10 bits a character) plus the waits the procedure
// prescribes (settle 1.5 s, 2 s after each boot release, 50 ms after each of
// the 4 x 30 pages, 2 s after the start). The simulator answers without
// turnaround and its boot loaders are already listening when the run
// starts, so the power cycle of a person is not part of the figure.
//
//   build/bench/firmware/firmware_bench
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "firmware/firmware_update.h"
#include "link/link.h"
#include "shared/line_floor.h"
#include "shared/quiet_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {

using namespace quort61;
using namespace std::chrono_literals;

constexpr auto kPrescribedWaits = 1500ms + 2 * 2000ms + 4 * 30 * 50ms + 2000ms;
constexpr double kBitsPerByte = 10.0;  // 8N1
constexpr double kBootBaud = 19200.0;

std::string Image(int seed) {
  std::string image(16384, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 5 + static_cast<size_t>(seed)) % 249);
  return image;
}

void BM_FirmwareUpdate(benchmark::State& st) {
  test::TempDir dir;
  test::CurrentDir cwd(dir.Path());
  test::SimProcess sim({"--turnaround-ms", "0", "--off-time", "0.05", "--boot-window", "30"});
  ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
  test::WriteFileBytes(dir.File("FU1"), Image(1));
  test::WriteFileBytes(dir.File("FU2"), Image(2));
  test::WriteFileBytes(dir.File(firmware::kCodeFileName), firmware::kDefaultAuthCode);

  bench::QuietDialogs dialogs{true};  // No: keep the parameters
  ToolState state;
  config::StartSettings(state, dialogs);
  config::ApplySettingsFromFile(state, dialogs);
  link::Link link(state, dialogs);
  bench::LineTraffic traffic;
  firmware::FirmwareUpdate update(state, dialogs, link, SystemClock(), bench::CountingPorts(traffic));

  double measured = 0, floor = 0;
  for (auto _ : st) {
    st.PauseTiming();
    sim.Signal(SIGUSR1);
    if (!sim.WaitForState([](const nlohmann::json& s) { return s["mode"] == "off"; }) ||
        !sim.WaitForState([](const nlohmann::json& s) { return s["mode"] == "boot"; })) {
      st.SkipWithError("the simulator did not power-cycle");
      return;
    }
    traffic = {};
    st.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int result = update.RunFirmwareUpdate();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0) {
      st.SkipWithError(("update failed: " + dialogs.Errors()).c_str());
      return;
    }
    measured += seconds;
    floor += static_cast<double>(traffic.bytes) * kBitsPerByte / kBootBaud +
             std::chrono::duration<double>(kPrescribedWaits).count();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["bytes"] = static_cast<double>(traffic.bytes);
  st.counters["floor_s"] = floor / n;
  st.counters["measured_s"] = measured / n;
  st.counters["ratio"] = measured / floor;
}

BENCHMARK(BM_FirmwareUpdate)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
