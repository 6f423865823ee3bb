// The firmware update's progress window in the running tool, driven by a
// full update against the simulator.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "access/access_password.h"
#include "config/config_file.h"
#include "dialog_units.h"
#include "main_window.h"
#include "qt_dialogs.h"
#include "start_up.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Both tests key on this exact progress text: the first signals the simulator when it appears, the
// second presses A in the window, and the recorded texts must begin with it.
const std::string kSyncText = "Please restart QUORT61 turning OFF/ON power supply within 60\"...";

// The real progress window; every question answered from a script, every
// box recorded. Runs on the GUI thread (the window's dialogs bring the
// worker's calls there).
class ProgressDialogs : public ui::QtDialogs {
 public:
  // Boxes and questions go to the script, not to real message boxes, so each test's prepared
  // okCancelAnswers and yesNoAnswers answer them and LastBox can read the last box.
  void ShowMessage(const std::string& caption, const std::string& text) override {
    script.ShowMessage(caption, text);
  }
  void ShowWarning(const std::string& caption, const std::string& text) override {
    script.ShowWarning(caption, text);
  }
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override {
    script.ShowError(caption, text, detail);
  }
  bool AskOkCancel(const std::string& caption, const std::string& text) override {
    return script.AskOkCancel(caption, text);
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    return script.AskYesNo(caption, text);
  }
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& defaultText, bool secret) override {
    return script.InputBox(prompt, caption, defaultText, secret);
  }
  // The base call builds the window. Its pointer, title and size are taken at once because the
  // window has been closed by the end of the update and the QPointer is then null.
  void ShowProgress(const std::string& caption) override {
    QtDialogs::ShowProgress(caption);
    window = ProgressWindow();
    shownTitle = window->windowTitle().toStdString();
    shownSize = window->size();
  }
  // A text is recorded only if the window's label shows it after the base call. onText runs last,
  // with the window already updated, so a hook can press keys in it.
  void SetProgressText(const std::string& text) override {
    QtDialogs::SetProgressText(text);
    if (ProgressWindow() && ProgressWindow()->Text().toStdString() == text) texts.push_back(text);
    if (onText) onText(text);
  }
  // Keeps the highest value the bar really shows, not the percent passed in, so the check for 100
  // fails if the bar never gets there.
  void SetProgressValue(int percent) override {
    QtDialogs::SetProgressValue(percent);
    if (ProgressWindow()) highest = std::max(highest, ProgressWindow()->Value());
  }

  ScriptedDialogs script;
  // A QPointer turns null when the progress window is destroyed, which is how the first test sees
  // that the window closed.
  QPointer<chart::FirmwareProgressWindow> window;
  std::string shownTitle;
  QSize shownSize;
  std::vector<std::string> texts;
  // Starts at -1, so a run that never sets the bar is told apart from one that stayed at 0.
  int highest = -1;
  std::function<void(const std::string&)> onText;
};

// Byte i is (i * 7 + seed) % 253, so seed 1 gives 1, 8, 15 … and seed 2 gives 2, 9, 16 …, which
// keeps FU1 and FU2 different. The 16-character release text then overwrites bytes 1024 to 1039.
std::string Image(int seed) {
  std::string image(16384, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 253);
  const std::string mark = "RELEASE=r.02.001";
  std::copy(mark.begin(), mark.end(), image.begin() + 1024);
  return image;
}

class FirmwareGuiTest : public ::testing::Test {
 protected:
  // The flash folder must exist before the simulator is started with it. QUORT61_COM1 can only be
  // set once the simulator has its link path. The image files land in the temporary folder, which
  // cwd_ has made current.
  void SetUp() override {
    setenv(access::kPasswordDirVariable, dir_.File("pw").c_str(), 1);
    std::filesystem::create_directories(dir_.Path() / "flash");
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{
        "--no-line-timing", "--flash", (dir_.Path() / "flash").string(), "--off-time", "0.1"});
    setenv("QUORT61_COM1", sim_->LinkPath().c_str(), 1);
    WriteFileBytes(dir_.File("FU1"), Image(1));
    WriteFileBytes(dir_.File("FU2"), Image(2));
    WriteFileBytes(dir_.File("CW_SOM_Cveu.fqm"), "52907384\r\n");
    ASSERT_FALSE(ui::StartTool(state_, dialogs_));
    window_ = std::make_unique<ui::MainWindow>(state_, dialogs_);
    dialogs_.SetParent(window_.get());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Drops what start-up recorded, so LastBox sees only the test's own boxes.
    dialogs_.script.calls.clear();
  }
  void TearDown() override {
    window_.reset();
    unsetenv(access::kPasswordDirVariable);
    unsetenv("QUORT61_COM1");
  }

  // qWait keeps the event loop running, which the worker's dialog calls need in order to reach the
  // GUI thread. After 60 s the assertion fails instead of waiting on.
  void WaitIdle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window_->Busy() && std::chrono::steady_clock::now() < end) QTest::qWait(20);
    ASSERT_FALSE(window_->Busy());
  }

  std::string LastBox() const {
    const auto boxes = dialogs_.script.Boxes();
    return boxes.empty() ? "" : boxes.back().text;
  }

  TempDir dir_;
  CurrentDir cwd_{dir_.Path()};
  ToolState state_;
  ProgressDialogs dialogs_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<ui::MainWindow> window_;
};

TEST_F(FirmwareGuiTest, CtrlUUpdatesBothProcessorsWithTheBarUpTo100) {
  dialogs_.script.okCancelAnswers = {false};  // OK: the device is off
  dialogs_.script.yesNoAnswers = {true};      // No: keep the parameters
  // The person switches the device off and on when told to.
  bool cycled = false;
  // SIGUSR1 goes out only the first time the sync text appears; cycled latches, so repeats of the
  // text send nothing more.
  dialogs_.onText = [&](const std::string& text) {
    if (text == kSyncText && !cycled) sim_->Signal(SIGUSR1);
    cycled = cycled || text == kSyncText;
  };
  QTest::keyClick(window_.get(), Qt::Key_U, Qt::ControlModifier);
  // Busy right after the key press shows the update runs in the background; WaitIdle then waits
  // for it to end.
  EXPECT_TRUE(window_->Busy());
  WaitIdle();

  EXPECT_EQ(LastBox(), "Operation performed successfully.") << sim_->Stderr();
  EXPECT_EQ(dialogs_.shownTitle, "Firmware update");
  const ui::DialogUnits units(ui::DialogFont());
  // Expected size is 300 x 60 dialog units in the dialog font, not fixed pixels.
  EXPECT_EQ(dialogs_.shownSize, units.Size(300, 60));
  EXPECT_EQ(dialogs_.highest, 100);
  ASSERT_FALSE(dialogs_.texts.empty());
  EXPECT_EQ(dialogs_.texts.front(), kSyncText);
  EXPECT_EQ(dialogs_.texts.back(), "Starting the new firmware...");
  // Processor 1 before processor 2, programming before verifying.
  auto at = [&](const std::string& text) {
    // Returns texts.size() for a text that was never shown.
    return std::find(dialogs_.texts.begin(), dialogs_.texts.end(), text) - dialogs_.texts.begin();
  };
  const auto n = static_cast<ptrdiff_t>(dialogs_.texts.size());
  EXPECT_LT(at("Verify microprocessor 1 of QUORT61..."), at("Verify microprocessor 2 of QUORT61..."));
  // at gives n for a missing text, so this check catches a missing processor 2 verify that the
  // comparison above would accept.
  EXPECT_LT(at("Verify microprocessor 2 of QUORT61..."), n);
  EXPECT_TRUE(dialogs_.window.isNull());  // closed at the end
}

TEST_F(FirmwareGuiTest, AInTheProgressWindowAbortsTheWaitForThePowerCycle) {
  dialogs_.script.okCancelAnswers = {false};  // OK: the device is off
  bool pressed = false;
  // Presses A only once, only for the sync text, and only while the progress window still exists.
  dialogs_.onText = [&](const std::string& text) {
    if (text != kSyncText || pressed || dialogs_.window.isNull()) return;
    pressed = true;
    QTest::keyClick(dialogs_.window.data(), Qt::Key_A);
  };
  QTest::keyClick(window_.get(), Qt::Key_U, Qt::ControlModifier);
  WaitIdle();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(LastBox(), "The procedure was aborted prematurely pressing the A key.");
}

}  // namespace
}  // namespace quort61::test
