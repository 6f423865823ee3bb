#pragma once
// A child process timed from spawn to exit, its output kept, for the
// benchmarks that set the tool beside the bare master (bare_master.c).
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quort61::bench {

struct TimedRun {
  bool ok = false;  // exited with 0
  std::chrono::nanoseconds wall{0};
  std::string out;  // what it printed on stdout
};

// Runs argv[0] with the benchmark's environment plus `environment`; stderr
// goes where the benchmark's goes, or nowhere when `quiet`.
TimedRun RunTimed(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& environment = {}, bool quiet = false);

// The frame log (QUORT61_FRAME_LOG) of one `quort61 -y read` in the current
// folder, with its request count and bytes on the line; empty on failure.
struct FrameLogFile {
  std::string path;
  int64_t requests = 0;
  int64_t bytes = 0;
};
FrameLogFile RecordRead(const std::string& logPath);

// The bare master replaying `log` on COM1 (QUORT61_COM1) at `baud`: each of
// `runs` replays' time as it printed it. Empty when it failed.
std::vector<std::chrono::nanoseconds> BareMasterReplays(const std::string& log, int baud, int runs);

// The bare master as a whole process (open, `runs` replays, last silence, exit).
TimedRun BareMasterProcess(const std::string& log, int baud);

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> values);

}  // namespace quort61::bench
