#include "terminal_dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <iostream>
#include <ostream>

#include "access/access_password.h"
#include "device/program_write.h"

namespace quort61::cli {

std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> ReadTerminalLine(bool echo) {
  termios saved{};
  const bool hide = !echo && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (hide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TerminalDialogs::TerminalDialogs(std::ostream& out, std::ostream& err, TerminalOptions options)
    : out_(out), err_(err), options_(std::move(options)) {}

void TerminalDialogs::ShowMessage(const std::string& caption, const std::string& text) {
  out_ << caption << '\n' << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::ShowWarning(const std::string& caption, const std::string& text) {
  err_ << caption << '\n' << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::ShowError(const std::string& caption, const std::string& text,
                                const std::string& detail) {
  err_ << caption << '\n' << TerminalText(text) << '\n';
  if (!detail.empty()) err_ << "(" << TerminalText(detail) << ")\n";
  err_ << std::flush;
}

bool TerminalDialogs::Ask(const std::string& caption, const std::string& text, const char* yes,
                          const char* no) {
  err_ << caption << '\n' << TerminalText(text) << '\n';
  if (options_.assumeYes) {
    err_ << "-> " << yes << " (--yes)\n" << std::flush;
    return true;
  }
  if (!options_.interactive || !options_.readLine) {
    err_ << "-> " << no << " (no terminal to ask; --yes answers " << yes << ")\n" << std::flush;
    return false;
  }
  for (;;) {
    err_ << "[" << yes << "/" << no << "] " << std::flush;
    const auto line = options_.readLine(true);
    if (!line) return false;
    const char first = line->empty() ? '\0' : static_cast<char>(std::tolower(
                                                   static_cast<unsigned char>((*line)[0])));
    if (first == std::tolower(static_cast<unsigned char>(yes[0])) || first == 'y') return true;
    if (first == std::tolower(static_cast<unsigned char>(no[0]))) return false;
  }
}

bool TerminalDialogs::AskOkCancel(const std::string& caption, const std::string& text) {
  return !Ask(caption, text, "OK", "Cancel");
}

bool TerminalDialogs::AskYesNo(const std::string& caption, const std::string& text) {
  return !Ask(caption, text, "Yes", "No");
}

std::string TerminalDialogs::InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& /*defaultText*/, bool secret) {
  // Scripts answer the PIN prompts from the environment, never the command
  // line (which other users can see).
  const char* variable = nullptr;
  if (prompt == device::kPinRequestPrompt) variable = kPinVariable;
  if (prompt == device::kNewPinPrompt) variable = kNewPinVariable;
  if (prompt == access::kPasswordPrompt) variable = kPasswordVariable;
  if (prompt == access::kNewPasswordPrompt) variable = kNewPasswordVariable;
  if (variable && options_.environment) {
    if (auto value = options_.environment(variable)) return *value;
  }
  if (!options_.interactive || !options_.readLine) {
    err_ << caption << '\n' << TerminalText(prompt) << '\n' << "-> no answer (no terminal";
    if (variable) err_ << ", " << variable << " not set";
    err_ << ")\n" << std::flush;
    return std::string();
  }
  err_ << caption << '\n' << TerminalText(prompt) << ": " << std::flush;
  auto line = options_.readLine(!secret);
  return line ? *line : std::string();
}

bool TerminalDialogs::FileDialog(const FileDialogRequest& request, std::string& path) {
  if (!options_.interactive || !options_.readLine) return false;
  err_ << request.title << '\n' << "File [" << path << "]: " << std::flush;
  auto line = options_.readLine(true);
  if (!line) return false;
  if (!line->empty()) path = *line;
  return !path.empty();
}

// The status bar has no place on a terminal.
void TerminalDialogs::SetStatusText(const std::string& /*text*/) {}

void TerminalDialogs::SetProgressText(const std::string& text) {
  if (!text.empty()) err_ << TerminalText(text) << '\n' << std::flush;
}

void TerminalDialogs::SetProgressValue(int /*percent*/) {}

}  // namespace quort61::cli
