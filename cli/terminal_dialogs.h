#pragma once
// UserDialogs on a terminal: messages on stdout, warnings and errors on
// stderr (caption line, then the text with CR as line break). Questions are
// asked on the terminal (written to the terminal itself, so they show when
// stderr goes to a file), answered OK/Yes by --yes, and Cancel/No when there
// is no terminal. Secret input (PINs) is read without echo, or taken from
// the environment for the PIN and password prompts, and never printed. A
// new PIN typed on the terminal is asked twice (the new password is asked
// twice by the password command itself; its variable answers both).
//
// Safe to call from several threads (the trace sampler reports a link
// failure from its own): each call writes its lines whole.
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

#include "common/user_dialogs.h"

namespace quort61::cli {

struct TerminalOptions {
  bool assumeYes = false;
  // Whether questions can be put to a person (stdin is a terminal).
  bool interactive = false;
  // Environment lookup; the CLI passes getenv.
  std::function<std::optional<std::string>(const std::string&)> environment;
  // Reads one answer line from the person; `echo` false for secrets.
  // Returns nothing at end of input.
  std::function<std::optional<std::string>(bool echo)> readLine;
  // Where questions and prompts for the person go (the terminal, /dev/tty);
  // nullptr: stderr.
  std::ostream* prompt = nullptr;
  // Takes every message, warning and error box (--json); messages then no
  // longer go to `out`.
  std::function<void(IconKind kind, const std::string& caption, const std::string& text,
                     const std::string& detail)>
      record;
  // Takes every question with the answer it got ("OK", "Cancel", "Yes", "No").
  std::function<void(const std::string& caption, const std::string& text,
                     const std::string& answer)>
      recordQuestion;
};

// Environment variables that answer the PIN prompts in scripts.
inline constexpr const char* kPinVariable = "QUORT61_PIN";
inline constexpr const char* kNewPinVariable = "QUORT61_NEW_PIN";
inline constexpr const char* kRetypePinPrompt = "Type the new PIN again";
// And the access password prompts.
inline constexpr const char* kPasswordVariable = "QUORT61_PASSWORD";
inline constexpr const char* kNewPasswordVariable = "QUORT61_NEW_PASSWORD";

class TerminalDialogs : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  TerminalDialogs(std::ostream& out, std::ostream& err, TerminalOptions options);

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

  // A progress line on a terminal that rewrites itself in place; any other
  // output first moves it up, whole. EndLiveLine leaves it as printed.
  void ShowLiveLine(const std::string& text);
  void EndLiveLine();

 private:
  // Takes the output for one call, ending a live line first.
  std::unique_lock<std::mutex> Output();

  // True for the first (affirmative) answer.
  bool Ask(const std::string& caption, const std::string& text, const char* yes, const char* no);
  std::ostream& Prompt() { return options_.prompt ? *options_.prompt : err_; }

  std::ostream& out_;
  std::ostream& err_;
  TerminalOptions options_;
  std::mutex mutex_;
  bool liveLine_ = false;
};

// CR (13) line breaks as newlines; a CR LF pair counts as one break.
std::string TerminalText(const std::string& text);

// One line that a terminal `columns` wide shows without wrapping: line
// breaks become blanks, and a longer text is cut to columns - 1 characters
// ending in "…" (the last column stays free: some terminals wrap on it).
// columns <= 0 (not a terminal): the text unchanged but for the breaks.
std::string FitToColumns(const std::string& text, int columns);

// An answer to a question: y, yes, o, ok -> true; n, no, c, cancel ->
// false (any case, blanks around ignored); anything else: nothing.
std::optional<bool> QuestionAnswer(const std::string& line);

// Reads a line from stdin, without echo when `echo` is false and stdin is a
// terminal. The terminal's settings are restored on every way out of a
// hidden read: the line, the end of input, and the signals that end the
// tool (SIGINT, SIGTERM, SIGHUP, SIGQUIT), which are then raised again.
std::optional<std::string> ReadTerminalLine(bool echo);

}  // namespace quort61::cli
