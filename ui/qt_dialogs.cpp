/*
 * Provides two UserDialogs implementations. QtDialogs shows application-modal Qt message boxes,
 * input and file dialogs, status text and a progress window, and must be called on the GUI thread.
 * GuiThreadDialogs wraps any UserDialogs so other threads can use it: each call is queued to a
 * QObject living on the GUI thread, and the caller blocks on a shared mutex and condition variable
 * until the call is done. Close sets a closing flag, so queued and later calls from other threads
 * are dropped instead of waiting. Questions return true for the cautious answer (Cancel or No),
 * and a dropped question keeps that answer.
 */
#include "qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "dialog_units.h"
#include "firmware/firmware_update.h"

namespace quort61::ui {

namespace {

// Converts from UTF-8, as QString::fromStdString does; every text handed to Qt goes through here.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Returns the StandardButton the user pressed, as exec reports it. raise and activateWindow bring
// the box to the front before exec blocks in its own event loop.
int RunBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption,
           const std::string& text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton, const std::string& detail = {}) {
  QMessageBox box(icon, Q(caption), DisplayText(text), buttons, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(defaultButton);
  // An empty detail leaves the informative text unset.
  if (!detail.empty()) box.setInformativeText(DisplayText(detail));
  box.raise();
  box.activateWindow();
  return box.exec();
}

// "Configuration file (*.cfg)|*.cfg" -> "Configuration file (*.cfg)": each
// pair is a description and its pattern; the descriptions carry the patterns
// Qt needs.
QString QtFilter(const std::string& filter) {
  // The parts alternate description and pattern. A trailing description with no pattern is skipped
  // by the i + 1 test: "A|*.a|B" yields only "A (*.a)".
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // Qt reads the patterns from inside the parentheses and separates them with spaces, so
    // "Logs|*.log;*.txt" becomes "Logs (*.log *.txt)".
    if (!description.contains(QLatin1Char('(')))
      description += QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                     QLatin1Char(')');
    entries << description;
  }
  // Qt separates filters with ";;". Input with no '|' gives an empty string.
  return entries.join(QStringLiteral(";;"));
}

}  // namespace

QString DisplayText(const std::string& text) {
  QString out = Q(text);
  // CR LF must be replaced before a lone CR; otherwise "a\r\nb" would become "a\n\nb" instead of
  // "a\nb".
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

void QtDialogs::ShowMessage(const std::string& caption, const std::string& text) {
  RunBox(parent_, QMessageBox::NoIcon, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::ShowWarning(const std::string& caption, const std::string& text) {
  RunBox(parent_, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::ShowError(const std::string& caption, const std::string& text,
                          const std::string& detail) {
  RunBox(parent_, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok, detail);
}

bool QtDialogs::AskOkCancel(const std::string& caption, const std::string& text) {
  // Returns true for any button other than Ok, so true means Cancel.
  return RunBox(parent_, QMessageBox::Information, caption, text,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok;
}

bool QtDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  // Enter must not erase a device's parameters.
  const auto defaultButton =
      text == firmware::kRestoreDefaultsQuestion ? QMessageBox::No : QMessageBox::Yes;
  // Returns true unless Yes was pressed, so true means No. The restore-defaults question is
  // matched only by an exact text comparison.
  return RunBox(parent_, QMessageBox::Information, caption, text,
                QMessageBox::Yes | QMessageBox::No, defaultButton) != QMessageBox::Yes;
}

std::string QtDialogs::InputBox(const std::string& prompt, const std::string& caption,
                                const std::string& defaultText, bool secret) {
  QInputDialog dialog(parent_);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(DisplayText(prompt));
  dialog.setTextValue(Q(defaultText));
  dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setMinimumWidth(320);
  // A cancelled dialog returns an empty string, the same as an accepted empty entry.
  if (dialog.exec() != QDialog::Accepted) return std::string();
  return dialog.textValue().toStdString();
}

bool QtDialogs::FileDialog(const FileDialogRequest& request, std::string& path) {
  QString directory = Q(request.initialDirectory);
  // A missing or non-directory start folder falls back to the process's current directory.
  if (directory.isEmpty() || !QFileInfo(directory).isDir()) directory = QDir::currentPath();
  QFileDialog dialog(parent_, Q(request.title), directory, QtFilter(request.filter));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                            : QFileDialog::AcceptOpen);
  // Open may name a file that does not exist yet: Load offers to create it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(Q(request.defaultExtension));
  // The caller asks before replacing a file; the dialog asking too would
  // make it two questions.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // On cancel, path is left untouched and the call returns false.
  if (!path.empty()) dialog.selectFile(Q(path));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Only the first selection is used, converted to the platform's separators.
  path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst()).toStdString();
  return true;
}

void QtDialogs::SetStatusText(const std::string& text) {
  // Without a sink, the text is silently discarded.
  if (statusSink_) statusSink_(Q(text));
}

// Progress shows in its window while that is open, else the text goes to
// the status bar.
void QtDialogs::SetProgressText(const std::string& text) {
  // Unlike the progress value, progress text is never lost: without a window it falls back to the
  // status bar.
  if (progress_) progress_->SetText(Q(text));
  else SetStatusText(text);
}

void QtDialogs::SetProgressValue(int percent) {
  if (progress_) progress_->SetValue(percent);
}

void QtDialogs::ShowProgress(const std::string& caption) {
  // Hiding first means a second ShowProgress replaces the existing window instead of leaving two
  // open.
  HideProgress();
  const DialogUnits units(DialogFont());
  // The window is sized in character units of the dialog font.
  progress_ = new chart::FirmwareProgressWindow({units.CharWidth(), units.CharHeight()}, parent_);
  progress_->setWindowTitle(Q(caption));
  progress_->show();
  progress_->raise();
  progress_->activateWindow();
}

// The QPointer becomes null once the window is deleted, so this does nothing when no window is
// shown.
void QtDialogs::HideProgress() { delete progress_.data(); }
void QtDialogs::Beep() { QApplication::beep(); }

// Held through shared_ptr so that queued lambdas, which copy it, can still lock and signal after
// this object is gone.
struct GuiThreadDialogs::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  bool closing = false;
};

GuiThreadDialogs::GuiThreadDialogs(UserDialogs& inner)
    : inner_(inner), context_(new QObject), shared_(std::make_shared<Shared>()) {
  // Queued calls run on the thread that owns context_, so it is moved to the application's thread
  // whichever thread constructs this.
  context_->moveToThread(QCoreApplication::instance()->thread());
}

GuiThreadDialogs::~GuiThreadDialogs() {
  Close();
  // Off the GUI thread, deleteLater lets that thread delete context_ from its own event loop.
  if (QThread::currentThread() == context_->thread()) delete context_;
  else context_->deleteLater();
}

void GuiThreadDialogs::Close() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  // Waiters re-check their predicate; any whose request has not started return false.
  shared_->answered.notify_all();
}

bool GuiThreadDialogs::OnGuiThread(const std::function<void()>& call) {
  // On the GUI thread the call runs inline, even while closing. Waiting here would block the very
  // event loop that has to run the queued call.
  if (QThread::currentThread() == context_->thread()) {
    call();
    return true;
  }
  // One request: the GUI thread starts it only while the caller still
  // waits, and the caller leaves only when it was never started or is done,
  // so `call` (on the caller's stack) is never used after it returned.
  struct Request {
    bool started = false;
    bool done = false;
    bool dropped = false;
  };
  const auto shared = shared_;
  const auto request = std::make_shared<Request>();
  {
    std::lock_guard lock(shared->mutex);
    // When already closing, nothing is queued at all.
    if (shared->closing) return false;
  }
  QMetaObject::invokeMethod(
      context_,
      [shared, request, &call] {
        {
          std::lock_guard lock(shared->mutex);
          // dropped is also set by a caller that gave up, so the queued call then skips call
          // entirely.
          if (request->dropped || shared->closing) {
            request->dropped = true;
            shared->answered.notify_all();
            return;
          }
          request->started = true;
        }
        call();
        {
          std::lock_guard lock(shared->mutex);
          request->done = true;
        }
        shared->answered.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  shared->answered.wait(lock, [&] {
    // A started but unfinished request keeps the caller waiting even during closing, because call
    // still refers to the caller's stack.
    return request->done || request->dropped || (shared->closing && !request->started);
  });
  if (request->done) return true;
  // Flags the request so that, if it is still queued, the GUI thread never starts it.
  request->dropped = true;
  return false;
}

void GuiThreadDialogs::Dropped(const std::string& caption, const std::string& text) {
  // Line breaks are normalised by DisplayText before the text goes to stderr.
  std::cerr << caption << ": " << DisplayText(text).toStdString()
            << " (not shown: the window was closing)\n"
            << std::flush;
}

void GuiThreadDialogs::ShowMessage(const std::string& caption, const std::string& text) {
  // Of all the calls, only the three message calls report a dropped call, on stderr.
  if (!OnGuiThread([&] { inner_.ShowMessage(caption, text); })) Dropped(caption, text);
}
void GuiThreadDialogs::ShowWarning(const std::string& caption, const std::string& text) {
  if (!OnGuiThread([&] { inner_.ShowWarning(caption, text); })) Dropped(caption, text);
}
void GuiThreadDialogs::ShowError(const std::string& caption, const std::string& text,
                                 const std::string& detail) {
  if (!OnGuiThread([&] { inner_.ShowError(caption, text, detail); })) Dropped(caption, text);
}
bool GuiThreadDialogs::AskOkCancel(const std::string& caption, const std::string& text) {
  // Starts at true, so a dropped question counts as Cancel.
  bool cancel = true;
  OnGuiThread([&] { cancel = inner_.AskOkCancel(caption, text); });
  return cancel;
}
bool GuiThreadDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  bool no = true;
  OnGuiThread([&] { no = inner_.AskYesNo(caption, text); });
  return no;
}
std::string GuiThreadDialogs::InputBox(const std::string& prompt, const std::string& caption,
                                       const std::string& defaultText, bool secret) {
  // A dropped InputBox returns an empty string.
  std::string answer;
  OnGuiThread([&] { answer = inner_.InputBox(prompt, caption, defaultText, secret); });
  return answer;
}
bool GuiThreadDialogs::FileDialog(const FileDialogRequest& request, std::string& path) {
  bool confirmed = false;
  // The dialog works on a copy, so the caller's path changes only when the choice is confirmed.
  std::string chosen = path;
  OnGuiThread([&] { confirmed = inner_.FileDialog(request, chosen); });
  if (confirmed) path = chosen;
  return confirmed;
}
void GuiThreadDialogs::SetStatusText(const std::string& text) {
  // Status, progress and beep calls that are dropped vanish without a trace.
  OnGuiThread([&] { inner_.SetStatusText(text); });
}
void GuiThreadDialogs::SetProgressText(const std::string& text) {
  OnGuiThread([&] { inner_.SetProgressText(text); });
}
void GuiThreadDialogs::SetProgressValue(int percent) {
  OnGuiThread([&] { inner_.SetProgressValue(percent); });
}
void GuiThreadDialogs::ShowProgress(const std::string& caption) {
  OnGuiThread([&] { inner_.ShowProgress(caption); });
}
void GuiThreadDialogs::HideProgress() {
  OnGuiThread([&] { inner_.HideProgress(); });
}
void GuiThreadDialogs::Beep() {
  OnGuiThread([&] { inner_.Beep(); });
}

}  // namespace quort61::ui
