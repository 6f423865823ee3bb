// Time from process start to the completely painted main window of
// quort61-tool (every widget it shows painted: visually complete), next to
// the same for a minimal Qt Widgets program, on the offscreen platform.
// Runs both alternately and prints the medians and their ratio.
//
//   build/bench/gui/gui_startup_bench [RUNS]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"

extern char** environ;

namespace {

struct Run {
  double wallMs = -1;  // spawn to exit; negative on failure
  double cpuMs = -1;   // user + system time of the process
};

Run TimeRun(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {};
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // A working folder with the default files (no message box) and no
  // access password.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quort61-startup-bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "pw");
  WriteFile((dir / quort61::config::kSettingsFileName).string(),
            quort61::config::DefaultSettingsText(dir.string()));
  WriteFile((dir / quort61::config::kConfigFileName).string(),
            quort61::config::DefaultConfigText(dir.string()));
  std::filesystem::current_path(dir);
  setenv("QUORT61_PASSWORD_DIR", (dir / "pw").c_str(), 1);
  setenv("QUORT61_QUIT_WHEN_PAINTED", "1", 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::vector<double> tool, toolCpu, minimal, minimalCpu;
  // One untimed run each warms the file cache.
  bool ok = TimeRun(QUORT61_TOOL_PATH).wallMs >= 0 && TimeRun(MINIMAL_WINDOW_PATH).wallMs >= 0;
  for (int i = 0; ok && i < runs; ++i) {
    const Run t = TimeRun(QUORT61_TOOL_PATH);
    const Run m = TimeRun(MINIMAL_WINDOW_PATH);
    tool.push_back(t.wallMs);
    toolCpu.push_back(t.cpuMs);
    minimal.push_back(m.wallMs);
    minimalCpu.push_back(m.cpuMs);
    ok = t.wallMs >= 0 && m.wallMs >= 0;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  const double t = Median(tool);
  const double m = Median(minimal);
  const double tc = Median(toolCpu);
  const double mc = Median(minimalCpu);
  // CPU time is what the program itself spends; wall time also holds what a
  // busy machine makes it wait.
  std::printf("platform %s, %d runs each, medians      wall ms   cpu ms\n",
              getenv("QT_QPA_PLATFORM"), runs);
  std::printf("quort61-tool to completely painted:     %8.1f %8.1f\n", t, tc);
  std::printf("minimal Qt Widgets window, same:        %8.1f %8.1f\n", m, mc);
  std::printf("ratio (goal <= 1.5 x wall):             %8.2f %8.2f\n", t / m, tc / mc);
  return 0;
}
