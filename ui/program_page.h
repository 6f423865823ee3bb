#pragma once
// The page on display: a program page (1 .. 4) with its description,
// diagram, parameter fields and trace panel, or the test program page (0)
// with its trace panel and exit button. Every edit goes straight to the
// configuration file; the page keeps no values of its own.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "dialog_units.h"
#include "trace_window.h"

namespace quort61::ui {

// Page area sizes, dialog units.
inline constexpr int kPageWidth = 605;
inline constexpr int kProgramPageHeight = 400;
inline constexpr int kTestPageHeight = 430;

class ProgramPage : public QWidget {
  Q_OBJECT

 public:
  // Builds the page of PageProgram(state) for the current mode, reading the
  // fields from the configuration file.
  ProgramPage(ToolState& state, UserDialogs& dialogs, const DialogUnits& units,
              trace::TraceBuffer& traceBuffer, QWidget* parent = nullptr);

  int Program() const { return program_; }
  // Redraws the title label from state.pageTitle: red on grey while the
  // page is modified, else black.
  void RefreshTitle();
  // The page's trace window.
  chart::TraceWindow* Trace() const { return trace_; }

 signals:
  // The test page's "E X I T" button (command 10001).
  void ExitRequested();
  // A field was stored.
  void Edited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowHelpOnFocus(QWidget* field, const std::string& help);
  void BuildProgramPage();
  void BuildTestPage();
  void AddTracePanel();
  // Presses on the page itself reach the trace window as the window's own
  // mouse messages (it refreshes its button and the status bar).
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  ToolState& state_;
  UserDialogs& dialogs_;
  const DialogUnits& units_;
  int program_;
  QLabel* title_ = nullptr;
  trace::TraceBuffer& traceBuffer_;
  chart::TraceWindow* trace_ = nullptr;
};

}  // namespace quort61::ui
