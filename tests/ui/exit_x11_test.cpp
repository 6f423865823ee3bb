// The desktop tool as a process on a real X display (Xvfb), driven with
// XTEST input from xdotool: Exit (Ctrl+X) while a trace poll waits on a
// silent device must end the process within the answer limit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/access_password.h"
#include "main_window.h"
#include "parameter_controls.h"
#include "program_page.h"
#include "start_up.h"
#include "support/run_process.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its own environment additions, killed if still alive
// at the end.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& environment,
        const std::string& folder, const std::string& output) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setpgid(0, 0);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& entry : environment) ::putenv(::strdup(entry.c_str()));
    if (!output.empty() && !std::freopen(output.c_str(), "w", stderr)) ::_exit(126);
    if (!std::freopen(output.empty() ? "/dev/null" : output.c_str(), "a", stdout)) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(::strdup(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // True once ended within `limit`; its waitpid status in `status`.
  bool Wait(Clock::duration limit, int& status) {
    const auto end = Clock::now() + limit;
    while (!ended_ && Clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
      else std::this_thread::sleep_for(10ms);
    }
    return ended_;
  }
  void Stop() {
    if (pid_ > 0 && !ended_) ::kill(pid_, SIGTERM);
    int status = 0;
    Wait(5s, status);
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The output of a shell command, without its last line end.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(ToolOnX, ExitWhileATracePollWaitsOnASilentDeviceEndsTheProcess) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  TempDir dir;
  const std::string folder = dir.Path().string();
  const std::string passwords = dir.File("pw");
  setenv(access::kPasswordDirVariable, passwords.c_str(), 1);

  // Where "Start Trace" sits in the window, from the same window laid out
  // here with the same files, font resolution and style.
  QPoint startTrace;
  {
    CurrentDir cwd(dir.Path());
    ToolState state;
    ScriptedDialogs dialogs;
    ASSERT_FALSE(ui::StartTool(state, dialogs));
    ui::MainWindow window(state, dialogs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The test page: its trace runs offline.
    window.Dispatch(2102);
    QTest::qWait(50);
    auto* button = window.Page()->findChild<QPushButton*>(ui::ControlName(9511));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->text(), QStringLiteral("Start Trace"));
    startTrace = button->mapTo(&window, button->rect().center());
  }

  // The test page polls twelve requests a time: two polls, then nothing.
  const std::string simLog = dir.File("sim.log");
  SimProcess sim({"--no-line-timing", "--silent-after", "24", "--log", simLog});

  // Xvfb picks a free display itself and says which once it serves it.
  int displayPipe[2];
  ASSERT_EQ(::pipe(displayPipe), 0);
  Child xvfb({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
              "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"},
             {}, "", "");
  ::close(displayPipe[1]);
  std::string number;
  pollfd wait{displayPipe[0], POLLIN, 0};
  for (char c; ::poll(&wait, 1, 10000) > 0 && ::read(displayPipe[0], &c, 1) == 1 && c != '\n';)
    number += c;
  ::close(displayPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not come up";
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);

  Child tool({QUORT61_TOOL_PATH},
             {"QUORT61_COM1=" + sim.LinkPath(), "QUORT61_PASSWORD_DIR=" + passwords,
              "QT_QPA_PLATFORM=xcb", "QT_FONT_DPI=96", "DISPLAY=" + display},
             folder, dir.File("tool.txt"));
  std::string window;
  const auto shown = Clock::now() + 20s;
  while (window.empty() && Clock::now() < shown) {
    window = Shell("xdotool search --onlyvisible --name '^QUORT61-Tool \\[' 2>/dev/null | tail -1");
    if (window.empty()) std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(window.empty()) << ReadFileBytes(dir.File("tool.txt"));
  std::this_thread::sleep_for(500ms);

  // The test page by its accelerator, a real click on "Start Trace", then
  // into the silence.
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers ctrl+0");
  std::this_thread::sleep_for(1s);
  Shell("xdotool mousemove --window " + window + " " + std::to_string(startTrace.x()) + " " +
        std::to_string(startTrace.y()) + " click 1");
  const auto silent = Clock::now() + 10s;
  while (ReadFileBytes(simLog).find("gone silent") == std::string::npos && Clock::now() < silent)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(ReadFileBytes(simLog).find("gone silent"), std::string::npos)
      << "the trace did not start";
  std::this_thread::sleep_for(500ms);

  // Exit by its accelerator, typed.
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers ctrl+x");
  const auto exited = Clock::now();
  int status = 0;
  const bool ended = tool.Wait(15s, status);
  const auto took = Clock::now() - exited;
  ASSERT_TRUE(ended) << "the tool still runs after Exit";
  // The answer limit (1 s) and the start of the next attempt, not the 7 s of
  // the remaining ones; generous for a busy machine.
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  xvfb.Stop();
  unsetenv("DISPLAY");
  unsetenv(access::kPasswordDirVariable);
}

}  // namespace
}  // namespace quort61::test
