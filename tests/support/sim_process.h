#pragma once
// quort61-sim as a child process, in a folder of its own, for integration
// tests. The constructor returns once the pty link exists and the first
// state file is written; the destructor stops the simulator (SIGTERM) and
// reaps it.
//
//   SimProcess sim({"--no-line-timing", "--pin", "1234"});
//   setenv("QUORT61_COM1", sim.LinkPath().c_str(), 1);
//   ... run the operation ...
//   EXPECT_EQ(sim.Holding(1, 3), 2);
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quort61::test {

class SimProcess {
 public:
  // Starts QUORT61_SIM_PATH with --link <dir>/sim.tty --state
  // <dir>/state.json and `extraArgs`. Throws std::runtime_error (with the
  // simulator's stderr) when it does not come up within a few seconds.
  explicit SimProcess(const std::vector<std::string>& extraArgs = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& LinkPath() const { return link_; }
  const std::string& StatePath() const { return state_; }
  const std::filesystem::path& Dir() const { return dir_.Path(); }
  pid_t Pid() const { return pid_; }

  // The state file as it is now; see sim/state_file.h for its layout.
  nlohmann::json State() const;
  // Holding register `address` of processor 1 or 2, from the state file.
  int Holding(int processor, int address) const;
  // Holding register `address` of processor 1, failing the test when
  // processor 2 holds another value.
  int BothHolding(int address) const;
  // "registers", "off" or "boot".
  std::string Mode() const;

  // Sends a signal (SIGUSR1 cycles the power).
  void Signal(int signal) const;
  // Polls the state file until `ready` holds; false after `timeout`.
  bool WaitForState(const std::function<bool(const nlohmann::json&)>& ready,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // SIGTERM and wait: the exit status as waitpid reports it (-1 if already
  // stopped). The destructor does this when the test did not.
  int Stop();
  // What the simulator wrote to stderr so far.
  std::string Stderr() const;

 private:
  TempDir dir_;
  std::string link_;
  std::string state_;
  pid_t pid_ = -1;
};

}  // namespace quort61::test
