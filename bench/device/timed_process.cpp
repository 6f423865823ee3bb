/*
 * Spawns a program with posix_spawn, collects its stdout through a pipe and times it from just
 * before the spawn until the child is reaped. RecordRead uses this to run `quort61 -y read` with a
 * frame log and count the log's requests and bytes. BareMasterReplays and BareMasterProcess run
 * the bare master on the port named by QUORT61_COM1; BareMasterReplays reads one nanosecond figure
 * per replay from its output. Median reduces such timings to one value.
 */
#include "timed_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quort61::bench {

TimedRun RunTimed(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& environment, bool quiet) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // A variable named in `environment` is left out here, so only the given value reaches the
    // child.
    if (!environment.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child except as its duplicated stdout, so the read
  // loop sees end of file once the child exits.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // With stdin on /dev/null, any read from it ends at once instead of waiting on the benchmark's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The tool's questions and answers are not the benchmark's output.
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  TimedRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return {};
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) run.out.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.wall = std::chrono::steady_clock::now() - start;
  // A child ended by a signal counts as failed, as does a non-zero exit.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

FrameLogFile RecordRead(const std::string& logPath) {
  std::remove(logPath.c_str());
  if (!RunTimed({QUORT61_CLI_PATH, "-y", "read"}, {{"QUORT61_FRAME_LOG", logPath}}, true).ok) return {};
  FrameLogFile log{logPath};
  std::ifstream in(logPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string stamp, kind, byte;
    words >> stamp >> kind;
    // Each word after TX or RX is one byte, so "5 TX 01 03 00 00 00 01 84 0A" adds one request and
    // eight bytes.
    if (kind != "TX" && kind != "RX") continue;
    if (kind == "TX") ++log.requests;
    while (words >> byte) ++log.bytes;
  }
  if (log.requests == 0) return {};
  return log;
}

std::vector<std::chrono::nanoseconds> BareMasterReplays(const std::string& log, int baud, int runs) {
  const char* port = std::getenv("QUORT61_COM1");
  // Without QUORT61_COM1 the port argument is empty, the bare master fails, and the result is
  // empty.
  const TimedRun run = RunTimed({BARE_MASTER_PATH, log, port ? port : "", std::to_string(baud),
                                 std::to_string(runs)});
  std::vector<std::chrono::nanoseconds> times;
  if (!run.ok) return times;
  std::istringstream lines(run.out);
  long long ns = 0;
  while (lines >> ns) times.emplace_back(ns);
  return times;
}

TimedRun BareMasterProcess(const std::string& log, int baud) {
  const char* port = std::getenv("QUORT61_COM1");
  return RunTimed({BARE_MASTER_PATH, log, port ? port : "", std::to_string(baud)});
}

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  // An even count averages the two middle values, so {1, 3, 5, 7} gives 4.
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace quort61::bench
