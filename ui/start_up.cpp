#include "start_up.h"

#include <QApplication>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <memory>

#include "access/access_password.h"
#include "config/settings_file.h"
#include "main_window.h"
#include "qt_dialogs.h"

namespace quort61::ui {

std::optional<int> StartTool(ToolState& state, UserDialogs& dialogs) {
  if (access::CheckAccessPassword(dialogs, 0) != 0) return 1;
  auto exitCode = std::make_shared<int>(1);
  state.endToolHook = [exitCode](int code) { *exitCode = code; };
  config::StartSettings(state, dialogs);
  state.endToolHook = nullptr;
  if (state.ending) return *exitCode;
  return std::nullopt;
}

int RunTool(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quort61-tool"));
  QApplication::setDesktopFileName(QStringLiteral("org.quort61.quort61_tool"));
  // One look on every desktop, and one that honours the tool's colours.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  QtDialogs dialogs;
  ToolState state;
  if (auto code = StartTool(state, dialogs)) return *code;

  MainWindow window(state, dialogs);
  if (state.ending) return window.ExitCode() < 0 ? 1 : window.ExitCode();
  dialogs.SetParent(&window);
  dialogs.SetStatusSink([&window](const QString& text) { window.statusBar()->showMessage(text); });
  // The start-up benchmark measures up to the first painted window.
  if (qEnvironmentVariableIsSet("QUORT61_QUIT_AFTER_FIRST_PAINT")) {
    QObject::connect(&window, &MainWindow::FirstPaint, &app,
                     [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
  }
  window.show();
  // The icon loads its image plugins: after the window is up, not before.
  QTimer::singleShot(0, &window, [] {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quort61-tool.svg")));
  });
  const int code = app.exec();
  return window.ExitCode() >= 0 ? window.ExitCode() : code;
}

}  // namespace quort61::ui
