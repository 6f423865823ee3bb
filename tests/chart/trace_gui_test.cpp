// The trace window inside the running tool, against the simulator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "access/access_password.h"
#include "config/config_file.h"
#include "main_window.h"
#include "program_page.h"
#include "start_up.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Each test gets a fresh simulator and opens the main window on the program passed to Open.
class TraceGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv(access::kPasswordDirVariable, dir_.File("pw").c_str(), 1);
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--no-line-timing"});
    setenv("QUORT61_COM1", sim_->LinkPath().c_str(), 1);
  }
  void TearDown() override {
    window_.reset();
    unsetenv(access::kPasswordDirVariable);
    unsetenv("QUORT61_COM1");
  }

  // PROGRAM is written after StartTool and before the main window is built, so the window opens on
  // that program's page. Clearing calls leaves only the test's own boxes and statuses.
  void Open(int program) {
    ASSERT_FALSE(ui::StartTool(state_, dialogs_));
    config::WriteItem(state_, dialogs_, config::DefaultConfigPath(), "PROGRAM",
                      std::to_string(program));
    dialogs_.calls.clear();
    window_ = std::make_unique<ui::MainWindow>(state_, dialogs_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // A control is found by the object name "c" followed by its id; the result is null when the page
  // has no such control.
  template <class T>
  T* Control(int id) {
    return window_->Page()->findChild<T*>(QStringLiteral("c%1").arg(id));
  }

  // Pixels of the chart's signal rows that are not white or grid grey.
  int Drawn() {
    const QImage& picture = window_->Page()->Trace()->Surface()->Picture();
    int drawn = 0;
    // Samples every second pixel across and down over the top nine tenths of the picture, so a
    // blank chart gives 0.
    for (int y = 0; y < picture.height() * 9 / 10; y += 2)
      for (int x = 0; x < picture.width(); x += 2) {
        const QColor c = picture.pixelColor(x, y);
        drawn += c != Qt::white && c != QColor(192, 192, 192);
      }
    return drawn;
  }

  TempDir dir_;
  CurrentDir cwd_{dir_.Path()};
  ToolState state_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<ui::MainWindow> window_;
};

TEST_F(TraceGuiTest, ATraceOnTheTestPageFillsTheChart) {
  Open(0);
  chart::TraceWindow* trace = window_->Page()->Trace();
  ASSERT_NE(trace, nullptr);
  // The chart must stay blank until a trace is started.
  EXPECT_EQ(Drawn(), 0);
  QPushButton* startStop = Control<QPushButton>(9511);
  ASSERT_TRUE(startStop->isEnabled());
  QTest::mouseClick(startStop, Qt::LeftButton);
  EXPECT_TRUE(state_.traceRunning);
  EXPECT_EQ(startStop->text(), "Stop Trace");
  EXPECT_EQ(dialogs_.LastStatus(), "Trace running...");

  // The chart timer paints the rows as the sampler takes them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits up to 20 s for 15 rows, then 120 ms more so the chart timer can paint them.
  while (window_->TraceBuffer().RowCount() < 15 && std::chrono::steady_clock::now() < end)
    QTest::qWait(20);
  QTest::qWait(120);
  ASSERT_GE(window_->TraceBuffer().RowCount(), 15);
  EXPECT_GT(Drawn(), 0);
  // The live indicators show the newest values; Status carries a state name.
  QLabel* statusBox = Control<QLabel>(9111 + 10 * 26);
  // statusBox is 9111 + 10 * 26, the box of the 27th signal in the 9111 + 10 * (i - 1) numbering.
  // While the trace runs it has left the idle grey.
  EXPECT_NE(statusBox->palette().color(QPalette::Window), QColor(192, 192, 192));

  QTest::mouseClick(startStop, Qt::LeftButton);
  EXPECT_FALSE(state_.traceRunning);
  EXPECT_EQ(startStop->text(), "Start Trace");
  EXPECT_EQ(statusBox->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(Control<QLabel>(9112 + 10 * 26)->text(), "Status");
  EXPECT_TRUE(dialogs_.Boxes().empty());
}

// Stop Trace caught in the middle of a poll, then at once the Online read:
// the read waits for the poll's register and gets its own answers.
TEST_F(TraceGuiTest, OnlineRightAfterStopTraceWaitsForThePollInFlight) {
  Open(0);
  // Three rounds give the stop more than one chance to land while a poll is running.
  for (int round = 0; round < 3; ++round) {
    QPushButton* startStop = Control<QPushButton>(9511);
    QTest::mouseClick(startStop, Qt::LeftButton);
    ASSERT_TRUE(state_.traceRunning);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window_->TraceBuffer().RowCount() < 2 && std::chrono::steady_clock::now() < end)
      QTest::qWait(10);
    while (!state_.sampleBusy && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    QTest::mouseClick(startStop, Qt::LeftButton);
    window_->Dispatch(2105);
    // Dispatched straight after the stop, while the poll may still be in flight; the Online mode
    // must then come up with no box shown.
    window_->Dispatch(2101);
    while (window_->Busy() && std::chrono::steady_clock::now() < end) QTest::qWait(10);
    ASSERT_FALSE(window_->Busy());
    EXPECT_TRUE(state_.onlineMode) << "round " << round;
    // The streamed message is built only when the assertion fails, that is when Boxes() is not
    // empty, so indexing [0] is valid there.
    ASSERT_TRUE(dialogs_.Boxes().empty()) << dialogs_.Boxes()[0].text;
    window_->Dispatch(2101);  // Offline again, then the test page
    while (window_->Busy() && std::chrono::steady_clock::now() < end) QTest::qWait(10);
    window_->Dispatch(2102);
    ASSERT_FALSE(state_.onlineMode);
  }
}

TEST_F(TraceGuiTest, OfflineProgramPagesKeepTheTraceControlsDisabled) {
  // On program 3 the Start/Stop button and 9502 stay disabled, while the chart surface 9101 is
  // enabled.
  Open(3);
  EXPECT_FALSE(Control<QPushButton>(9511)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(9502)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(9101)->isEnabled());
}

}  // namespace
}  // namespace quort61::test

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is constructed. Offscreen lets the tests run
  // without a display, and a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
