#pragma once
// UserDialogs for tests: records every call and replays queued answers.
// An unexpected question (nothing queued) fails the test and answers
// Cancel / No / empty.
#include <deque>
#include <string>
#include <vector>

#include "common/user_dialogs.h"

namespace quort61::test {

enum class CallKind {
  Message, Warning, Error, OkCancel, YesNo, Input, FileDialog, Status, ProgressText, ProgressValue,
  ProgressShow, ProgressHide, Beep
};

struct DialogCall {
  CallKind kind;
  std::string caption;
  std::string text;
  std::string detail;
  IconKind icon = IconKind::None;
  bool secret = false;
  int value = 0;
};

class ScriptedDialogs : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  // Answers, consumed in order by the questions of their kind.
  std::deque<bool> okCancelAnswers;  // true = Cancel
  std::deque<bool> yesNoAnswers;     // true = No
  std::deque<std::string> inputAnswers;
  std::deque<std::string> fileAnswers;  // "" = the user cancelled

  std::vector<DialogCall> calls;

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

  // Calls of one kind, in order.
  std::vector<DialogCall> Of(CallKind kind) const;
  // Dialog boxes: messages, questions, input and file dialogs (no status or progress).
  std::vector<DialogCall> Boxes() const;
  std::string LastStatus() const;
  // File dialog requests seen, in order.
  std::vector<FileDialogRequest> fileRequests;
};

}  // namespace quort61::test
