/*
 * Implements the dialogs on a terminal: messages go to the output stream, warnings and errors to
 * the error stream, and questions and input are read a line at a time. Hooks in TerminalOptions
 * can record boxes, answer with --yes, read lines, or supply PINs and passwords from the
 * environment. All output except the live line goes through Output(), which holds the mutex and
 * first ends any live line, so a line redrawn in place is never overwritten by other text.
 * TerminalText and FitToColumns adapt dialog text for a terminal.
 */
#include "terminal_dialogs.h"

#include <cctype>
#include <iostream>
#include <iterator>
#include <ostream>

#include "access/access_password.h"
#include "device/program_write.h"
#include "platform/terminal.h"

namespace quort61::cli {

std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // CR and CR LF each become one newline, and a lone LF is kept.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FitToColumns(const std::string& text, int columns) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
  if (columns <= 0) return line;
  // Characters, not bytes: a UTF-8 sequence counts once.
  const auto limit = static_cast<size_t>(columns - 1);
  if (limit == 0) return {};
  size_t count = 0, cut = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the character before them and are not counted.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (count + 1 == limit) cut = i;
    if (++count > limit) return line.substr(0, cut) + "\u2026";
  }
  return line;
}

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::string> ReadTerminalLine(bool echo) {
  std::optional<platform::HiddenInput> hidden;
  // hidden is held only for the duration of this one read.
  if (!echo) hidden.emplace();
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  // A trailing CR from CR LF input is dropped.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<bool> QuestionAnswer(const std::string& line) {
  std::string word = Trimmed(line);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "y" || word == "yes" || word == "o" || word == "ok") return true;
  if (word == "n" || word == "no" || word == "c" || word == "cancel") return false;
  // Anything else gives nothing, so the callers ask again.
  return std::nullopt;
}

TerminalDialogs::TerminalDialogs(std::ostream& out, std::ostream& err, TerminalOptions options)
    : out_(out), err_(err), options_(std::move(options)) {}

void TerminalDialogs::ShowMessage(const std::string& caption, const std::string& text) {
  const auto lock = Output();
  // With a recorder, a message is only recorded and not printed; warnings and errors below are
  // recorded and still printed.
  if (options_.record) {
    options_.record(IconKind::None, caption, text, "");
    return;
  }
  out_ << caption << '\n' << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::ShowWarning(const std::string& caption, const std::string& text) {
  const auto lock = Output();
  if (options_.record) options_.record(IconKind::Warning, caption, text, "");
  err_ << caption << '\n' << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::ShowError(const std::string& caption, const std::string& text,
                                const std::string& detail) {
  const auto lock = Output();
  if (options_.record) options_.record(IconKind::Error, caption, text, detail);
  err_ << caption << '\n' << TerminalText(text) << '\n';
  if (!detail.empty()) err_ << "(" << TerminalText(detail) << ")\n";
  err_ << std::flush;
}

bool TerminalDialogs::Ask(const std::string& caption, const std::string& text, const char* yes,
                          const char* no) {
  const std::string question = caption + '\n' + TerminalText(text) + '\n';
  // --yes takes precedence over a terminal. With no terminal or no line reader, the answer is the
  // negative choice.
  if (options_.assumeYes) {
    err_ << question << "-> " << yes << " (--yes)\n" << std::flush;
    return true;
  }
  if (!options_.interactive || !options_.readLine) {
    err_ << question << "-> " << no << " (no terminal to ask; --yes answers " << yes << ")\n"
         << std::flush;
    return false;
  }
  Prompt() << question;
  for (;;) {
    Prompt() << "[" << yes << "/" << no << "] " << std::flush;
    const auto line = options_.readLine(true);
    // End of input answers the negative choice.
    if (!line) return false;
    if (const auto answer = QuestionAnswer(*line)) return *answer;
  }
}

bool TerminalDialogs::AskOkCancel(const std::string& caption, const std::string& text) {
  const auto lock = Output();
  const bool ok = Ask(caption, text, "OK", "Cancel");
  if (options_.recordQuestion) options_.recordQuestion(caption, text, ok ? "OK" : "Cancel");
  // Returns true for Cancel and false for OK.
  return !ok;
}

bool TerminalDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  const auto lock = Output();
  const bool yes = Ask(caption, text, "Yes", "No");
  if (options_.recordQuestion) options_.recordQuestion(caption, text, yes ? "Yes" : "No");
  return !yes;
}

std::string TerminalDialogs::InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& /*defaultText*/, bool secret) {
  const auto lock = Output();
  // Scripts answer the PIN prompts from the environment, never the command
  // line (which other users can see).
  const char* variable = nullptr;
  if (prompt == device::kPinRequestPrompt) variable = kPinVariable;
  if (prompt == device::kNewPinPrompt) variable = kNewPinVariable;
  if (prompt == access::kPasswordPrompt) variable = kPasswordVariable;
  if (prompt == access::kNewPasswordPrompt || prompt == access::kRetypePasswordPrompt)
    variable = kNewPasswordVariable;
  // An environment value, when present, is used without asking, even on a terminal.
  if (variable && options_.environment) {
    if (auto value = options_.environment(variable)) return *value;
  }
  if (!options_.interactive || !options_.readLine) {
    err_ << caption << '\n' << TerminalText(prompt) << '\n' << "-> no answer (no terminal";
    if (variable) err_ << ", " << variable << " not set";
    err_ << ")\n" << std::flush;
    // With no terminal the answer is an empty string.
    return std::string();
  }
  Prompt() << caption << '\n' << TerminalText(prompt) << ": " << std::flush;
  auto line = options_.readLine(!secret);
  if (!line) return std::string();
  // A typo in a new PIN would lock the user out behind an unknown PIN.
  if (prompt == device::kNewPinPrompt && !line->empty()) {
    Prompt() << kRetypePinPrompt << ": " << std::flush;
    const auto again = options_.readLine(!secret);
    if (!again || *again != *line) {
      const char* mismatch = "The two entries of the new PIN differ: nothing is written.";
      err_ << caption << '\n' << mismatch << '\n' << std::flush;
      if (options_.prompt) Prompt() << mismatch << '\n' << std::flush;
      return std::string();
    }
  }
  return *line;
}

bool TerminalDialogs::FileDialog(const FileDialogRequest& request, std::string& path) {
  const auto lock = Output();
  if (!options_.interactive || !options_.readLine) return false;
  Prompt() << request.title << '\n' << "File [" << path << "]: " << std::flush;
  auto line = options_.readLine(true);
  if (!line) return false;
  // An empty line keeps the path shown in brackets, and the result is false when no path remains.
  if (!line->empty()) path = *line;
  return !path.empty();
}

// The status bar has no place on a terminal.
void TerminalDialogs::SetStatusText(const std::string& /*text*/) {}

void TerminalDialogs::SetProgressText(const std::string& text) {
  const auto lock = Output();
  if (!text.empty()) err_ << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::SetProgressValue(int /*percent*/) {}

void TerminalDialogs::ShowLiveLine(const std::string& text) {
  // Takes the mutex directly instead of through Output(), so the previous live line is overwritten
  // rather than ended.
  std::lock_guard lock(mutex_);
  // Clear to the end of the line: the new text may be shorter.
  // Fitted to the width, so it never wraps into lines that \r cannot reach.
  err_ << '\r' << FitToColumns(text, platform::StderrColumns()) << "\x1b[K" << std::flush;
  liveLine_ = true;
}

// Takes Output() only for its side effect: a pending live line is ended, and the lock is released
// at once.
void TerminalDialogs::EndLiveLine() { const auto lock = Output(); }

std::unique_lock<std::mutex> TerminalDialogs::Output() {
  std::unique_lock lock(mutex_);
  if (liveLine_) {
    err_ << '\n' << std::flush;
    liveLine_ = false;
  }
  return lock;
}

}  // namespace quort61::cli
