// A full program read and a full program write against quort61-sim with its
// line timing on, next to the least time the same frames need on the wire:
// every byte at 11 bits (8 data, even parity, start and stop bits) plus the
// 3.5-character silence after each frame (at least 1.75 ms above 19200 bit/s).
//
//   build/bench/device/device_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "link/link.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {

using namespace quort61;

// Answers OK to every question and shows nothing.
class QuietDialogs : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowWarning(const std::string&, const std::string&) override {}
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string&) override {
    errors += caption + ": " + text + "\n";
  }
  bool AskOkCancel(const std::string&, const std::string&) override { return false; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string&,
                       bool) override {
    return {};
  }
  bool FileDialog(const FileDialogRequest&, std::string&) override { return false; }
  void SetStatusText(const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  void SetProgressValue(int) override {}
  std::string errors;
};

// Bytes of one request/answer exchange with one processor.
constexpr int kIdentityBytes = 4 + 27;      // request, answer with 22 data bytes
constexpr int kReadRegisterBytes = 8 + 7;
constexpr int kWriteRegisterBytes = 8 + 8;
constexpr int kRegisters = 29;              // program number + 28 parameters

double WireSeconds(int baud, int exchanges, int bytes) {
  const double character = 11.0 / baud;
  const double silence = baud > 19200 ? 0.00175 : 3.5 * character;
  return bytes * character + 2.0 * exchanges * silence;
}

// Both processors: identity and 29 register reads.
double ReadWireSeconds(int baud) {
  return WireSeconds(baud, 2 * (1 + kRegisters),
                     2 * (kIdentityBytes + kRegisters * kReadRegisterBytes));
}

// Both processors: identity, the PIN read and 29 register writes.
double WriteWireSeconds(int baud) {
  return WireSeconds(baud, 2 * (2 + kRegisters),
                     2 * (kIdentityBytes + kReadRegisterBytes + kRegisters * kWriteRegisterBytes));
}

struct Bench {
  explicit Bench(int baud)
      : sim({"--baud", std::to_string(baud), "--program", "3"}), cwd(dir.Path()) {
    ::setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
    config::StartSettings(state, dialogs);
    config::ApplySettingsFromFile(state, dialogs);
    state.serial.baud = baud;
    link = std::make_unique<link::Link>(state, dialogs);
  }
  test::SimProcess sim;
  test::TempDir dir;
  test::CurrentDir cwd;
  QuietDialogs dialogs;
  ToolState state;
  std::unique_ptr<link::Link> link;
};

template <typename Operation>
void Run(benchmark::State& st, double wireSeconds, Operation operation) {
  const int baud = static_cast<int>(st.range(0));
  Bench bench(baud);
  double total = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    const int result = operation(bench);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != 0) {
      st.SkipWithError(("operation failed: " + bench.dialogs.errors).c_str());
      return;
    }
  }
  const double each = total / static_cast<double>(st.iterations());
  st.counters["wire_limit_ms"] = wireSeconds * 1000.0;
  st.counters["measured_ms"] = each * 1000.0;
  st.counters["ratio"] = each / wireSeconds;
}

void BM_ProgramRead(benchmark::State& st) {
  Run(st, ReadWireSeconds(static_cast<int>(st.range(0))), [](Bench& b) {
    return device::ReadProgramFromDevice(b.state, b.dialogs, *b.link);
  });
}

void BM_ProgramWrite(benchmark::State& st) {
  Run(st, WriteWireSeconds(static_cast<int>(st.range(0))), [](Bench& b) {
    return device::WriteProgramToDevice(b.state, b.dialogs, *b.link);
  });
}

BENCHMARK(BM_ProgramRead)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ProgramWrite)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
