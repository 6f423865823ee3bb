#pragma once
// UserDialogs on the desktop: application-modal message boxes, the input
// box (hidden echo for secrets), the file dialogs and the status bar.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/user_dialogs.h"
#include "firmware_window.h"

namespace quort61::ui {

// Runs every call on the thread of the GUI; the caller must be on it.
class QtDialogs : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  // `parent` (may be null: no window yet) centres the boxes.
  void SetParent(QWidget* parent) { parent_ = parent; }
  // Where status texts go; nothing before the window exists.
  void SetStatusSink(std::function<void(const QString&)> sink) { statusSink_ = std::move(sink); }

  void ShowMessage(const std::string& caption, const std::string& text) override;
  void ShowWarning(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override;
  bool AskOkCancel(const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& defaultText, bool secret) override;
  bool FileDialog(const FileDialogRequest& request, std::string& path) override;
  void SetStatusText(const std::string& text) override;
  void SetProgressText(const std::string& text) override;
  void SetProgressValue(int percent) override;
  void ShowProgress(const std::string& caption) override;
  void HideProgress() override;
  void Beep() override;
  // The progress window while it is shown, else null.
  chart::FirmwareProgressWindow* ProgressWindow() const { return progress_; }

 private:
  QPointer<QWidget> parent_;
  QPointer<chart::FirmwareProgressWindow> progress_;
  std::function<void(const QString&)> statusSink_;
};

// Forwards every call to `inner` on the GUI thread. A call from another
// thread (a device operation, the trace sampler) waits until the GUI thread
// has answered it, unless the window is closing: the GUI thread then joins
// those threads, so their calls are dropped (a question gets the cautious
// answer, Cancel or No; a message goes to stderr) instead of waiting.
class GuiThreadDialogs : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  explicit GuiThreadDialogs(UserDialogs& inner);
  ~GuiThreadDialogs() override;

  // From now on calls from other threads are dropped, and those waiting
  // return at once. Called on the GUI thread before it joins a worker.
  void Close();

  void ShowMessage(const std::string& caption, const std::string& text) override;
  void ShowWarning(const std::string& caption, const std::string& text) override;
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override;
  bool AskOkCancel(const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& defaultText, bool secret) override;
  bool FileDialog(const FileDialogRequest& request, std::string& path) override;
  void SetStatusText(const std::string& text) override;
  void SetProgressText(const std::string& text) override;
  void SetProgressValue(int percent) override;
  void ShowProgress(const std::string& caption) override;
  void HideProgress() override;
  void Beep() override;

 private:
  struct Shared;
  // False when the call was dropped.
  bool OnGuiThread(const std::function<void()>& call);
  // A message nobody will see on screen, for the record.
  void Dropped(const std::string& caption, const std::string& text);

  UserDialogs& inner_;
  QObject* context_;  // lives on the GUI thread
  std::shared_ptr<Shared> shared_;
};

// CR (13) line breaks, and CR LF pairs, as newlines.
QString DisplayText(const std::string& text);

}  // namespace quort61::ui
