// Time from process start to the first painted main window of quort61-tool,
// next to the same for a minimal Qt Widgets program, on the offscreen
// platform. Runs both alternately and prints the medians and their ratio.
//
//   build/bench/gui/gui_startup_bench [RUNS]
#include <spawn.h>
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

// Milliseconds from spawn to exit, or a negative value on failure.
double TimeRun(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
  setenv("QUORT61_QUIT_AFTER_FIRST_PAINT", "1", 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::vector<double> tool;
  std::vector<double> minimal;
  // One untimed run each warms the file cache.
  bool ok = TimeRun(QUORT61_TOOL_PATH) >= 0 && TimeRun(MINIMAL_WINDOW_PATH) >= 0;
  for (int i = 0; ok && i < runs; ++i) {
    tool.push_back(TimeRun(QUORT61_TOOL_PATH));
    minimal.push_back(TimeRun(MINIMAL_WINDOW_PATH));
    ok = tool.back() >= 0 && minimal.back() >= 0;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  const double t = Median(tool);
  const double m = Median(minimal);
  std::printf("platform %s, %d runs each, medians\n", getenv("QT_QPA_PLATFORM"), runs);
  std::printf("quort61-tool to first painted window:      %7.1f ms\n", t);
  std::printf("minimal Qt Widgets window, same:           %7.1f ms\n", m);
  std::printf("ratio:                                     %7.2f x (goal <= 1.5 x)\n", t / m);
  return 0;
}
