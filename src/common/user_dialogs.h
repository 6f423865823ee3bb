#pragma once
// The only way the core talks to a person. Front ends implement it (Qt
// dialogs, the terminal); tests use a scripted fake that records every call.
// Texts keep single CR (13) line breaks; front ends turn them into line
// breaks for display.
#include <string>

namespace quort61 {

enum class IconKind { None, Information, Warning, Error };

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string initialDirectory;  // empty: the current directory
  std::string filter;            // "Text (*.x)|*.x", first entry preselected
  std::string defaultExtension;  // without the dot
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // OK only, no icon.
  virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
  // OK only, exclamation icon.
  virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
  // OK only, stop icon. `detail` is extra text for the person (the system's
  // reason, a resolved device path); it never replaces `text`.
  virtual void ShowError(const std::string& caption, const std::string& text,
                         const std::string& detail) = 0;
  void ShowError(const std::string& caption, const std::string& text) {
    ShowError(caption, text, std::string());
  }
  // OK and Cancel, information icon. Returns true when Cancel was chosen.
  virtual bool AskOkCancel(const std::string& caption, const std::string& text) = 0;
  // Yes and No, information icon. Returns true when No was chosen.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // Input box. Cancel gives an empty text. `secret` asks the front end not
  // to echo, log or show the answer (PINs).
  virtual std::string InputBox(const std::string& prompt, const std::string& caption,
                               const std::string& defaultText, bool secret) = 0;
  // Open/save dialog. `path` is pre-filled on entry and holds the chosen
  // path on return. Returns true when the user confirmed.
  virtual bool FileDialog(const FileDialogRequest& request, std::string& path) = 0;
  // Text of the status bar ("" clears it).
  virtual void SetStatusText(const std::string& text) = 0;
  // Progress of long work: a text line and a bar of 0..100.
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void SetProgressValue(int percent) = 0;
  // Lets a front end process pending events between steps of long work.
  virtual void PumpEvents() {}
  // The progress window of long work (its text line and bar are set above):
  // shown before the work starts, hidden when it ends, on every path.
  virtual void ShowProgress(const std::string& /*caption*/) {}
  virtual void HideProgress() {}
  // The default system sound, played before an outcome is shown.
  virtual void Beep() {}
};

}  // namespace quort61
