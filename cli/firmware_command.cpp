#include "firmware_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli_app.h"
#include "firmware/firmware_update.h"
#include "terminal_dialogs.h"

namespace quort61::cli {

namespace {

// The terminal as it was before the keys were read without Enter. Kept
// where a signal handler and an exit handler can reach it.
termios gSavedTerminal{};
volatile sig_atomic_t gTerminalChanged = 0;

void RestoreTerminal() {
  if (gTerminalChanged) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    gTerminalChanged = 0;
  }
}

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndDie(int signal) {
  RestoreTerminal();
  static const char kNewline = '\n';
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, &kNewline, 1);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Reads single key presses from the terminal on a thread of its own while
// the update runs, and hands a and t to the procedure.
class TerminalKeys {
 public:
  ~TerminalKeys() { Stop(); }

  void DeliverTo(firmware::UpdateKeys& keys) { keys_ = &keys; }

  void Start() {
    if (running_ || !keys_ || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
      return;
    if (::pipe2(stop_.data(), O_CLOEXEC) != 0) return;
    static const bool atExit = std::atexit(RestoreTerminal) == 0;
    (void)atExit;
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = RestoreAndDie;
      sigemptyset(&action.sa_mask);
      ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    termios raw = gSavedTerminal;
    // No line editing and no echo; Ctrl+C still raises SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gTerminalChanged = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    running_ = true;
    reader_ = std::thread([this] { Read(); });
  }

  void Stop() {
    if (!running_) return;
    const char stop = 0;
    [[maybe_unused]] ssize_t ignored = ::write(stop_[1], &stop, 1);
    reader_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
    ::tcflush(STDIN_FILENO, TCIFLUSH);  // keys pressed late are not answers to what follows
    RestoreTerminal();
    for (size_t i = 0; i < kEndingSignals.size(); ++i)
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    running_ = false;
  }

 private:
  void Read() {
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        char keys[64];
        const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
        if (n == 0) return;  // end of input
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          return;
        }
        PressKeys(keys, static_cast<size_t>(n));
      } else if (fds[0].revents != 0) {
        return;  // the terminal went away
      }
    }
  }

  // Hands on plain key presses. Arrow and function keys come as escape
  // sequences in one read ("ESC [ A" is the up arrow): their letters are not
  // key presses.
  void PressKeys(const char* keys, size_t size) {
    enum class In { Text, Escape, Sequence } in = In::Text;
    for (size_t i = 0; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(keys[i]);
      switch (in) {
        case In::Text:
          if (c == 0x1B)
            in = In::Escape;
          else
            keys_->Press(static_cast<char>(c));
          break;
        case In::Escape:  // ESC [ and ESC O start a sequence; ESC + key is Alt+key
          in = c == '[' || c == 'O' ? In::Sequence : In::Text;
          break;
        case In::Sequence:  // parameters until the final byte 0x40..0x7E
          if (c >= 0x40 && c <= 0x7E) in = In::Text;
          break;
      }
    }
  }

  firmware::UpdateKeys* keys_ = nullptr;
  bool running_ = false;
  std::array<int, 2> stop_{-1, -1};
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  std::thread reader_;
};

// The terminal's dialogs, plus the progress bar, the keys, the code from
// the environment and the flag's answer to the defaults question.
class UpdateTerminal : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  UpdateTerminal(UserDialogs& terminal, RestoreDefaults restore)
      : terminal_(terminal), restore_(restore), barOnTerminal_(::isatty(STDERR_FILENO)) {}

  void DeliverKeysTo(firmware::UpdateKeys& keys) { keys_.DeliverTo(keys); }

  void ShowMessage(const std::string& caption, const std::string& text) override {
    terminal_.ShowMessage(caption, text);
  }
  void ShowWarning(const std::string& caption, const std::string& text) override {
    terminal_.ShowWarning(caption, text);
  }
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override {
    terminal_.ShowError(caption, text, detail);
  }
  bool AskOkCancel(const std::string& caption, const std::string& text) override {
    return terminal_.AskOkCancel(caption, text);
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    if (text != firmware::kRestoreDefaultsQuestion) return terminal_.AskYesNo(caption, text);
    keys_.Stop();
    EndBarLine();
    const std::string question = caption + '\n' + TerminalText(text) + '\n';
    if (restore_ != RestoreDefaults::Ask) {
      std::cerr << question;
      const bool yes = restore_ == RestoreDefaults::Yes;
      std::cerr << "-> " << (yes ? "Yes (--restore-defaults)" : "No (--keep-parameters)") << '\n';
      return !yes;
    }
    // Erasing every parameter is never a default answer, not even with --yes.
    std::ofstream terminal;
    if (::isatty(STDIN_FILENO)) terminal.open("/dev/tty");
    if (!terminal.is_open()) {
      std::cerr << question << "-> No (no terminal to ask; --restore-defaults answers Yes)\n";
      return true;
    }
    terminal << question;
    for (;;) {
      terminal << "[Yes/No] " << std::flush;
      const auto line = ReadTerminalLine(true);
      if (!line) return true;
      if (const auto yes = QuestionAnswer(*line)) return !*yes;
    }
  }
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& defaultText, bool secret) override {
    if (prompt == firmware::kAuthPrompt) {
      if (const char* code = std::getenv(kAuthCodeVariable)) return code;
    }
    return terminal_.InputBox(prompt, caption, defaultText, secret);
  }
  bool FileDialog(const FileDialogRequest& request, std::string& path) override {
    return terminal_.FileDialog(request, path);
  }
  void SetStatusText(const std::string& text) override { terminal_.SetStatusText(text); }

  void SetProgressText(const std::string& text) override {
    if (text == text_) return;
    text_ = text;
    if (barOnTerminal_) {
      DrawBar();
    } else {
      std::cerr << TerminalText(text) << '\n' << std::flush;
    }
  }
  void SetProgressValue(int percent) override {
    if (percent == percent_) return;
    percent_ = percent;
    if (barOnTerminal_) DrawBar();
  }
  void ShowProgress(const std::string& caption) override {
    std::cerr << caption << '\n' << std::flush;
    keys_.Start();
  }
  void HideProgress() override {
    keys_.Stop();
    EndBarLine();
  }
  void Beep() override {
    if (barOnTerminal_) std::cerr << '\a' << std::flush;
  }

 private:
  void DrawBar() {
    constexpr int kWidth = 30;
    const int filled = std::clamp(percent_, 0, 100) * kWidth / 100;
    std::cerr << "\r\033[K[" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(kWidth - filled), '.') << "] ";
    const std::string number = std::to_string(std::clamp(percent_, 0, 100));
    std::cerr << std::string(3 - number.size(), ' ') << number << "% " << TerminalText(text_)
              << std::flush;
    barDrawn_ = true;
  }
  void EndBarLine() {
    if (barDrawn_) std::cerr << '\n' << std::flush;
    barDrawn_ = false;
  }

  UserDialogs& terminal_;
  TerminalKeys keys_;
  RestoreDefaults restore_;
  bool barOnTerminal_;
  bool barDrawn_ = false;
  std::string text_;
  int percent_ = 0;
};

}  // namespace

int RunFirmwareUpdateCommand(ToolState& state, UserDialogs& terminal, link::Link& link,
                             RestoreDefaults restore) {
  UpdateTerminal dialogs(terminal, restore);
  firmware::FirmwareUpdate update(state, dialogs, link);
  dialogs.DeliverKeysTo(update.Keys());
  return update.RunFirmwareUpdate() == firmware::kUpdateOk ? kExitOk : kExitFailed;
}

}  // namespace quort61::cli
