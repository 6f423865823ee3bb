// `quort61 set-pin` and `quort61 trace` on a real terminal: a pseudo-terminal
// is its controlling terminal and stdin/stdout, stderr goes to a file, and
// quort61-sim is COM1. The terminal must get its echo back however the
// hidden prompt ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNewPinPrompt =
    "Enter new PIN number to be transferred into QUORT61 (0=disabled): ";

class TerminalRun {
 public:
  TerminalRun(const std::string& folder, const std::string& comPath,
              std::vector<std::string> args = {"set-pin"}) {
    args.insert(args.begin(), QUORT61_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    const std::string slavePath = ptsname(master_);
    // Held open here so the terminal's settings can be read after the run.
    slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    const std::string errPath = folder + "/stderr.txt";
    const std::string passwords = PrivatePasswordDir(folder);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int tty = open(slavePath.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(err, 2);
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("QUORT61_COM1", comPath.c_str(), 1);
      setenv("QUORT61_PASSWORD_DIR", passwords.c_str(), 0);
      unsetenv("QUORT61_PIN");
      unsetenv("QUORT61_NEW_PIN");
      execv(QUORT61_CLI_PATH, argv.data());
      _exit(127);
    }
  }

  ~TerminalRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(slave_);
    close(master_);
  }

  // Collects output until `text` shows; false after the time limit.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }

  bool Echo() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return (t.c_lflag & ECHO) != 0;
  }

  // Waits until the prompt has switched the echo off.
  bool WaitForHiddenInput() {
    for (int i = 0; i < 1500 && Echo(); ++i) std::this_thread::sleep_for(10ms);
    return !Echo();
  }

  void Type(const std::string& text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Signal(int number) const { kill(pid_, number); }

  // waitpid status once the process ended; nothing after the time limit.
  std::optional<int> Wait(std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Keep the master drained so the tool never blocks on output.
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        char buffer[512];
        if (const ssize_t n = read(master_, buffer, sizeof buffer); n > 0)
          output_.append(buffer, static_cast<size_t>(n));
      }
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else std::this_thread::sleep_for(5ms);
    }
    return status_;
  }

  const std::string& Output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
  std::optional<int> status_;
};

class TerminalPromptTest : public ::testing::Test {
 protected:
  TerminalPromptTest() : sim({"--pin", "0", "--no-line-timing"}) {}

  // Types both entries of the new PIN, each at its hidden prompt. stderr is
  // a file: the prompts still reach the person.
  static void TypeNewPin(TerminalRun& run, const std::string& first, const std::string& second) {
    ASSERT_TRUE(run.WaitFor(kNewPinPrompt)) << run.Output();
    ASSERT_TRUE(run.WaitForHiddenInput());
    run.Type(first + "\n");
    ASSERT_TRUE(run.WaitFor("Type the new PIN again: ")) << run.Output();
    ASSERT_TRUE(run.WaitForHiddenInput());
    run.Type(second + "\n");
  }
  TempDir dir;
  SimProcess sim;
};

TEST_F(TerminalPromptTest, TheNewPinIsTypedTwiceOnTheTerminalAndTheEchoComesBack) {
  {
    TerminalRun run(dir.Path().string(), sim.LinkPath());
    TypeNewPin(run, "4321", "4312");
    const auto status = run.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_TRUE(run.Echo());
    EXPECT_EQ(run.Output().find("4321"), std::string::npos) << "typed PINs are not echoed";
    EXPECT_NE(ReadFileBytes(dir.File("stderr.txt")).find("The two entries of the new PIN differ"),
              std::string::npos);
  }
  EXPECT_EQ(sim.Holding(1, 2), 0) << "a mismatch writes nothing";

  TerminalRun run(dir.Path().string(), sim.LinkPath());
  TypeNewPin(run, "4321", "4321");
  const auto status = run.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << run.Output();
  EXPECT_TRUE(run.Echo());
  EXPECT_EQ(sim.Holding(1, 2), 4321);
  EXPECT_EQ(sim.Holding(2, 2), 4321);
}

TEST_F(TerminalPromptTest, EveryWayOutOfTheHiddenPromptRestoresTheEcho) {
  struct Case {
    const char* name;
    const char* typed;  // typed at the prompt, or nothing
    int signal;         // sent at the prompt, or 0
    int endSignal;      // the signal that ends the tool, or 0 for exit code 1
  };
  const Case cases[] = {
      {"Ctrl+C", "\x03", 0, SIGINT},
      {"SIGINT", nullptr, SIGINT, SIGINT},
      {"SIGTERM", nullptr, SIGTERM, SIGTERM},
      {"end of input", "\x04", 0, 0},
  };
  for (const auto& c : cases) {
    TerminalRun run(dir.Path().string(), sim.LinkPath());
    ASSERT_TRUE(run.WaitFor(kNewPinPrompt)) << c.name << ": " << run.Output();
    ASSERT_TRUE(run.WaitForHiddenInput()) << c.name;
    if (c.typed) run.Type(c.typed);
    if (c.signal) run.Signal(c.signal);
    const auto status = run.Wait();
    ASSERT_TRUE(status) << c.name;
    if (c.endSignal) {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.endSignal)
          << c.name << ": " << *status;
    } else {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << c.name << ": " << *status;
    }
    EXPECT_TRUE(run.Echo()) << c.name << ": the terminal is left without echo";
  }
  EXPECT_EQ(sim.Holding(1, 2), 0);
}

// The replace question comes before the recording: declining it records
// nothing, and accepting it records and replaces the file.
TEST_F(TerminalPromptTest, TheTraceAsksBeforeReplacingAFileNotAfterRecording) {
  const std::string path = dir.File("keep.csv");
  WriteFileBytes(path, "kept");
  {
    TerminalRun run(dir.Path().string(), sim.LinkPath(), {"trace", "60", "keep.csv"});
    ASSERT_TRUE(run.WaitFor("[OK/Cancel] ")) << run.Output();
    run.Type("Cancel\n");
    const auto status = run.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << run.Output();
    EXPECT_EQ(run.Output().find("samples in"), std::string::npos) << run.Output();
    EXPECT_EQ(ReadFileBytes(path), "kept");
  }
  TerminalRun run(dir.Path().string(), sim.LinkPath(), {"trace", "1", "keep.csv"});
  ASSERT_TRUE(run.WaitFor("[OK/Cancel] ")) << run.Output();
  run.Type("OK\n");
  ASSERT_TRUE(run.WaitFor("Saved to " + path)) << run.Output();
  const auto status = run.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << run.Output();
  EXPECT_EQ(ReadFileBytes(path).rfind("Start Time: ", 0), 0u);
}

}  // namespace
}  // namespace quort61::test
