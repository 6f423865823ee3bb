/*
 * Implements the scripted UserDialogs: every call appends a DialogCall to calls, in order, and
 * each question takes its answer from the front of the deque for its kind. When that deque is
 * empty, the call records an ADD_FAILURE and answers Cancel, No, an empty string or false, so the
 * code under test goes on down its refusal path. Of, Boxes and LastStatus only read calls and
 * change nothing.
 */
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace quort61::test {

void ScriptedDialogs::ShowMessage(const std::string& caption, const std::string& text) {
  // Messages carry no icon; warnings and errors carry their own, and questions carry Information.
  calls.push_back({CallKind::Message, caption, text, {}, IconKind::None});
}

void ScriptedDialogs::ShowWarning(const std::string& caption, const std::string& text) {
  calls.push_back({CallKind::Warning, caption, text, {}, IconKind::Warning});
}

void ScriptedDialogs::ShowError(const std::string& caption, const std::string& text,
                                const std::string& detail) {
  calls.push_back({CallKind::Error, caption, text, detail, IconKind::Error});
}

bool ScriptedDialogs::AskOkCancel(const std::string& caption, const std::string& text) {
  calls.push_back({CallKind::OkCancel, caption, text, {}, IconKind::Information});
  if (okCancelAnswers.empty()) {
    ADD_FAILURE() << "unexpected OK/Cancel question: " << caption << ": " << text;
    // true means Cancel.
    return true;
  }
  const bool cancel = okCancelAnswers.front();
  okCancelAnswers.pop_front();
  // The queued value is returned as it is; true means Cancel.
  return cancel;
}

bool ScriptedDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  calls.push_back({CallKind::YesNo, caption, text, {}, IconKind::Information});
  if (yesNoAnswers.empty()) {
    ADD_FAILURE() << "unexpected Yes/No question: " << caption << ": " << text;
    return true;
  }
  const bool no = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return no;
}

std::string ScriptedDialogs::InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText, bool secret) {
  // The prompt goes into text and the default text into detail.
  DialogCall call{CallKind::Input, caption, prompt, defaultText, IconKind::None};
  call.secret = secret;
  calls.push_back(call);
  if (inputAnswers.empty()) {
    ADD_FAILURE() << "unexpected input box: " << caption << ": " << prompt;
    return {};
  }
  std::string answer = inputAnswers.front();
  inputAnswers.pop_front();
  return answer;
}

bool ScriptedDialogs::FileDialog(const FileDialogRequest& request, std::string& path) {
  // The text field holds the path that was passed in, the one the dialog starts from.
  calls.push_back({CallKind::FileDialog, request.title, path, {}, IconKind::None});
  fileRequests.push_back(request);
  if (fileAnswers.empty()) {
    ADD_FAILURE() << "unexpected file dialog: " << request.title;
    return false;
  }
  std::string answer = fileAnswers.front();
  fileAnswers.pop_front();
  // An empty queued answer is a cancelled dialog: the call returns false and path keeps its old
  // value.
  if (answer.empty()) return false;
  path = answer;
  return true;
}

void ScriptedDialogs::SetStatusText(const std::string& text) {
  calls.push_back({CallKind::Status, {}, text, {}, IconKind::None});
}

void ScriptedDialogs::SetProgressText(const std::string& text) {
  calls.push_back({CallKind::ProgressText, {}, text, {}, IconKind::None});
}

void ScriptedDialogs::SetProgressValue(int percent) {
  DialogCall call{CallKind::ProgressValue, {}, {}, {}, IconKind::None};
  // Only value carries the percentage; the text fields stay empty.
  call.value = percent;
  calls.push_back(call);
}

std::vector<DialogCall> ScriptedDialogs::Of(CallKind kind) const {
  std::vector<DialogCall> out;
  for (const auto& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

// Keeps every call except status, progress and beep calls.
std::vector<DialogCall> ScriptedDialogs::Boxes() const {
  std::vector<DialogCall> out;
  for (const auto& c : calls)
    if (c.kind != CallKind::Status && c.kind != CallKind::ProgressText &&
        c.kind != CallKind::ProgressValue && c.kind != CallKind::ProgressShow &&
        c.kind != CallKind::ProgressHide && c.kind != CallKind::Beep)
      out.push_back(c);
  return out;
}

std::string ScriptedDialogs::LastStatus() const {
  // Searches from the newest call, so the latest status text wins; returns empty when none was
  // set.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->kind == CallKind::Status) return it->text;
  return {};
}

void ScriptedDialogs::ShowProgress(const std::string& caption) {
  calls.push_back({CallKind::ProgressShow, caption, {}, {}, IconKind::None});
}

void ScriptedDialogs::HideProgress() { calls.push_back({CallKind::ProgressHide, {}, {}, {}, IconKind::None}); }

void ScriptedDialogs::Beep() { calls.push_back({CallKind::Beep, {}, {}, {}, IconKind::None}); }

}  // namespace quort61::test
