// `quort61 firmware-update` as a process against quort61-sim: a whole
// update from a script, and the keys and the no-echo prompt on a terminal
// (a pseudo-terminal as the command's controlling terminal).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware_test_support.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

// Read by TerminalRun to copy this process's environment into the child, because execve takes the
// child's whole environment as an explicit array instead of inheriting it.
extern char** environ;

namespace quort61::test {
namespace {

using namespace std::chrono_literals;

// The tests here write this into the code file or type it at the prompt, and every one of them
// expects the command to accept it.
constexpr const char* kCode = "52907384";

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Each search resumes one character past the last match, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// quort61 with a pseudo-terminal as its controlling terminal and stdin;
// stdout and stderr go to files.
class TerminalRun {
 public:
  // Builds the child's environment and argument list, then forks. The child becomes a session
  // leader with the slave side as its controlling terminal and stdin. The parent keeps the master
  // side to read what the terminal shows and to type keys.
  TerminalRun(const TempDir& dir, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& environment)
      : out_(dir.File("out.txt")), err_(dir.File("err.txt")) {
    // Both descriptors stay open in the parent for the object's lifetime: master_ for ReadScreen
    // and Type, and slave_ so Terminal can read the line modes the child sets.
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // Entries that `environment` overrides are dropped so each name appears once.
      // QUORT61_AUTH_CODE is always dropped, so the code can only come from the code file or the
      // prompt.
      if (!environment.count(name) && name != "QUORT61_AUTH_CODE") env.push_back(entry);
    }
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    // A password directory derived from the temporary directory is added only when neither the
    // caller nor this process sets one.
    if (!environment.count("QUORT61_PASSWORD_DIR") && !std::getenv("QUORT61_PASSWORD_DIR"))
      env.push_back("QUORT61_PASSWORD_DIR=" + PrivatePasswordDir(dir.Path().string()));
    std::vector<std::string> argv{QUORT61_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());

    pid_ = ::fork();
    // setsid detaches the child from the test's own terminal so that TIOCSCTTY can make the slave
    // its controlling terminal. Without this, a Ctrl+C typed on the master would not reach the
    // child as SIGINT.
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      // Only stdin is the terminal. stdout and stderr go to files, so the screen holds just what
      // the command writes to the terminal itself, plus the echo of typed keys.
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::close(master_);
      // A failed chdir exits with 126 and a failed execve with 127, which keeps them apart from
      // the exit codes these tests expect from the command.
      if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
      // The pointer arrays point into argv and env, which stay alive in the child until execve
      // replaces it. Each array ends with the null pointer that execve requires.
      std::vector<char*> cargv, cenv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      for (auto& e : env) cenv.push_back(e.data());
      cenv.push_back(nullptr);
      ::execve(cargv[0], cargv.data(), cenv.data());
      ::_exit(127);
    }
  }

  // A child that is still running, for instance after a failed assertion, is killed and reaped so
  // that no process outlives the test.
  ~TerminalRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  // Waits until stderr or the terminal shows `text`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    // Polls every 20 ms and drains the terminal each time. stderr is checked too, because some
    // texts go there instead of to the terminal.
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      ReadScreen();
      if (Err().find(text) != std::string::npos || screen_.find(text) != std::string::npos)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The bytes reach the child as terminal input. In canonical mode only "\n" hands a line over.
  // Once the command turns canonical mode off, each key arrives on its own.
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  bool Running() {
    // A WNOHANG waitpid reaps the child at most once. After that, waited_ keeps the status, since
    // a second waitpid on a reaped child would fail.
    if (!waited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
    return !waited_;
  }

  // Waits for the end: the wait status, -1 when it did not end in time.
  int Wait(std::chrono::milliseconds timeout = 20s) {
    // Polls every 20 ms. The last Running call also catches an end that came just as the time ran
    // out.
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    return Running() ? -1 : status_;
  }

  // What the terminal showed so far: prompts and echo.
  const std::string& Screen() {
    ReadScreen();
    return screen_;
  }

  // The slave and the child's stdin are the same terminal, so tcgetattr here sees the modes the
  // child set or put back.
  termios Terminal() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  std::string Out() const { return ReadFileBytes(out_); }
  // Used in failure messages: everything the command showed, the terminal first and then stderr.
  std::string Shown() const { return screen_ + Err(); }
  std::string Err() const { return ReadFileBytes(err_); }

 private:
  std::string out_, err_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = 0;
  std::string screen_;

  void ReadScreen() {
    char buffer[256];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      // A zero poll timeout never blocks, so the loop reads 256-byte chunks only while data is
      // ready.
      if (::poll(&pfd, 1, 0) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      screen_.append(buffer, static_cast<size_t>(n));
    }
  }
};

// Each test starts quort61-sim with a flash directory and writes release images FU1 and FU2 into
// the temporary directory. The command then runs against the simulator's line.
class FirmwareCliTest : public ::testing::Test {
 protected:
  // Must run before Run, which reads sim->LinkPath().
  void StartSim(std::vector<std::string> args) {
    std::filesystem::create_directories(dir.Path() / "flash");
    args.insert(args.end(), {"--no-line-timing", "--flash", (dir.Path() / "flash").string()});
    sim = std::make_unique<SimProcess>(args);
    // Both images carry the release text r.03.002, each with its own byte pattern.
    WriteFileBytes(dir.File("FU1"), firmware::test::ReleaseImage("r.03.002", 1));
    WriteFileBytes(dir.File("FU2"), firmware::test::ReleaseImage("r.03.002", 2));
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    // The command's port 1 points at the simulator's line. An inherited QUORT61_AUTH_CODE is
    // removed, so the code must come from the code file.
    request.environment = {{"QUORT61_COM1", sim->LinkPath()}};
    request.unset = {"QUORT61_AUTH_CODE"};
    // The command runs in the temporary directory, where the tests write the code file and the
    // images.
    request.workingDirectory = dir.Path().string();
    return RunProcess(request);
  }

  // Echo and canonical mode are both on only once the command has put the terminal back. The
  // no-echo prompt and the key wait turn them off.
  static bool Restored(const termios& t) {
    return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
  }

  TempDir dir;
  std::unique_ptr<SimProcess> sim;
};

// The simulator switches itself off and on half a second in, stays off 0.1 s and has a boot window
// of 5 s. With --yes the command confirms the instructions without asking.
TEST_F(FirmwareCliTest, ScriptedUpdateWithTheCodeFileEndsWithTheNewRelease) {
  // The device is switched off and on shortly after the command starts.
  StartSim({"--power-cycle-after", "0.5", "--off-time", "0.1", "--boot-window", "5"});
  WriteFileBytes(dir.File("CW_SOM_Cveu.fqm"), std::string(kCode) + "\n");
  const ProcessResult result = Run({"--yes", "firmware-update", "--keep-parameters"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "Firmware update\nOperation performed successfully.\n");
  // With the parameters kept there is a single verify pass.
  EXPECT_EQ(Occurrences(result.err, "Verify microprocessor 1 of QUORT61..."), 1u);
  EXPECT_NE(result.err.find("-> No (--keep-parameters)"), std::string::npos);

  for (int p : {1, 2}) {
    const std::string flash = ReadFileBytes((dir.Path() / "flash" / ("flash" + std::to_string(p) + ".bin")).string());
    const std::string image = ReadFileBytes(dir.File("FU" + std::to_string(p)));
    ASSERT_EQ(flash.size(), 16384u);
    // Bytes 1024 onward, pages 2 to 31 of 512 bytes, must equal the image. The first two pages are
    // not compared.
    EXPECT_TRUE(flash.compare(1024, std::string::npos, image, 1024) == 0) << "processor " << p;
  }
  // A second process asks the same simulator for its release, which must now be the one written in
  // the images.
  const ProcessResult release = Run({"release"});
  EXPECT_EQ(release.exitCode, 0) << release.err;
  EXPECT_NE(release.out.find("r.03.002"), std::string::npos) << release.out;
}

TEST_F(FirmwareCliTest, FailuresExitWith1) {
  StartSim({});
  // No code anywhere and no terminal: the answer is empty.
  ProcessResult result = Run({"--yes", "firmware-update"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Bad manufacturer authorization code"), std::string::npos) << result.err;

  // Port missing: the outcome names it.
  WriteFileBytes(dir.File("CW_SOM_Cveu.fqm"), kCode);
  // Only QUORT61_COM1 is set, so port 4 cannot be opened and the message names COM4.
  result = Run({"--yes", "--port", "4", "firmware-update"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("COM4 port not available."), std::string::npos) << result.err;

  // The two options contradict each other. This usage error ends with 2 instead of 1.
  result = Run({"firmware-update", "--keep-parameters", "--restore-defaults"});
  EXPECT_EQ(result.exitCode, 2);

  // A short image: said before the instructions, and the device never asked.
  WriteFileBytes(dir.File("FU2"), std::string(100, 'x'));
  result = Run({"--yes", "firmware-update", "--keep-parameters"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Update file 2 (FU2) is too short: it holds 100 bytes, 16384 are needed."),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("Power OFF"), std::string::npos) << result.err;
  // The simulator is still in register mode, so it never entered its boot loader.
  EXPECT_EQ(sim->Mode(), "registers");
}

TEST_F(FirmwareCliTest, TheCodeIsTypedWithoutEchoAndTheAKeyAbortsWithoutEnter) {
  StartSim({});
  TerminalRun run(dir, {"firmware-update"}, {{"QUORT61_COM1", sim->LinkPath()}});
  ASSERT_TRUE(run.WaitFor("Please enter the manufacturer authorization code")) << run.Shown();
  run.Type(std::string(kCode) + "\n");
  ASSERT_TRUE(run.WaitFor("[OK/Cancel]")) << run.Shown();
  // The code was typed and entered, yet it must not appear in what the terminal echoed.
  EXPECT_EQ(run.Screen().find(kCode), std::string::npos);
  // Answers the OK/Cancel question with OK.
  run.Type("ok\n");
  ASSERT_TRUE(run.WaitFor("Please restart QUORT61")) << run.Shown();
  EXPECT_FALSE(Restored(run.Terminal()));  // keys are read one by one now
  // Arrow keys and Alt+A carry an "A" that is no A key.
  run.Type("\x1b[A");
  run.Type("\x1b" "a");
  run.Type("\x1bOA");
  // Gives the command time to act on the three sequences. It must still be running afterwards.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(run.Running()) << run.Shown();
  run.Type("a");  // no Enter
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(run.Err().find("The procedure was aborted prematurely pressing the A key."),
            std::string::npos)
      << run.Err();
  // After the abort the terminal is back in canonical mode with echo.
  EXPECT_TRUE(Restored(run.Terminal()));
}

// With the code file and --yes nothing is asked, so the run goes straight to the sync wait.
TEST_F(FirmwareCliTest, CtrlCDuringTheWaitPutsTheTerminalBack) {
  StartSim({});
  WriteFileBytes(dir.File("CW_SOM_Cveu.fqm"), kCode);
  TerminalRun run(dir, {"--yes", "firmware-update"}, {{"QUORT61_COM1", sim->LinkPath()}});
  ASSERT_TRUE(run.WaitFor("Please restart QUORT61")) << run.Shown();
  EXPECT_FALSE(Restored(run.Terminal()));
  // Byte 0x03 is Ctrl+C. Because the slave is the child's controlling terminal, the line
  // discipline turns it into SIGINT for the child.
  run.Type("\x03");
  const int status = run.Wait();
  // The child must end by the signal itself, not with an exit code, and must still leave the
  // terminal in canonical mode with echo.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(Restored(run.Terminal()));
}

}  // namespace
}  // namespace quort61::test
