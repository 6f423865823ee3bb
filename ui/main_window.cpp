/*
 * Builds the tool's main window, whose menu items and key-only accelerators all carry numeric
 * command ids that Dispatch runs. Quick commands run on the GUI thread; device operations go
 * through RunDeviceOperation, which runs the work on a worker thread and has FinishOperation join
 * it and run the follow-up back on the GUI thread. While busy_ is set, Dispatch ignores commands,
 * the application-wide event filter swallows user input aimed at this window, and a close waits
 * until the operation ends. Each view refresh replaces the central ProgramPage with a new one.
 * Sampler stop events and endToolHook calls are queued onto the GUI thread, and the window
 * position is written to the settings file in dialog units once moves settle.
 */
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QThread>

#include "access/access_password.h"
#include "colours.h"
#include "config/config_file.h"
#include "config/settings_file.h"
#include "device/firmware_release.h"
#include "firmware_window.h"
#include "device/program_read.h"
#include "device/program_write.h"
#include "link/link.h"
#include "page_tables.h"
#include "platform/serial_devices.h"
#include "port_devices_dialog.h"
#include "program_page.h"
#include "quort61_version.h"

namespace quort61::ui {

namespace {

// Each move restarts the single-shot timer, so a drag writes only its last position.
constexpr int kPositionDelayMs = 300;

// While an operation runs, these event types aimed at this window are swallowed; moves, paints and
// other events still pass.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// port is 1-based: COM3 reads portDevices[2]. The tip names the resolved path and, depending on
// its source, the environment variable or the settings key that chose it.
QString ComHelp(int port, const ToolState& state) {
  QString help = QStringLiteral("Connected to COM%1 serial port of PC").arg(port);
  // A Linux user must see which device COMn is, and what says so.
  const link::PortDevice device =
      link::ResolvePortDevice(port, state.portDevices[static_cast<size_t>(port - 1)]);
  const QString path = QString::fromStdString(device.path);
  if (device.source == link::PortSource::Environment)
    help += QStringLiteral(": %1 (QUORT61_COM%2)").arg(path).arg(port);
  else if (device.source == link::PortSource::Settings)
    help += QStringLiteral(": %1 (%2)").arg(path, QString::fromStdString(config::PortDeviceKey(port)));
  else
    help += QStringLiteral(": %1").arg(path);
  return help;
}

}  // namespace

std::string AboutText() {
  return std::string("QUORT61-Tool  release ") + kVersion + "\r\r" +
         "Configuration and diagnostics of the QUORT61 safety muting controller.";
}

MainWindow::MainWindow(ToolState& state, UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      guiDialogs_(dialogs),
      link_(state, guiDialogs_),
      session_(state, guiDialogs_, link_),
      firmware_(state, guiDialogs_, link_),
      units_(DialogFont()) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("QUORT61-Tool"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, FromColorRef(kWindowGrey));
  setPalette(palette);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("c102"));
  bar->setFont(PointFont("Arial", 10));
  bar->setSizeGripEnabled(false);
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, FromColorRef(kStatusGrey));
  bar->setPalette(barPalette);
  bar->setMinimumHeight(QFontMetrics(bar->font()).height() + 6);

  BuildMenus();

  // The hook may be called off the GUI thread, so it only records the code and queues EndTool.
  // While busy_ is set, the queued call does nothing, and FinishOperation calls EndTool itself
  // when state_.ending is set.
  state_.endToolHook = [this](int code) {
    exitCode_ = code;
    QMetaObject::invokeMethod(
        this, [this] { if (!busy_) EndTool(); }, Qt::QueuedConnection);
  };

  positionTimer_.setSingleShot(true);
  positionTimer_.setInterval(kPositionDelayMs);
  connect(&positionTimer_, &QTimer::timeout, this, &MainWindow::StoreWindowPosition);
  // The filter is installed on the application rather than this window, so it also sees keys sent
  // to other windows, such as the firmware progress window.
  qApp->installEventFilter(this);

  // A poll that fails meanwhile shows its box through the GUI thread.
  session_.SetWhileWaitingForPoll([] {
    // Only the GUI thread pumps events, and it skips user input, so a box from a failing poll can
    // still appear; other threads just sleep 1 ms per wait.
    if (QThread::currentThread() == qApp->thread())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  });
  ApplySettings();
  // The test page's exit command selects previousProgram, so it returns to program 3 until
  // something else sets the value.
  state_.previousProgram = 3;

  sampler_ = std::make_unique<trace::TraceSampler>(state_, link_, traceBuffer_);
  // The sampler thread calls this. NewRow is ignored; any other event queues TraceStopped, and the
  // page and its trace are looked up again on the GUI thread because the page may have been
  // replaced meanwhile.
  sampler_->SetEventHandler([this](const trace::SamplerEvent& event) {
    if (event.kind == trace::SamplerEventKind::NewRow) return;
    QMetaObject::invokeMethod(
        this, [this] {
          if (page_ && page_->Trace()) page_->Trace()->TraceStopped();
        },
        Qt::QueuedConnection);
  });
  sampler_->Start();
  // The stored position is in dialog units and goes through the dialog font, as
  // StoreWindowPosition wrote it.
  move(units_.X(state_.mainPosX), units_.Y(state_.mainPosY));
}

MainWindow::~MainWindow() {
  // The joins below must not wait for a box the workers would have this
  // thread show: their boxes are dropped from here on, and a poll stops at
  // its next attempt.
  state_.traceRunning = false;
  guiDialogs_.Close();
  // The handler is cleared before the sampler stops, so no further event queues a call on this
  // window.
  sampler_->SetEventHandler(nullptr);
  sampler_->Stop();
  qApp->removeEventFilter(this);
  if (worker_.joinable()) worker_.join();
  // A page's trace window still talks to the dialogs on its way out; pages
  // replaced earlier may still wait for their deferred deletion.
  qDeleteAll(findChildren<ProgramPage*>(Qt::FindDirectChildrenOnly));
  page_ = nullptr;
  state_.endToolHook = nullptr;
}

// The id goes into the action's data, its object name and actions_. RefreshMenus and the
// accelerator lookups find actions through actions_ by id.
QAction* MainWindow::AddAction(QMenu* menu, int id, const QString& text, const QKeySequence& key,
                               const QString& help) {
  auto* action = menu->addAction(text);
  action->setData(id);
  action->setObjectName(QStringLiteral("action%1").arg(id));
  action->setStatusTip(help);
  if (!key.isEmpty()) action->setShortcut(key);
  connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
  actions_.insert(id, action);
  return action;
}

// Commands with an accelerator and no menu item.
void MainWindow::AddAccelerator(int id, const QKeySequence& key) {
  QAction* action = actions_.value(id);
  if (!action) {
    action = new QAction(this);
    action->setData(id);
    action->setObjectName(QStringLiteral("action%1").arg(id));
    addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    actions_.insert(id, action);
  }
  // Keys are appended rather than replaced, so id 2102 ends up with both Ctrl+0 and Ctrl+keypad
  // minus.
  QList<QKeySequence> keys = action->shortcuts();
  keys << key;
  action->setShortcuts(keys);
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setFont(DialogFont());
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  AddAction(file, 1101, QStringLiteral("&Load...\tCtrl+L"), QKeySequence(QStringLiteral("Ctrl+L")),
            QStringLiteral("Load programs configuration from a .CFG file (Offline mode)"));
  AddAction(file, 1201, QStringLiteral("&Save As...\tCtrl+S"),
            QKeySequence(QStringLiteral("Ctrl+S")),
            QStringLiteral("Save current programs configuration to a new .CFG file (Offline mode)"));
  file->addSeparator();
  AddAction(file, 1301, QStringLiteral("E&xit\tCtrl+X"), QKeySequence(QStringLiteral("Ctrl+X")),
            QStringLiteral("Exit program"));

  QMenu* programs = bar->addMenu(QStringLiteral("&Programs"));
  QAction* online = AddAction(
      programs, 2101, QStringLiteral("x - &Online program\tCtrl+O"),
      QKeySequence(QStringLiteral("Ctrl+O")),
      QStringLiteral("Online mode: view/edit program inside QUORT61 without modify configuration file"));
  online->setCheckable(true);
  programs->addSeparator();
  programGroup_ = new QActionGroup(this);
  // ExclusiveOptional lets RefreshMenus leave every program item unchecked when checkedProgramItem
  // matches none of them.
  programGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const char* names[] = {"&1 - Muting 2 crossed", "&2 - Muting 2 parallel",
                         "&3 - Muting 2+2 parallel", "&4 - No muting auto-restart"};
  // The items take ids 2103 .. 2106 for programs 1 .. 4, and Dispatch selects id - 2102; id 2102
  // itself, program 0, is reached only through its accelerators.
  for (int program = 1; program <= 4; ++program) {
    QAction* action = AddAction(
        programs, 2102 + program,
        QStringLiteral("%1\tCtrl+%2").arg(QLatin1String(names[program - 1])).arg(program),
        QKeySequence(QStringLiteral("Ctrl+%1").arg(program)),
        QStringLiteral("Offline mode: view/edit Program %1 of the current configuration file")
            .arg(program));
    action->setCheckable(true);
    programGroup_->addAction(action);
  }
  programs->addSeparator();
  AddAction(programs, 2201, QStringLiteral("&Read program from QUORT61\tCtrl+R"),
            QKeySequence(QStringLiteral("Ctrl+R")),
            QStringLiteral("Read current QUORT61 program into PC page saving it in the "
                           "configuration file (Offline mode)"));
  AddAction(programs, 2301, QStringLiteral("&Compare program with QUORT61\tCtrl+C"),
            QKeySequence(QStringLiteral("Ctrl+C")),
            QStringLiteral("Compare current QUORT61 program with PC page of configuration file "
                           "(Offline mode)"));
  AddAction(programs, 2401, QStringLiteral("&Write program to QUORT61\tCtrl+W"),
            QKeySequence(QStringLiteral("Ctrl+W")),
            QStringLiteral("Write current PC program page into QUORT61 (Offline/Online mode)"));
  programs->addSeparator();
  AddAction(programs, 2501, QStringLiteral("&Write &PIN to QUORT61\tCtrl+P"),
            QKeySequence(QStringLiteral("Ctrl+P")), QStringLiteral("Write PIN number into QUORT61"));
  AddAction(programs, 2601, QStringLiteral("QUORT61 &firmware release\tCtrl+F"),
            QKeySequence(QStringLiteral("Ctrl+F")), QStringLiteral("Read QUORT61 firmware release"));

  QMenu* setup = bar->addMenu(QStringLiteral("&Setup"));
  QMenu* serial = setup->addMenu(QStringLiteral("&Serial port"));
  portGroup_ = new QActionGroup(this);
  portGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // The COM items take ids 3101 .. 3108; Dispatch and RefreshMenus recover the port as id - 3100.
  for (int port = 1; port <= 8; ++port) {
    QAction* action = AddAction(serial, 3100 + port, QStringLiteral("COM%1").arg(port),
                                QKeySequence(), ComHelp(port, state_));
    action->setCheckable(true);
    portGroup_->addAction(action);
  }
  serial->addSeparator();
  AddAction(serial, kPortDevicesId, QStringLiteral("Port devices..."), QKeySequence(),
            QStringLiteral("Choose the device each COM port means on this computer"));
  setup->addSeparator();
  AddAction(setup, 3201, QStringLiteral("Pass&word"), QKeySequence(),
            QStringLiteral("Set a new password to access QUORT61-Tool"));

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  AddAction(help, 4101, QStringLiteral("About"), QKeySequence(),
            QStringLiteral("General information"));

  // Ids 2102 and 2901 have no menu item, so AddAccelerator creates their actions and adds them to
  // the window so their shortcuts work.
  AddAccelerator(2102, QKeySequence(Qt::CTRL | Qt::Key_0));
  AddAccelerator(2102, QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
  AddAccelerator(2901, QKeySequence(Qt::CTRL | Qt::Key_U));
}

void MainWindow::ApplySettings() {
  session_.ApplySettings();
  RefreshView();
}

void MainWindow::RefreshView() {
  // Nothing is rebuilt once the tool is ending.
  if (state_.ending) return;
  // A rebuilt page starts without a trace.
  state_.traceRunning = false;
  auto* page = new ProgramPage(state_, guiDialogs_, units_, traceBuffer_);
  // The tool may have ended while the page was being built; the new page is then dropped and the
  // shown one stays.
  if (state_.ending) {
    delete page;
    return;
  }
  connect(page, &ProgramPage::ExitRequested, this, [this] { Dispatch(kTestPageExitId); });
  setCentralWidget(page);  // deletes the page shown before
  page_ = page;
  RefreshMenus();
  RefreshTitle();
  page_->RefreshTitle();
}

// The menu reflects the session state. The COM tips are rebuilt too, because the port devices they
// name may have changed.
void MainWindow::RefreshMenus() {
  const session::MenuState menu = session::MenuStateOf(state_);
  QAction* online = actions_.value(2101);
  online->setText(QString::fromStdString(menu.onlineItemText));
  online->setChecked(menu.onlineChecked);
  for (int id = 2103; id <= 2106; ++id) {
    actions_.value(id)->setEnabled(menu.programItemsEnabled);
    actions_.value(id)->setChecked(id == menu.checkedProgramItem);
  }
  for (int id = 3101; id <= 3108; ++id) {
    actions_.value(id)->setEnabled(menu.comItemsEnabled);
    actions_.value(id)->setChecked(id == menu.checkedComItem);
    actions_.value(id)->setStatusTip(ComHelp(id - 3100, state_));
  }
  for (int id : {2201, 2301, 1101, 1201}) actions_.value(id)->setEnabled(menu.offlineCommandsEnabled);
}

void MainWindow::RefreshTitle() {
  setWindowTitle(QString::fromStdString(session::WindowTitle(state_)));
}

void MainWindow::SelectProgram(int program) {
  session_.SelectProgram(program);
  RefreshView();
}

void MainWindow::Dispatch(int id) {
  using session::TraceGuarded;
  // A command arriving during an operation or after the end is dropped without any message.
  if (busy_ || state_.ending) return;
  UserDialogs& dialogs = guiDialogs_;
  // Returns true when RefusedWhileTracing refuses the command while a trace runs; any message is
  // left to that call.
  auto refused = [&](TraceGuarded command) {
    return session::RefusedWhileTracing(dialogs, state_, command);
  };
  switch (id) {
    // Cancel (or a refused file) changes nothing: the page, its trace and
    // its rows stay as they are.
    case 1101:
      if (session_.Load()) RefreshView();
      return;
    case 1201:
      if (session_.SaveAs()) RefreshView();
      return;
    case 1301:
      if (session::ConfirmLeavePage(dialogs, state_, session::LeavePage::Exit)) close();
      return;
    case 2101:
      if (refused(TraceGuarded::ProgramSelect)) return;
      if (!session::ConfirmLeavePage(dialogs, state_, session::LeavePage::OnlineMode)) return;
      RunDeviceOperation([this] { session_.ToggleOnline(); }, [this] { RefreshView(); });
      return;
    case 2102:
    case 2103:
    case 2104:
    case 2105:
    case 2106:
      if (refused(TraceGuarded::ProgramSelect)) return;
      if (!session::ConfirmLeavePage(dialogs, state_, session::LeavePage::ProgramSelect)) return;
      // Ids 2102 .. 2106 select programs 0 .. 4.
      SelectProgram(id - 2102);
      return;
    case 2201: {
      if (refused(TraceGuarded::Read)) return;
      // The shared flag carries the worker's result to the follow-up. A successful read rebuilds
      // the whole view; a failed one only refreshes the page title.
      auto read = std::make_shared<bool>(false);
      RunDeviceOperation([this, read] { *read = session_.ReadProgram(); },
                         [this, read] { *read ? RefreshView() : page_->RefreshTitle(); });
      return;
    }
    case 2301:
      if (refused(TraceGuarded::Compare)) return;
      RunDeviceOperation([this] { device::CompareProgramWithDevice(state_, guiDialogs_, link_); },
                         [this] { page_->RefreshTitle(); });
      return;
    case 2401:
      if (refused(TraceGuarded::Write)) return;
      RunDeviceOperation([this] { device::WriteProgramToDevice(state_, guiDialogs_, link_); },
                         [this] { page_->RefreshTitle(); });
      return;
    case 2501:
      if (refused(TraceGuarded::Pin)) return;
      RunDeviceOperation([this] { device::WriteDevicePin(state_, guiDialogs_, link_); }, {});
      return;
    case 2601:
      if (refused(TraceGuarded::Release)) return;
      RunDeviceOperation([this] { device::ShowFirmwareRelease(state_, guiDialogs_, link_); }, {});
      return;
    case 2901:
      if (refused(TraceGuarded::FirmwareUpdate)) return;
      RunDeviceOperation([this] { firmware_.RunFirmwareUpdate(); }, {});
      return;
    case 3201:
      access::ChangeAccessPassword(dialogs, 0);
      return;
    case 4101:
      dialogs.ShowMessage(kAboutCaption, AboutText());
      return;
    case kPortDevicesId: {
      if (refused(TraceGuarded::Serial)) return;
      // The chooser runs modally. Only an accepted result is stored through the session, and the
      // menus are then refreshed so the COM tips show the new paths.
      PortDevicesDialog chooser(state_.portDevices, platform::FindSerialDevices(), this);
      if (chooser.exec() != QDialog::Accepted) return;
      session_.SetPortDevices(chooser.Devices());
      RefreshMenus();
      return;
    }
    case kTestPageExitId:
      if (refused(TraceGuarded::ProgramSelect)) return;
      SelectProgram(state_.previousProgram);
      return;
    default:
      break;
  }
  // The COM ids form a range, so they are handled after the switch.
  if (id >= 3101 && id <= 3108) {
    if (refused(TraceGuarded::Serial)) return;
    session_.SelectPort(id - 3100);
    RefreshMenus();
  }
}

// Only one operation runs at a time: Dispatch returns while busy_ is set, so worker_ has been
// joined before it is reassigned. The wait cursor set here is restored in FinishOperation.
void MainWindow::RunDeviceOperation(std::function<void()> work, std::function<void()> then) {
  busy_ = true;
  afterOperation_ = std::move(then);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Posting FinishOperation is the worker's last step, so the join there waits only for the thread
  // to exit.
  worker_ = std::thread([this, work = std::move(work)] {
    work();
    QMetaObject::invokeMethod(this, [this] { FinishOperation(); }, Qt::QueuedConnection);
  });
}

void MainWindow::FinishOperation() {
  if (worker_.joinable()) worker_.join();
  busy_ = false;
  QApplication::restoreOverrideCursor();
  // The follow-up is moved out and cleared before it runs, so a follow-up that starts a new
  // operation keeps its own afterOperation_.
  auto then = std::move(afterOperation_);
  afterOperation_ = nullptr;
  if (then && !state_.ending) then();
  emit OperationFinished();
  // An end requested during the operation takes priority over a close that was waiting for it.
  if (state_.ending) EndTool();
  else if (closeRequested_) close();
}

// The event loop ends with the last window; RunTool returns ExitCode().
void MainWindow::EndTool() {
  // The flag is cleared so that no pending request repeats the close.
  closeRequested_ = false;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Closing waits for the operation: it ends cleanly, then the window goes.
    closeRequested_ = true;
    event->ignore();
    return;
  }
  state_.traceRunning = false;
  // A move still waiting on the timer is written now, before the window goes.
  if (positionTimer_.isActive()) {
    positionTimer_.stop();
    StoreWindowPosition();
  }
  // The window goes and the sampler is joined next: a poll's failure met
  // meanwhile is not shown.
  guiDialogs_.Close();
  event->accept();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (isVisible()) positionTimer_.start();
}

void MainWindow::StoreWindowPosition() {
  // There is nothing to write without a settings file.
  if (state_.ending || state_.settingsPath.empty()) return;
  if (busy_) {
    // The worker owns the files meanwhile.
    positionTimer_.start();
    return;
  }
  const QPoint position = pos();
  // The position is stored in dialog units, rounded towards zero, the same units the constructor
  // moves by.
  state_.mainPosX = units_.ToX(position.x());
  state_.mainPosY = units_.ToY(position.y());
  config::WriteItem(state_, guiDialogs_, state_.settingsPath, "MAIN_POS_X",
                    std::to_string(state_.mainPosX));
  // The first write can end the tool, and in that case the second is skipped.
  if (state_.ending) return;
  config::WriteItem(state_, guiDialogs_, state_.settingsPath, "MAIN_POS_Y",
                    std::to_string(state_.mainPosY));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Event objects that are not widgets pass untouched.
  if (!watched->isWidgetType()) return false;
  // A (abort) and T (test) reach a running firmware update from any of the
  // tool's windows: its progress window has the focus while it runs.
  if (event->type() == QEvent::KeyPress && firmware_.IsRunning()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // UpdateKeyOf gives 0 for keys the update does not use. Auto-repeats of a used key are
    // consumed but not pressed again, so one hold counts as one press.
    if (const char pressed = chart::UpdateKeyOf(key->key()); pressed != 0) {
      if (!key->isAutoRepeat()) firmware_.Keys().Press(pressed);
      return true;
    }
  }
  auto* widget = static_cast<QWidget*>(watched);
  // Other windows get their events unchanged from here on.
  if (widget->window() != this) return false;
  // While an operation runs, user input to this window is swallowed and everything else passes.
  if (busy_) return IsUserInput(event->type());
  switch (event->type()) {
    // The tool's accelerators come before a text field's own keys (Ctrl+U
    // would clear the field): the field is told not to take the key, and
    // the key press runs the command.
    case QEvent::ShortcutOverride:
      if (AcceleratorFor(widget, static_cast<QKeyEvent*>(event)) ||
          KeypadTwin(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (QAction* action = AcceleratorFor(widget, static_cast<QKeyEvent*>(event))) {
        action->trigger();
        return true;
      }
      // Ctrl + a keypad digit is no accelerator, nor a digit for the field.
      if (KeypadTwin(static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (!page_) break;
      // The mouse position is kept page-relative in dialog units for the page's handlers. The
      // event is not consumed.
      const QPoint at = page_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      state_.mouseX = units_.ToX(at.x());
      state_.mouseY = units_.ToY(at.y());
      break;
    }
    default:
      break;
  }
  return false;
}

QAction* MainWindow::AcceleratorFor(QWidget* focus, const QKeyEvent* key) const {
  // Exact modifiers: Ctrl+Shift+L is no accelerator, and keypad digits are
  // not the digits of the main keys.
  const QKeyCombination pressed = key->keyCombination();
  // The last action whose single-key shortcut matches exactly wins. Multi-key sequences never
  // match.
  QAction* found = nullptr;
  for (QAction* action : actions_) {
    for (const QKeySequence& sequence : action->shortcuts())
      if (sequence.count() == 1 && sequence[0] == pressed) found = action;
  }
  if (!found) return nullptr;
  // Copy and cut of a selection stay the field's; with nothing selected the
  // keys are Compare and Exit.
  const bool copy = pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_C);
  const bool cut = pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_X);
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    // For example, Ctrl+C with text selected copies instead of running Compare. Ctrl+X with a
    // selection in a read-only field still runs Exit, because there is nothing to cut.
    if (edit->hasSelectedText() && (copy || (cut && !edit->isReadOnly()))) return nullptr;
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    if (text->textCursor().hasSelection() && (copy || (cut && !text->isReadOnly()))) return nullptr;
  }
  return found;
}

// For example, Ctrl + keypad 1 has the same combination without the keypad flag as the Ctrl+1
// program item, so it returns true and the key is consumed without running anything. Keys without
// the keypad flag always give false.
bool MainWindow::KeypadTwin(const QKeyEvent* key) const {
  if (!(key->modifiers() & Qt::KeypadModifier)) return false;
  const QKeyCombination mainKeys(key->modifiers() & ~Qt::KeypadModifier,
                                 key->keyCombination().key());
  for (QAction* action : actions_) {
    for (const QKeySequence& sequence : action->shortcuts())
      if (sequence.count() == 1 && sequence[0] == mainKeys) return true;
  }
  return false;
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  // FirstPaint is emitted only once, on the first paint.
  if (!painted_) {
    painted_ = true;
    emit FirstPaint();
  }
}

}  // namespace quort61::ui
