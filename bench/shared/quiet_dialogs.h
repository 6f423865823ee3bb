#pragma once
// Dialogs for benchmarks: nothing is shown, every question gets OK (and Yes,
// unless told to answer No), warnings and errors are kept for the report.
// Safe to call from the sampler thread.
#include <mutex>
#include <string>

#include "common/user_dialogs.h"

namespace quort61::bench {

class QuietDialogs : public UserDialogs {
 public:
  // answerNo: the answer to Yes/No questions is No.
  explicit QuietDialogs(bool answerNo = false) : answerNo_(answerNo) {}

  using UserDialogs::ShowError;
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowWarning(const std::string& caption, const std::string& text) override {
    Keep(caption + ": " + text);
  }
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override {
    Keep(caption + ": " + text + (detail.empty() ? "" : " " + detail));
  }
  bool AskOkCancel(const std::string&, const std::string&) override { return false; }
  bool AskYesNo(const std::string&, const std::string&) override { return answerNo_; }
  std::string InputBox(const std::string&, const std::string&, const std::string&,
                       bool) override {
    return {};
  }
  bool FileDialog(const FileDialogRequest&, std::string&) override { return false; }
  void SetStatusText(const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  void SetProgressValue(int) override {}

  std::string Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  void Keep(const std::string& line) {
    std::lock_guard lock(mutex_);
    errors_ += line + "\n";
  }

  const bool answerNo_;
  std::mutex mutex_;
  std::string errors_;
};

}  // namespace quort61::bench
