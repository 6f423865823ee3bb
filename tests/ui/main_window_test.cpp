/*
 * Drives the desktop main window through its own commands and keys, with ScriptedDialogs standing
 * in for every message box, and checks both the widgets and the configuration items they store.
 * Each fixture test runs in a fresh temporary folder that is also the current folder, with COM1
 * pointed at a nonexistent device unless StartSim (or the test itself) runs a simulator first.
 * Open runs the start-up and builds the window; Key and Dispatch issue commands, and WaitIdle
 * waits out the background work that a command may start. Two tests cover GuiThreadDialogs on
 * their own, and a table covers the title path shortening.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "access/access_password.h"
#include "colours.h"
#include "dialog_units.h"
#include "config/config_file.h"
#include "firmware/firmware_update.h"
#include "main_window.h"
#include "page_tables.h"
#include "port_devices_dialog.h"
#include "parameter_controls.h"
#include "program_page.h"
#include "session/session.h"
#include "start_up.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

using ui::MainWindow;

// Members are declared so that the temp folder exists before it becomes the current folder and the
// window, declared last, is destroyed first.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The password store lies inside the fresh temp folder, so no password is stored unless a test
    // sets one.
    setenv(access::kPasswordDirVariable, dir_.File("pw").c_str(), 1);
    // No device unless a test starts the simulator.
    setenv("QUORT61_COM1", dir_.File("no-device").c_str(), 1);
  }
  void TearDown() override {
    // The window goes first, while the environment it was built with is still set.
    window_.reset();
    unsetenv(access::kPasswordDirVariable);
    unsetenv("QUORT61_COM1");
  }

  // Tests call this before Open, so COM1 already names the simulator's link when the tool starts.
  void StartSim() {
    sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--no-line-timing"});
    setenv("QUORT61_COM1", sim_->LinkPath().c_str(), 1);
  }

  // Start-up up to the window, then the window itself, on `program`.
  void Open(int program = 3) {
    // StartTool yields no value when start-up may go on; a refused password gives 1.
    ASSERT_FALSE(ui::StartTool(state_, dialogs_));
    if (program != 3) {
      // Program 3 is what the default files open on; any other program is written into the default
      // configuration before the window reads it.
      config::WriteItem(state_, dialogs_, config::DefaultConfigPath(), "PROGRAM",
                        std::to_string(program));
    }
    // Start-up boxes are dropped, so a test sees only what the window itself raised.
    dialogs_.calls.clear();
    window_ = std::make_unique<MainWindow>(state_, dialogs_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Polls Busy every 10 ms for up to 20 s, running the event loop in between so that queued work
  // started by a command can finish.
  void WaitIdle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window_->Busy() && std::chrono::steady_clock::now() < end) QTest::qWait(10);
    ASSERT_FALSE(window_->Busy());
  }

  // Ctrl plus a key is how the menu accelerators listed in MenuTree are reached.
  void Key(Qt::Key key) {
    QTest::keyClick(window_.get(), key, Qt::ControlModifier);
    WaitIdle();
  }

  template <class T>
  T* Control(int id) {
    // Controls are found by the object name ControlName gives their id; a missing one fails the
    // test and returns null.
    T* control = window_->Page()->findChild<T*>(ui::ControlName(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
  }

  // The field of `name` on the page of `program`.
  int FieldIdOf(int program, const std::string& name) {
    // The field id comes from the field's index in the program's page spec; an unknown name fails
    // the test and returns 0.
    const auto& fields = ui::ProgramPageSpec(program).fields;
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return ui::FieldId(program, static_cast<int>(i));
    ADD_FAILURE() << name;
    return 0;
  }

  std::string Item(const std::string& key) {
    return config::ReadItem(state_, dialogs_, state_.configFile, key);
  }

  // Select-all and Backspace clear the box as real keys do, then the text is typed key by key; an
  // empty text leaves the box cleared.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
  }

  // The title label of the page shown now, whichever program that is.
  QLabel* Title() { return Control<QLabel>(ui::TitleId(window_->Page()->Program())); }
  QColor TitleColour() { return Title()->palette().color(QPalette::WindowText); }

  TempDir dir_;
  CurrentDir cwd_{dir_.Path()};
  ToolState state_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<MainWindow> window_;
};

bool HasMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<MainWindow*>(widget)) return true;
  return false;
}

// The setter answers both password questions with "right", leaving a stored password for the
// start-up to ask for.
TEST_F(MainWindowTest, RefusedPasswordEndsBeforeAnyWindowOrFile) {
  ScriptedDialogs setter;
  setter.inputAnswers = {"right", "right"};
  ASSERT_EQ(access::ChangeAccessPassword(setter, 0), 0);

  dialogs_.inputAnswers = {"wrong"};
  // The refusal ends start-up with 1 after just the prompt and the refusal box, before any window
  // or settings file exists.
  EXPECT_EQ(ui::StartTool(state_, dialogs_), std::optional<int>(1));
  ASSERT_EQ(dialogs_.Boxes().size(), 2u);
  EXPECT_EQ(dialogs_.Boxes()[0].text, "Enter password");
  EXPECT_EQ(dialogs_.Boxes()[1].text, "Password not valid");
  EXPECT_FALSE(HasMainWindow());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("QUORT61-Tool.ini")));

  dialogs_.calls.clear();
  dialogs_.inputAnswers = {"right"};
  // The same state with the right answer now passes start-up.
  EXPECT_FALSE(ui::StartTool(state_, dialogs_));
}

// Opening once creates both default files; starting again without the .ini shows a single verify
// box.
TEST_F(MainWindowTest, MissingSettingsGiveDefaultFilesAndTheMessage) {
  Open();
  EXPECT_TRUE(std::filesystem::exists(dir_.File("QUORT61-Tool.ini")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("QUORT61-Tool.cfg")));
  ScriptedDialogs startDialogs;
  ToolState again;
  std::filesystem::remove(dir_.File("QUORT61-Tool.ini"));
  ASSERT_FALSE(ui::StartTool(again, startDialogs));
  ASSERT_EQ(startDialogs.Boxes().size(), 1u);
  EXPECT_EQ(startDialogs.Boxes()[0].caption, "Configuration file verify");
  EXPECT_EQ(window_->Page()->Program(), 3);
  EXPECT_EQ(Title()->text(), "Program 3 - OFFLINE");
  EXPECT_EQ(window_->windowTitle().toStdString(),
            "QUORT61-Tool [" + dir_.File("QUORT61-Tool.cfg") + "]");
}

TEST_F(MainWindowTest, PortDevicesStoresEachComsDeviceAndTheStatusTipsShowIt) {
  Open();
  const std::string ini = dir_.File("QUORT61-Tool.ini");
  // After the COM items, in their menu.
  QMenu* serial = nullptr;
  for (QMenu* menu : window_->findChildren<QMenu*>())
    if (menu->title() == "&Serial port") serial = menu;
  ASSERT_NE(serial, nullptr);
  const QList<QAction*> items = serial->actions();
  // Ten items: COM1 to COM8 at 0 to 7, then a separator, then Port devices without a shortcut.
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items[7], window_->Action(3108));
  EXPECT_TRUE(items[8]->isSeparator());
  EXPECT_EQ(items[9], window_->Action(ui::kPortDevicesId));
  EXPECT_EQ(items[9]->text(), "Port devices...");
  EXPECT_EQ(items[9]->shortcut(), QKeySequence());

  QStringList com2Choices;
  // The dialog is modal, so this timer runs inside its event loop once it shows; it records COM2's
  // choices and types a padded device name.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ui::PortDevicesDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    QComboBox* com2 = dialog->Field(2);
    for (int i = 0; i < com2->count(); ++i) com2Choices << com2->itemText(i);
    com2->lineEdit()->selectAll();
    QTest::keyClicks(com2->lineEdit(), " /dev/ttyUSB7 ");
    dialog->accept();
  });
  window_->Dispatch(ui::kPortDevicesId);
  ASSERT_FALSE(com2Choices.isEmpty()) << "no dialog";
  EXPECT_EQ(com2Choices.front(), QString()) << "the default comes first";
  // The spaces around the typed name are not stored; COM2 is index 1 of portDevices.
  EXPECT_EQ(CfgFileItem(ini, "COM2_DEVICE"), "/dev/ttyUSB7");
  // COM3 was left at its default and gets no key at all.
  EXPECT_EQ(CfgFileItem(ini, "COM3_DEVICE"), "<missing>") << "no key for a default";
  EXPECT_EQ(window_->Action(3102)->statusTip().toStdString(),
            "Connected to COM2 serial port of PC: /dev/ttyUSB7 (COM2_DEVICE)");
  EXPECT_EQ(state_.portDevices[1], "/dev/ttyUSB7");

  // Cleared again: the key stays, empty, and COM2 is the default once more.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<ui::PortDevicesDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Cleared, COM2 falls back to its default device and the status tip names no key.
    dialog->Field(2)->lineEdit()->clear();
    dialog->accept();
  });
  window_->Dispatch(ui::kPortDevicesId);
  EXPECT_EQ(CfgFileItem(ini, "COM2_DEVICE"), "");
  EXPECT_EQ(window_->Action(3102)->statusTip().toStdString(),
            "Connected to COM2 serial port of PC: /dev/ttyS1");
}

TEST_F(MainWindowTest, MenuTree) {
  Open();
  // Each row gives a command id, its menu text with the tab-separated shortcut, the shortcut alone
  // and the start of its help text.
  struct Item {
    int id;
    const char* text;
    const char* key;
    const char* help;
  };
  const Item items[] = {
      {1101, "&Load...\tCtrl+L", "Ctrl+L", "Load programs configuration from a .CFG file (Offline mode)"},
      {1201, "&Save As...\tCtrl+S", "Ctrl+S", "Save current programs configuration to a new .CFG file (Offline mode)"},
      {1301, "E&xit\tCtrl+X", "Ctrl+X", "Exit program"},
      {2101, "x - &Online program\tCtrl+O", "Ctrl+O", "Online mode: view/edit program inside QUORT61 without modify configuration file"},
      {2103, "&1 - Muting 2 crossed\tCtrl+1", "Ctrl+1", "Offline mode: view/edit Program 1 of the current configuration file"},
      {2104, "&2 - Muting 2 parallel\tCtrl+2", "Ctrl+2", "Offline mode: view/edit Program 2 of the current configuration file"},
      {2105, "&3 - Muting 2+2 parallel\tCtrl+3", "Ctrl+3", "Offline mode: view/edit Program 3 of the current configuration file"},
      {2106, "&4 - No muting auto-restart\tCtrl+4", "Ctrl+4", "Offline mode: view/edit Program 4 of the current configuration file"},
      {2201, "&Read program from QUORT61\tCtrl+R", "Ctrl+R", "Read current QUORT61 program into PC page saving it in the configuration file (Offline mode)"},
      {2301, "&Compare program with QUORT61\tCtrl+C", "Ctrl+C", "Compare current QUORT61 program with PC page of configuration file (Offline mode)"},
      {2401, "&Write program to QUORT61\tCtrl+W", "Ctrl+W", "Write current PC program page into QUORT61 (Offline/Online mode)"},
      {2501, "&Write &PIN to QUORT61\tCtrl+P", "Ctrl+P", "Write PIN number into QUORT61"},
      {2601, "QUORT61 &firmware release\tCtrl+F", "Ctrl+F", "Read QUORT61 firmware release"},
      {3101, "COM1", "", "Connected to COM1 serial port of PC"},
      {3105, "COM5", "", "Connected to COM5 serial port of PC"},
      {3108, "COM8", "", "Connected to COM8 serial port of PC"},
      {3201, "Pass&word", "", "Set a new password to access QUORT61-Tool"},
      {4101, "About", "", "General information"},
  };
  for (const auto& item : items) {
    QAction* action = window_->Action(item.id);
    ASSERT_NE(action, nullptr) << item.id;
    EXPECT_EQ(action->data().toInt(), item.id);
    EXPECT_EQ(action->text().toStdString(), item.text) << item.id;
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(item.key))) << item.id;
    // startsWith, because COM items append the device to their help.
    EXPECT_TRUE(action->statusTip().startsWith(QString::fromLatin1(item.help))) << item.id;
  }
  // COM items also name the device they stand for.
  EXPECT_EQ(window_->Action(3101)->statusTip().toStdString(),
            "Connected to COM1 serial port of PC: " + dir_.File("no-device") + " (QUORT61_COM1)");

  QStringList menus;
  for (QAction* menu : window_->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Programs", "&Setup", "&Help"}));
  // Accelerators without a menu item.
  EXPECT_EQ(window_->Action(2102)->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_0),
                                 QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier,
                                                              Qt::Key_Minus))}));
  // Ctrl+U reaches the firmware update, id 2901, with no menu item.
  EXPECT_EQ(window_->Action(2901)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));

  // The help text shows in the status bar while an item is highlighted.
  window_->Action(2401)->showStatusText(window_.get());
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "Write current PC program page into QUORT61 (Offline/Online mode)");
}

// Offline: the Online item shows "x" and is unchecked, every program item is enabled with only the
// current one checked, and COM1 is the checked port.
void ExpectOfflineMenus(MainWindow& window, int checkedProgramItem) {
  EXPECT_EQ(window.Action(2101)->text(), "x - &Online program\tCtrl+O");
  EXPECT_FALSE(window.Action(2101)->isChecked());
  for (int id = 2103; id <= 2106; ++id) {
    EXPECT_TRUE(window.Action(id)->isEnabled()) << id;
    EXPECT_EQ(window.Action(id)->isChecked(), id == checkedProgramItem) << id;
  }
  for (int id : {3101, 2201, 2301, 1101, 1201}) EXPECT_TRUE(window.Action(id)->isEnabled()) << id;
  EXPECT_TRUE(window.Action(3101)->isChecked());
}

// The page opens on program 1 while the simulator runs program 3.
TEST_F(MainWindowTest, OnlineAndOfflineAgainstTheSimulator) {
  StartSim();
  Open(1);
  ExpectOfflineMenus(*window_, 2103);

  Key(Qt::Key_O);
  ASSERT_TRUE(state_.onlineMode);
  EXPECT_TRUE(dialogs_.Boxes().empty());
  EXPECT_EQ(window_->Page()->Program(), 3);  // the simulator runs program 3
  EXPECT_EQ(Title()->text(), "Program 3 - ONLINE");
  EXPECT_EQ(window_->Action(2101)->text(), "3 - &Online program\tCtrl+O");
  EXPECT_TRUE(window_->Action(2101)->isChecked());
  // While online no program item is enabled or checked, and the COM, read, compare, load and save
  // items are disabled.
  for (int id = 2103; id <= 2106; ++id) {
    EXPECT_FALSE(window_->Action(id)->isEnabled()) << id;
    EXPECT_FALSE(window_->Action(id)->isChecked()) << id;
  }
  for (int id : {3101, 3108, 2201, 2301, 1101, 1201})
    EXPECT_FALSE(window_->Action(id)->isEnabled()) << id;
  for (int id : {2401, 2501, 2601}) EXPECT_TRUE(window_->Action(id)->isEnabled()) << id;

  // An Online edit goes to the ONLINE_ keys.
  auto* timeout = Control<QLineEdit>(FieldIdOf(3, "MUTING_MAX_TIME"));
  // Each typed key stores, so the final item is the whole typed value under the ONLINE_ key.
  Type(timeout, "120");
  EXPECT_EQ(Item("ONLINE_MUTING_MAX_TIME"), "120");
  EXPECT_EQ(Title()->text(), "Program 3 - ONLINE - WRITE REQUESTED");

  // False stands for Yes in these yes/no answers, as in the program switch test; Offline returns
  // to program 1.
  dialogs_.yesNoAnswers = {false};
  Key(Qt::Key_O);
  EXPECT_FALSE(state_.onlineMode);
  EXPECT_EQ(dialogs_.Of(CallKind::YesNo).at(0).caption, "Online mode exit");
  ExpectOfflineMenus(*window_, 2103);
  EXPECT_EQ(window_->Page()->Program(), 1);
}

// Without a device the Online command raises a communication error and the menus stay on program 3
// (item 2105).
TEST_F(MainWindowTest, OnlineFallsBackToOfflineWithoutADevice) {
  Open();
  Key(Qt::Key_O);
  EXPECT_FALSE(state_.onlineMode);
  ASSERT_FALSE(dialogs_.Of(CallKind::Error).empty());
  EXPECT_EQ(dialogs_.Of(CallKind::Error)[0].caption, "Communication error");
  ExpectOfflineMenus(*window_, 2105);
  EXPECT_EQ(Title()->text(), "Program 3 - OFFLINE");
}

TEST_F(MainWindowTest, ProgramSwitchAsksBeforeDroppingEdits) {
  Open();
  Type(Control<QLineEdit>(FieldIdOf(3, "MUTING_MAX_TIME")), "200");
  // A typed value marks the page modified, which is what makes the switch below ask.
  ASSERT_TRUE(state_.pageModified);

  dialogs_.yesNoAnswers = {true};  // No: stay
  Key(Qt::Key_1);
  EXPECT_EQ(window_->Page()->Program(), 3);
  ASSERT_EQ(dialogs_.Of(CallKind::YesNo).size(), 1u);
  EXPECT_EQ(dialogs_.Of(CallKind::YesNo)[0].caption, "Program select");
  EXPECT_EQ(dialogs_.Of(CallKind::YesNo)[0].text,
            "The current PC program page has been modified but has not yet been written into "
            "QUORT61. Are you sure to change Offline-program anyway?");

  dialogs_.yesNoAnswers = {false};  // Yes: go
  Key(Qt::Key_1);
  EXPECT_EQ(window_->Page()->Program(), 1);
  EXPECT_EQ(Item("PROGRAM"), "1");
  EXPECT_EQ(Title()->text(), "Program 1 - OFFLINE");
  EXPECT_EQ(TitleColour(), ui::FromColorRef(ui::kBlack));

  // Unmodified: no question.
  dialogs_.calls.clear();
  // Program 1 was just stored, so the page is unmodified and no question comes.
  Key(Qt::Key_4);
  EXPECT_EQ(window_->Page()->Program(), 4);
  EXPECT_TRUE(dialogs_.Boxes().empty());
  ExpectOfflineMenus(*window_, 2106);
}

TEST_F(MainWindowTest, NumberFieldStores) {
  Open(1);
  // A typed text, the item it should store under PROG1_, and whether the stored value was limited
  // and the box turned red.
  struct Case {
    const char* name;
    QString typed;
    const char* stored;
    bool limited;
  };
  const Case cases[] = {
      {"MUTING_MAX_TIME", "500", "300", true},            // above: the maximum
      {"MUTING_MAX_TIME", "12", "12", false},             // as typed
      {"MUTING_MAX_TIME", "", "10", true},                // empty: the minimum
      {"MUTING_MAX_TIME", "000000000012", "300", true},   // 12 characters: the maximum
      {"SENSOR_HOLD_TIME", "0.001", "0.01", true},        // below: the minimum
      {"SENSOR_HOLD_TIME", "0.5", "0.5", false},          // not padded
      {"MUTING_CON_TIME", "0", "0.1", true},              // program 1 refuses 0
  };
  for (const auto& c : cases) {
    auto* edit = Control<QLineEdit>(FieldIdOf(1, c.name));
    Type(edit, c.typed);
    EXPECT_EQ(Item(std::string("PROG1_") + c.name), c.stored) << c.name << " " << c.typed.toStdString();
    EXPECT_EQ(edit->text(), c.typed);  // the box keeps what was typed
    EXPECT_EQ(edit->palette().color(QPalette::Base),
              ui::FromColorRef(c.limited ? ui::kLimitedRed : ui::kAcceptedBlue))
        << c.name << " " << c.typed.toStdString();
  }
  EXPECT_EQ(window_->statusBar()->currentMessage(), QString());  // help goes through the dialogs
  // The status text left is the help of the last case's field, with its limits 0.1 and 3.0.
  EXPECT_EQ(dialogs_.LastStatus(),
            "Max concurrence time (s) between A1 and A2 activation for muting condition, "
            "Min=0.1, Max=3.0");
}

TEST_F(MainWindowTest, ChoiceAndFlagStores) {
  Open(1);
  auto* c1 = Control<QComboBox>(FieldIdOf(1, "SEL_INPUT_C1"));
  EXPECT_FALSE(c1->isEditable());
  // Fifteen choices; two Down keys from the first choice store index 2 and mark the page for
  // writing.
  EXPECT_EQ(c1->count(), 15);
  c1->setFocus();
  QTest::keyClick(c1, Qt::Key_Down);
  QTest::keyClick(c1, Qt::Key_Down);
  EXPECT_EQ(Item("PROG1_SEL_INPUT_C1"), "2");
  EXPECT_TRUE(state_.pageModified);
  EXPECT_EQ(Title()->text(), "Program 1 - OFFLINE - WRITE REQUESTED");

  auto* test = Control<QCheckBox>(FieldIdOf(1, "MUTING_TEST"));
  EXPECT_FALSE(test->isChecked());
  // Each click stores the new state, 1 then 0.
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_EQ(Item("PROG1_MUTING_TEST"), "1");
  QTest::mouseClick(test, Qt::LeftButton);
  EXPECT_EQ(Item("PROG1_MUTING_TEST"), "0");

  // Program 4 offers three ADO functions; only a stored "1" ticks a box.
  config::WriteItem(state_, dialogs_, state_.configFile, "PROG4_OSSD_EDM_CHECK", "true");
  dialogs_.yesNoAnswers = {false};
  Key(Qt::Key_4);
  ASSERT_EQ(window_->Page()->Program(), 4);
  EXPECT_EQ(Control<QComboBox>(FieldIdOf(4, "SEL_OUTPUT_ADO"))->count(), 3);
  EXPECT_FALSE(Control<QCheckBox>(FieldIdOf(4, "OSSD_EDM_CHECK"))->isChecked());
}

// A modified page shows the red WRITE REQUESTED title until a write succeeds.
TEST_F(MainWindowTest, WriteRequestedTitleTurnsBlackAfterAWrite) {
  StartSim();
  Open();
  Type(Control<QLineEdit>(FieldIdOf(3, "MUTING_MAX_TIME")), "250");
  EXPECT_EQ(Title()->text(), "Program 3 - OFFLINE - WRITE REQUESTED");
  EXPECT_EQ(TitleColour(), ui::FromColorRef(ui::kTitleRed));

  // False here lets the write go ahead; the simulator's Holding(1, 16) then reads back the typed
  // 250.
  dialogs_.okCancelAnswers = {false};
  Key(Qt::Key_W);
  EXPECT_EQ(Title()->text(), "Program 3 - OFFLINE");
  EXPECT_EQ(TitleColour(), ui::FromColorRef(ui::kBlack));
  EXPECT_EQ(sim_->Holding(1, 16), 250);
  EXPECT_EQ(dialogs_.Of(CallKind::Message).back().caption, "Program write");
}

TEST_F(MainWindowTest, TestPageAndItsExit) {
  Open();
  // Ctrl+0 opens the test page, program 0, and stores it; no program item is checked for it.
  Key(Qt::Key_0);
  EXPECT_EQ(window_->Page()->Program(), 0);
  EXPECT_EQ(Item("PROGRAM"), "0");
  for (int id = 2103; id <= 2106; ++id) EXPECT_FALSE(window_->Action(id)->isChecked()) << id;

  auto* exit = Control<QPushButton>(ui::kTestPageExitId);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(), "E X I T");
  // The page's own exit button goes back to program 3 here and stores it.
  QTest::mouseClick(exit, Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->Page()->Program(), 3);
  EXPECT_EQ(Item("PROGRAM"), "3");

  // Keypad minus selects the test page too.
  QTest::keyClick(window_.get(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(window_->Page()->Program(), 0);
}

TEST_F(MainWindowTest, TraceGuardWhileTheTraceRuns) {
  Open();
  // The flag is set directly, without a real trace, to exercise the guard of each command.
  state_.traceRunning = true;
  struct Case {
    int id;
    const char* caption;
    const char* text;
  };
  const char* stop = "Before executing this function, please Stop Trace";
  const Case cases[] = {
      {2101, "Program select", "Before change program, please Stop Trace"},
      {2103, "Program select", "Before change program, please Stop Trace"},
      {2201, "Program read", stop},
      {2301, "Program compare", stop},
      {2401, "Program write", stop},
      {2501, "PIN setting", stop},
      {2601, "QUORT61 firmware release read", stop},
      {2901, "Firmware update", stop},
      {3102, "Serial setup", "Before changing COM, please Stop Trace"},
  };
  // Each command raises exactly one warning with its own caption and text, and none of them
  // changes the program or the port.
  for (const auto& c : cases) {
    dialogs_.calls.clear();
    window_->Dispatch(c.id);
    WaitIdle();
    ASSERT_EQ(dialogs_.Boxes().size(), 1u) << c.id;
    EXPECT_EQ(dialogs_.Boxes()[0].kind, CallKind::Warning);
    EXPECT_EQ(dialogs_.Boxes()[0].caption, c.caption) << c.id;
    EXPECT_EQ(dialogs_.Boxes()[0].text, c.text) << c.id;
  }
  EXPECT_EQ(window_->Page()->Program(), 3);
  EXPECT_EQ(state_.serial.port, 1);
  EXPECT_TRUE(window_->Action(3101)->isChecked());
}

// The test page's trace runs against the simulator; Cancel in Load or Save As must leave both the
// page and the trace alone.
TEST_F(MainWindowTest, CancelInLoadOrSaveAsLeavesTheRunningTraceAndItsRows) {
  StartSim();
  Open(0);
  ui::ProgramPage* page = window_->Page();
  QTest::mouseClick(Control<QPushButton>(9511), Qt::LeftButton);  // Start Trace
  ASSERT_TRUE(state_.traceRunning);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->TraceBuffer().RowCount() >= 3; }, 10000));
  for (Qt::Key key : {Qt::Key_L, Qt::Key_S}) {
    const int32_t rows = window_->TraceBuffer().RowCount();
    // An empty file answer is how ScriptedDialogs reports Cancel.
    dialogs_.fileAnswers = {""};  // Cancel
    Key(key);
    EXPECT_EQ(window_->Page(), page) << "no rebuild";
    EXPECT_TRUE(state_.traceRunning);
    // Rows may keep coming meanwhile, so only growth is checked.
    EXPECT_GE(window_->TraceBuffer().RowCount(), rows);
  }
  // The trace keeps sampling after both cancels.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->TraceBuffer().RowCount() >= 5; }, 10000));

  // A file loaded stops the trace before the settings are read again.
  dialogs_.fileAnswers = {config::DefaultConfigPath()};
  Key(Qt::Key_L);
  EXPECT_FALSE(state_.traceRunning);
  EXPECT_FALSE(state_.sampleBusy);
  EXPECT_NE(window_->Page(), page);
}

TEST_F(MainWindowTest, ComSelectionAboutAndExit) {
  Open();
  // COM4 becomes the checked port and is stored as SERIAL_PORT in the settings file.
  window_->Dispatch(3104);
  EXPECT_EQ(state_.serial.port, 4);
  EXPECT_TRUE(window_->Action(3104)->isChecked());
  EXPECT_FALSE(window_->Action(3101)->isChecked());
  EXPECT_EQ(config::ReadItem(state_, dialogs_, state_.settingsPath, "SERIAL_PORT"), "4");

  window_->Dispatch(4101);
  ASSERT_EQ(dialogs_.Boxes().size(), 1u);
  EXPECT_EQ(dialogs_.Boxes()[0].kind, CallKind::Message);
  EXPECT_EQ(dialogs_.Boxes()[0].caption, "QUORT61-Tool");
  // The About text is checked only for its first line, which ends in two carriage returns.
  EXPECT_EQ(dialogs_.Boxes()[0].text.rfind("QUORT61-Tool  release 1.12.1\r\r", 0), 0u);

  // File > Exit on a modified page asks; the close box does not.
  Type(Control<QLineEdit>(FieldIdOf(3, "MUTING_MAX_TIME")), "99");
  dialogs_.calls.clear();
  // True is No, so File > Exit on the modified page stays; the close box then closes without
  // asking.
  dialogs_.yesNoAnswers = {true};
  window_->Dispatch(1301);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(dialogs_.Of(CallKind::YesNo).at(0).caption, "Program exit");
  dialogs_.calls.clear();
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(dialogs_.Boxes().empty());
}

TEST_F(MainWindowTest, BusyWindowTakesNoCommandAndClosingWaits) {
  // The slow simulator keeps the firmware read busy long enough for the checks below.
  sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--no-line-timing", "--slow", "150"});
  setenv("QUORT61_COM1", sim_->LinkPath().c_str(), 1);
  Open();
  window_->Dispatch(2601);
  ASSERT_TRUE(window_->Busy());
  EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::WaitCursor);
  // Neither commands nor keys get through meanwhile, and closing waits.
  window_->Dispatch(2103);
  QTest::keyClick(window_.get(), Qt::Key_2, Qt::ControlModifier);
  window_->close();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->Page()->Program(), 3);
  WaitIdle();
  // Once idle the deferred close takes effect and the wait cursor is gone.
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(dialogs_.Boxes().size(), 1u);
  EXPECT_EQ(dialogs_.Boxes()[0].text,
            "Found firmware release r.01.004 currently programmed into QUORT61.");
  EXPECT_EQ(Item("PROGRAM"), "3");
}

// Notes the thread each question is answered on.
class ThreadRecordingDialogs : public ScriptedDialogs {
 public:
  // Records the thread that answers, then answers as the script says.
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    answeredOn = QThread::currentThread();
    return ScriptedDialogs::AskYesNo(caption, text);
  }
  QThread* answeredOn = nullptr;
};

// The worker asks through GuiThreadDialogs while this thread runs the event loop, so the question
// is answered here, on the GUI thread.
TEST(GuiThreadDialogs, AnswerOnTheGuiThreadAndBlockTheCaller) {
  ThreadRecordingDialogs inner;
  inner.yesNoAnswers = {true};
  ui::GuiThreadDialogs dialogs(inner);
  std::atomic<bool> done{false};
  bool no = false;
  std::thread worker([&] {
    no = dialogs.AskYesNo("Caption", "Question?");
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < end) QTest::qWait(5);
  worker.join();
  EXPECT_TRUE(no);
  EXPECT_EQ(inner.answeredOn, QApplication::instance()->thread());
}

// A worker's box must not hold up the GUI thread that is joining it: once
// the dialogs are closed, a waiting request returns (with the cautious
// answer) and the GUI thread never shows it.
TEST(GuiThreadDialogs, CloseReleasesAWorkerWaitingForTheGuiThread) {
  ScriptedDialogs inner;
  // False would mean Yes, so a true result shows the cautious answer came from Close, not from the
  // script.
  inner.yesNoAnswers = {false};  // Yes, were it asked
  ui::GuiThreadDialogs dialogs(inner);
  std::atomic<bool> asking{false};
  std::atomic<bool> done{false};
  bool no = false;
  std::thread worker([&] {
    asking = true;
    no = dialogs.AskYesNo("Caption", "Question?");
    dialogs.ShowError("Communication error", "Timeout: replay not received");
    done = true;
  });
  while (!asking) std::this_thread::yield();
  // The request is queued for this thread, which now "joins" instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Close must release the waiting AskYesNo and make the following ShowError return without
  // waiting either.
  dialogs.Close();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool released = done;
  // A stuck worker is let go (by answering it) so the test can end.
  while (!done) QTest::qWait(20);
  worker.join();
  EXPECT_TRUE(released) << "the worker waited for the GUI thread";
  // Any request still queued would run now; none may reach the inner dialogs.
  QTest::qWait(20);
  EXPECT_TRUE(no);
  EXPECT_TRUE(inner.calls.empty());
}

// Exit while a poll waits on a silent device: the window closes, and the
// sampler is joined within the answer limit, with no box shown.
TEST_F(MainWindowTest, ClosingWhileAPollWaitsOnASilentDeviceEndsPromptly) {
  // Two polls of the test page (twelve requests each), then silence.
  sim_ = std::make_unique<SimProcess>(
      std::vector<std::string>{"--no-line-timing", "--silent-after", "24"});
  // The simulator answers the test page's first two polls of twelve requests each, then stays
  // silent.
  setenv("QUORT61_COM1", sim_->LinkPath().c_str(), 1);
  Open();
  window_->Dispatch(2102);
  QTest::mouseClick(Control<QPushButton>(9511), Qt::LeftButton);
  ASSERT_TRUE(state_.traceRunning);
  // Into the retries of a read nobody answers.
  QTest::qWait(1500);
  ASSERT_TRUE(state_.sampleBusy);
  const auto start = std::chrono::steady_clock::now();
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  // Destroying the window joins the sampler; the time covers the close and that join.
  window_.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // Within the answer limit (1 s) and a pause's step, not the 6 s or more
  // the poll's remaining attempts would take; generous for a busy machine.
  EXPECT_LT(took, std::chrono::seconds(4));
  // Closing must not report the timeout as a communication error.
  EXPECT_TRUE(dialogs_.Of(CallKind::Error).empty());
}

TEST_F(MainWindowTest, FieldHelpAndWindowPosition) {
  Open(4);
  auto* time = Control<QLineEdit>(FieldIdOf(4, "AUTO_RES_TIME"));
  // Focus alone shows the field's help and does not mark the page modified.
  time->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(dialogs_.LastStatus(),
            "Auto-restart time (s) for automatic OSSD reactivation after ESPE clearing, "
            "Min=0.1, Max=25.0");
  EXPECT_FALSE(state_.pageModified);

  const ui::DialogUnits units(ui::DialogFont());
  // The move is given in dialog units, 40 by 24, and is stored in those units.
  window_->move(units.X(40), units.Y(24));
  // Stored a moment after the last move.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The position is stored a moment after the move, so the settings file is polled for up to 10 s.
  while (config::ReadItem(state_, dialogs_, state_.settingsPath, "MAIN_POS_Y") != "24" &&
         std::chrono::steady_clock::now() < end) {
    QTest::qWait(20);
  }
  EXPECT_EQ(config::ReadItem(state_, dialogs_, state_.settingsPath, "MAIN_POS_X"), "40");
  EXPECT_EQ(config::ReadItem(state_, dialogs_, state_.settingsPath, "MAIN_POS_Y"), "24");
}

TEST_F(MainWindowTest, ALostConfigurationFileEndsTheTool) {
  Open();
  // With the configuration file gone, the next store fails, and the tool ends with code 1 after a
  // Configuration write error.
  std::filesystem::remove(state_.configFile);
  Type(Control<QLineEdit>(FieldIdOf(3, "MUTING_MAX_TIME")), "20");
  QTest::qWait(50);
  EXPECT_EQ(window_->ExitCode(), 1);
  EXPECT_FALSE(window_->isVisible());
  ASSERT_FALSE(dialogs_.Of(CallKind::Error).empty());
  EXPECT_EQ(dialogs_.Of(CallKind::Error)[0].caption, "Configuration write");
}

TEST_F(MainWindowTest, StepButtonsStoreTheirStep) {
  Open(1);
  auto* timeout = Control<QLineEdit>(FieldIdOf(1, "MUTING_MAX_TIME"));
  Type(timeout, "95");
  // One step up from 95, below the maximum "300", gives 96 and stores it.
  ui::StepUp(timeout, "300");
  EXPECT_EQ(timeout->text(), "96");
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "96");
  Type(timeout, "20");
  // Two steps down from 20 end at the minimum "10", which is both shown and stored.
  ui::StepDown(timeout, "10");
  ui::StepDown(timeout, "10");
  EXPECT_EQ(timeout->text(), "10");
  EXPECT_EQ(Item("PROG1_MUTING_MAX_TIME"), "10");
}

TEST_F(MainWindowTest, CtrlUStartsTheFirmwareUpdate) {
  Open();
  // A wrong code gives the secret input box, then the authorization error.
  dialogs_.inputAnswers = {"wrong code"};
  Key(Qt::Key_U);
  ASSERT_EQ(dialogs_.Boxes().size(), 2u);
  EXPECT_EQ(dialogs_.Boxes()[0].kind, CallKind::Input);
  EXPECT_EQ(dialogs_.Boxes()[0].caption, "Firmware update");
  EXPECT_TRUE(dialogs_.Boxes()[0].secret);
  EXPECT_EQ(dialogs_.Boxes()[1].text, "Bad manufacturer authorization code");

  // The right code without the images: said before the instructions.
  dialogs_.calls.clear();
  // The right code without FU1 in the folder stops before the instructions.
  dialogs_.inputAnswers = {firmware::kDefaultAuthCode};
  Key(Qt::Key_U);
  ASSERT_EQ(dialogs_.Boxes().size(), 2u);
  EXPECT_EQ(dialogs_.Boxes()[1].text, "Update file 1 not found.");

  // With both images the instructions come; Cancel there ends it.
  for (const char* image : {"FU1", "FU2"}) WriteFileBytes(dir_.File(image), std::string(16384, '\x5A'));
  dialogs_.calls.clear();
  dialogs_.inputAnswers = {firmware::kDefaultAuthCode};
  dialogs_.okCancelAnswers = {true};
  Key(Qt::Key_U);
  ASSERT_EQ(dialogs_.Boxes().size(), 2u);
  EXPECT_EQ(dialogs_.Boxes()[1].kind, CallKind::OkCancel);
  EXPECT_FALSE(window_->Busy());
}

TEST(ShortenPathForTitle, Table) {
  const std::string path80 =
      "/home/engineer/projects/line-4/conveyor/muting/configurations/2026/quort61.cfg";
  // The name is 78 characters, so path80b with "xx" added is 80.
  ASSERT_EQ(path80.size(), 78u);
  const std::string path80b = path80 + "xx";
  struct Case {
    std::string path;
    std::string shown;
  };
  // For path80b the first separator from position 25 is at 30, after "line-4", and the last one at
  // or before 80 - 25 = 55 is at 46, before "configurations"; strings of 50 and 70 characters stay
  // whole.
  const Case cases[] = {
      // Head up to the first separator from position 25, tail from the last
      // separator at or before length - 25.
      {path80b, "/home/engineer/projects/line-4/.../configurations/2026/quort61.cfgxx"},
      {std::string(50, 'a'), std::string(50, 'a')},
      {"/short/" + std::string(43, 'b'), "/short/" + std::string(43, 'b')},
      {std::string(70, 'c'), std::string(70, 'c')},
  };
  for (const auto& c : cases) EXPECT_EQ(session::ShortenPathForTitle(c.path), c.shown) << c.path;
}

}  // namespace
}  // namespace quort61::test
