#include "start_up.h"

#include <QApplication>
#include <QSet>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <memory>

#include "access/access_password.h"
#include "config/settings_file.h"
#include "main_window.h"
#include "qt_dialogs.h"

namespace quort61::ui {

namespace {

// Ends the event loop once every widget the window shows has painted
// itself at least once: the window is then visually complete, not merely
// begun. Installed at the window's first paint, which comes before any of
// its children's.
class QuitWhenPainted : public QObject {
 public:
  explicit QuitWhenPainted(QWidget* window) : QObject(window), window_(window) {
    painted_.insert(window);
    qApp->installEventFilter(this);
    QueueCheck();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      painted_.insert(watched);
      QueueCheck();
    }
    return false;
  }

 private:
  void QueueCheck() {
    if (checkQueued_) return;
    checkQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      checkQueued_ = false;
      for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (widget->isVisible() && !widget->visibleRegion().isEmpty() && !painted_.contains(widget))
          return;
      }
      qApp->removeEventFilter(this);
      QCoreApplication::quit();
    });
  }

  QWidget* window_;
  QSet<QObject*> painted_;
  bool checkQueued_ = false;
};

}  // namespace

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
  QApplication::setDesktopFileName(QStringLiteral("quort61-tool"));
  // One look on every desktop, and one that honours the tool's colours.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  QtDialogs dialogs;
  ToolState state;
  if (auto code = StartTool(state, dialogs)) return *code;

  MainWindow window(state, dialogs);
  if (state.ending) return window.ExitCode() < 0 ? 1 : window.ExitCode();
  dialogs.SetParent(&window);
  dialogs.SetStatusSink([&window](const QString& text) { window.statusBar()->showMessage(text); });
  // The start-up benchmark measures up to the completely painted window.
  if (qEnvironmentVariableIsSet("QUORT61_QUIT_WHEN_PAINTED")) {
    QObject::connect(&window, &MainWindow::FirstPaint, &app,
                     [&window] { new QuitWhenPainted(&window); });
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
