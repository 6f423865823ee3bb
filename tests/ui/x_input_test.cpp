// Keys and the mouse wheel as a person gives them: the window runs on a
// private Xvfb display and xdotool sends real X input (XTEST), so the window
// system's own key mapping and focus handling take part. With
// QUORT61_X_SHOTS=DIR set, each test leaves a screenshot of the window there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "access/access_password.h"
#include "colours.h"
#include "config/config_file.h"
#include "firmware/firmware_update.h"
#include "main_window.h"
#include "page_tables.h"
#include "parameter_controls.h"
#include "program_page.h"
#include "start_up.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

using ui::MainWindow;

// Runs xdotool with `args`; the window then gets the time to take the events.
void Xdo(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
  QTest::qWait(100);
}

// Until `done` holds, or a loaded machine's generous limit.
bool Eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

// Time for events that must change nothing to have arrived.
void Settle() { QTest::qWait(800); }

class XInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv(access::kPasswordDirVariable, dir_.File("pw").c_str(), 1);
    setenv("QUORT61_COM1", dir_.File("no-device").c_str(), 1);
  }
  void TearDown() override {
    if (window_ && !qEnvironmentVariableIsEmpty("QUORT61_X_SHOTS")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const QString file = qEnvironmentVariable("QUORT61_X_SHOTS") + '/' +
                           QString::fromLatin1(info->name()) + QStringLiteral(".png");
      window_->screen()->grabWindow(window_->winId()).save(file);
    }
    window_.reset();
    unsetenv(access::kPasswordDirVariable);
    unsetenv("QUORT61_COM1");
  }

  void Open(int program) {
    ASSERT_FALSE(ui::StartTool(state_, dialogs_));
    config::WriteItem(state_, dialogs_, config::DefaultConfigPath(), "PROGRAM",
                      std::to_string(program));
    dialogs_.calls.clear();
    window_ = std::make_unique<MainWindow>(state_, dialogs_);
    window_->move(0, 0);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    Xdo({"windowfocus", "--sync", QString::number(window_->winId())});
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  template <class T>
  T* Field(const std::string& name) {
    const int program = window_->Page()->Program();
    const auto& fields = ui::ProgramPageSpec(program).fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == name)
        return window_->Page()->findChild<T*>(ui::ControlName(ui::FieldId(program, static_cast<int>(i))));
    }
    return nullptr;
  }

  // The pointer to the middle of `widget` (or `x` pixels from its left).
  void PointAt(QWidget* widget, int x = -1) {
    const QPoint at =
        widget->mapToGlobal(QPoint(x < 0 ? widget->width() / 2 : x, widget->height() / 2));
    Xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  }
  // A page built a moment ago may still be taking its place on the screen.
  void ClickInto(QWidget* widget) {
    ASSERT_TRUE(Eventually([&] { return widget->isVisible(); }));
    Settle();
    PointAt(widget, widget->width() - 4);
    Xdo({"click", "1"});
    ASSERT_TRUE(Eventually([&] { return widget->hasFocus(); }));
  }
  void Keys(const QString& keys) { Xdo({"key", keys}); }
  void WaitIdle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, 20000));
  }

  std::string Item(const std::string& key) {
    return config::ReadItem(state_, dialogs_, state_.configFile, key);
  }
  bool Asked(CallKind kind, const std::string& caption) const {
    for (const auto& call : dialogs_.calls)
      if (call.kind == kind && call.caption == caption) return true;
    return false;
  }

  TempDir dir_;
  CurrentDir cwd_{dir_.Path()};
  ToolState state_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(XInputTest, TheWheelChangesAChoiceOnlyWhenTheListHasTheFocus) {
  Open(1);
  auto* list = Field<QComboBox>("SEL_INPUT_C1");
  ASSERT_NE(list, nullptr);
  const int before = list->currentIndex();
  ClickInto(Field<QLineEdit>("MUTING_MAX_TIME"));
  PointAt(list);
  Xdo({"click", "5"});
  Xdo({"click", "5"});
  Settle();
  EXPECT_EQ(list->currentIndex(), before);
  EXPECT_EQ(Item("PROG1_SEL_INPUT_C1"), std::to_string(before));
  EXPECT_FALSE(state_.pageModified);

  // Opened and closed again, the list has the focus and takes the wheel.
  Xdo({"click", "1"});
  Settle();
  Keys("Escape");
  ASSERT_TRUE(Eventually([&] { return list->hasFocus() && !list->view()->isVisible(); }));
  Xdo({"click", "5"});
  EXPECT_TRUE(Eventually([&] { return list->currentIndex() == before + 1; }));
  EXPECT_EQ(Item("PROG1_SEL_INPUT_C1"), std::to_string(before + 1));
}

TEST_F(XInputTest, CtrlUInANumberFieldStartsTheFirmwareUpdateAndLeavesTheField) {
  Open(1);
  auto* timeout = Field<QLineEdit>("MUTING_MAX_TIME");
  ClickInto(timeout);
  dialogs_.inputAnswers = {"wrong code"};
  Keys("ctrl+u");
  EXPECT_TRUE(Eventually([&] { return Asked(CallKind::Input, "Firmware update"); }));
  WaitIdle();
  EXPECT_EQ(timeout->text(), "300");
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "300");
  EXPECT_EQ(timeout->palette().color(QPalette::Base), ui::FromColorRef(ui::kAcceptedBlue));
}

TEST_F(XInputTest, CtrlCAndCtrlXCopyAndCutASelectionElseRunCompareAndExit) {
  Open(1);
  auto* timeout = Field<QLineEdit>("MUTING_MAX_TIME");
  ClickInto(timeout);
  Keys("ctrl+a");
  Xdo({"type", "250"});
  ASSERT_TRUE(Eventually([&] { return Item("PROG1_MUTING_MAX_TIME") == "250"; }));

  // Nothing selected: Compare (its question, answered Cancel).
  dialogs_.okCancelAnswers = {true};
  Keys("ctrl+c");
  EXPECT_TRUE(Eventually([&] { return Asked(CallKind::OkCancel, "Program compare"); }));
  WaitIdle();
  ASSERT_TRUE(timeout->hasFocus());

  // A selection is copied, and pasted back after other text.
  dialogs_.calls.clear();
  Keys("ctrl+a");
  Keys("ctrl+c");
  Xdo({"type", "20"});
  ASSERT_TRUE(Eventually([&] { return Item("PROG1_MUTING_MAX_TIME") == "20"; }));
  Keys("ctrl+a");
  Keys("ctrl+v");
  EXPECT_TRUE(Eventually([&] { return timeout->text() == "250"; }));
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "250");
  EXPECT_TRUE(dialogs_.Boxes().empty());

  // A selection is cut: the empty field stores the minimum.
  Keys("ctrl+a");
  Keys("ctrl+x");
  EXPECT_TRUE(Eventually([&] { return timeout->text().isEmpty(); }));
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "10");
  Settle();
  EXPECT_TRUE(dialogs_.Boxes().empty());
  EXPECT_TRUE(window_->isVisible());

  // Nothing selected: Exit, which asks first about the unwritten edit.
  dialogs_.yesNoAnswers = {true};  // No: stay
  Keys("ctrl+x");
  EXPECT_TRUE(Eventually([&] { return Asked(CallKind::YesNo, "Program exit"); }));
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(XInputTest, CtrlKeypadMinusSelectsTheTestPageAlsoFromANumberField) {
  Open(1);
  auto* timeout = Field<QLineEdit>("MUTING_MAX_TIME");
  ClickInto(timeout);
  Keys("ctrl+KP_Subtract");
  EXPECT_TRUE(Eventually([&] { return window_->Page()->Program() == 0; }));
  EXPECT_EQ(Item("PROGRAM"), "0");
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "300") << "nothing typed into the field";

  // The keypad's digits are no accelerators; the main row's are.
  Keys("ctrl+1");
  ASSERT_TRUE(Eventually([&] { return window_->Page()->Program() == 1; }));
  ClickInto(Field<QLineEdit>("MUTING_MAX_TIME"));
  Keys("ctrl+KP_0");
  Settle();
  EXPECT_EQ(window_->Page()->Program(), 1);
  Keys("ctrl+0");
  EXPECT_TRUE(Eventually([&] { return window_->Page()->Program() == 0; }));
}

// A private X server for the whole run: Xvfb picks a free display and
// reports it on a pipe once it takes clients.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Ok() const { return !display_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace
}  // namespace quort61::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quort61::test::XServer x;
  if (!x.Ok()) {
    std::cerr << "Xvfb did not start (the tests need Xvfb and xdotool)\n";
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  return RUN_ALL_TESTS();
}
