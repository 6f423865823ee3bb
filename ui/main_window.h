#pragma once
// The main window: menus with their accelerators and help texts, the page
// on display, the status bar, the title, and the dispatch of every command.
//
// Device operations run on a worker thread; their dialogs come back to the
// GUI thread. Meanwhile the window shows a busy cursor and takes no input,
// but keeps repainting.
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "common/tool_state.h"
#include "firmware/firmware_update.h"
#include "dialog_units.h"
#include "link/link.h"
#include "qt_dialogs.h"
#include "session/session.h"
#include "trace/trace_buffer.h"
#include "trace/trace_sampler.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QMenu;

namespace quort61::ui {

class ProgramPage;

// Setup > Serial port > "Port devices...", after the COM items.
inline constexpr int kPortDevicesId = 3110;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` answers on the GUI thread (QtDialogs, or a scripted fake in
  // tests). Runs ApplySettings.
  MainWindow(ToolState& state, UserDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs command `id` as the menus, accelerators and page buttons do.
  void Dispatch(int id);
  // The menu item or hidden accelerator of command `id`; nullptr if none.
  QAction* Action(int id) const { return actions_.value(id); }
  ProgramPage* Page() const { return page_; }
  bool Busy() const { return busy_; }
  // Exit code the tool ends with; -1 while it runs.
  int ExitCode() const { return exitCode_; }
  // Where device operations get their dialogs (the GUI-thread wrapper).
  UserDialogs& Dialogs() { return guiDialogs_; }
  trace::TraceBuffer& TraceBuffer() { return traceBuffer_; }

 signals:
  // The first time the window was painted.
  void FirstPaint();
  // A device operation finished and the window takes input again.
  void OperationFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildMenus();
  QAction* AddAction(QMenu* menu, int id, const QString& text, const QKeySequence& key,
                     const QString& help);
  void AddAccelerator(int id, const QKeySequence& key);
  // Session ApplySettings, then page, menus and title redrawn.
  void ApplySettings();
  void RefreshView();
  void RefreshMenus();
  void RefreshTitle();
  void SelectProgram(int program);
  void RunDeviceOperation(std::function<void()> work, std::function<void()> then);
  void FinishOperation();
  void EndTool();
  void StoreWindowPosition();
  // The enabled or disabled action whose accelerator `key` is, unless the
  // focused field keeps the key (copy or cut of its selection); else null.
  QAction* AcceleratorFor(QWidget* focus, const QKeyEvent* key) const;
  // A keypad key whose main-keyboard twin is an accelerator (Ctrl + keypad
  // 0): the window system's shortcut matching would take it for the twin.
  bool KeypadTwin(const QKeyEvent* key) const;

  ToolState& state_;
  GuiThreadDialogs guiDialogs_;
  link::Link link_;
  session::Session session_;
  firmware::FirmwareUpdate firmware_;
  trace::TraceBuffer traceBuffer_;
  // Samples the page on display every 100 ms while a trace runs.
  std::unique_ptr<trace::TraceSampler> sampler_;
  DialogUnits units_;
  QMap<int, QAction*> actions_;
  QActionGroup* programGroup_ = nullptr;
  QActionGroup* portGroup_ = nullptr;
  ProgramPage* page_ = nullptr;
  QTimer positionTimer_;

  bool busy_ = false;
  bool closeRequested_ = false;
  bool painted_ = false;
  std::thread worker_;
  std::function<void()> afterOperation_;
  std::atomic<int> exitCode_{-1};
};

// Texts of the About box.
inline constexpr const char* kAboutCaption = "QUORT61-Tool";
std::string AboutText();

}  // namespace quort61::ui
