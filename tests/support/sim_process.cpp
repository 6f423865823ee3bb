/*
 * Runs quort61-sim as a child with its link and state file in a private temporary folder, and the
 * constructor returns only once both files exist. Tests then talk over the link and read
 * state.json, which State, Holding, BothHolding, Mode and WaitForState parse afresh on every call.
 * Stop, which the destructor also runs, ends the child with SIGTERM, escalates to SIGKILL after
 * five seconds, and returns -1 once the child is gone.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quort61::test {

SimProcess::SimProcess(const std::vector<std::string>& extraArgs)
    : link_(dir_.File("sim.tty")), state_(dir_.File("state.json")) {
  // Extra arguments follow --link and --state.
  std::vector<std::string> args = {QUORT61_SIM_PATH, "--link", link_, "--state", state_};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string errPath = dir_.File("sim.stderr");

  // Taken before fork so the child can tell whether its parent has already exited.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test that dies must not leave its simulator running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come, so the child
    // quits.
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    // The child inherits the test's signal mask; clearing it lets SIGTERM from Stop or the death
    // signal through.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The simulator's stderr goes to sim.stderr, so a failed start can report it.
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(link_, ec) && std::filesystem::exists(state_, ec)) return;
    int status = 0;
    bool exited = waitpid(pid_, &status, WNOHANG) == pid_;
    if (exited || std::chrono::steady_clock::now() > deadline) {
      // The child has already been reaped, so Stop must not signal or wait on that pid.
      if (exited) pid_ = -1;
      std::string why = exited ? "quort61-sim exited" : "quort61-sim did not come up";
      // Stderr is read before Stop.
      std::string err = Stderr();
      Stop();
      throw std::runtime_error(why + ": " + err);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SimProcess::~SimProcess() { Stop(); }

int SimProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // waitpid with WNOHANG returns 0 while the child runs; it is polled every 2 ms for up to 5 s.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A second Stop, such as the one in the destructor, then returns -1 at once.
  pid_ = -1;
  return status;
}

nlohmann::json SimProcess::State() const {
  std::string text = ReadFileBytes(state_);
  return nlohmann::json::parse(text);
}

int SimProcess::Holding(int processor, int address) const {
  nlohmann::json s = State();
  // Processors are numbered from 1 and registers keyed by decimal address; at() throws when either
  // is missing.
  return s.at("processors").at(static_cast<size_t>(processor - 1)).at("holding").at(std::to_string(address)).get<int>();
}

int SimProcess::BothHolding(int address) const {
  const int p1 = Holding(1, address);
  EXPECT_EQ(p1, Holding(2, address)) << "register " << address;
  return p1;
}

std::string SimProcess::Mode() const { return State().at("mode").get<std::string>(); }

void SimProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool SimProcess::WaitForState(const std::function<bool(const nlohmann::json&)>& ready,
                              std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The state file is reread on every try, 5 ms apart, and ready is tested before the deadline
    // is checked.
    if (ready(State())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string SimProcess::Stderr() const { return ReadFileBytes(dir_.File("sim.stderr")); }

}  // namespace quort61::test
