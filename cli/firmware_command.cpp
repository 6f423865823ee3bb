/*
 * Runs the firmware update procedure on a terminal by wrapping the given dialogs in
 * UpdateTerminal. The wrapper passes most boxes on unchanged, but it draws progress as a bar on
 * stderr, takes the code from the environment, answers the restore-defaults question itself and
 * reads single keys during the progress. RunFirmwareUpdateCommand builds the wrapper, builds the
 * update on it, hands the update's key target to the wrapper and then runs it. ShowProgress starts
 * the key reader; HideProgress and the restore-defaults question stop it, so keys are read only
 * while progress is shown.
 */
#include "firmware_command.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli_app.h"
#include "firmware/firmware_update.h"
#include "platform/terminal.h"
#include "terminal_dialogs.h"

namespace quort61::cli {

namespace {

// Hands a and t, read from the terminal without Enter while the update
// runs, to the procedure.
class TerminalKeys {
 public:
  // Must be called before Start, since without a target Start reads nothing.
  void DeliverTo(firmware::UpdateKeys& keys) { keys_ = &keys; }
  void Start() {
    if (keys_) reader_.Start([this](const char* keys, size_t size) { PressKeys(keys, size); });
  }
  void Stop() { reader_.Stop(); }

 private:
  // Hands on plain key presses. Arrow and function keys come as escape
  // sequences in one read ("ESC [ A" is the up arrow): their letters are not
  // key presses.
  void PressKeys(const char* keys, size_t size) {
    // The state starts as Text on every read. Example: the bytes ESC [ A go from Text to Escape,
    // then to Sequence, and 'A' (0x41) ends the sequence without a press. ESC followed by x
    // returns to Text and drops the x as well.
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

  // Stays null until DeliverTo is called; PressKeys runs only after Start has checked it.
  firmware::UpdateKeys* keys_ = nullptr;
  platform::KeyReader reader_;
};

// The terminal's dialogs, plus the progress bar, the keys, the code from
// the environment and the flag's answer to the defaults question.
class UpdateTerminal : public UserDialogs {
 public:
  using UserDialogs::ShowError;
  // Whether stderr is a terminal is decided once here, and it chooses between the redrawn bar and
  // one line per progress text.
  UpdateTerminal(UserDialogs& terminal, RestoreDefaults restore)
      : terminal_(terminal), restore_(restore), barOnTerminal_(platform::StderrIsTerminal()) {}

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
  // Only the restore-defaults question is answered here; every other question goes to the
  // terminal. Returns true for No, as TerminalDialogs::AskYesNo does.
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    if (text != firmware::kRestoreDefaultsQuestion) return terminal_.AskYesNo(caption, text);
    // Key reading stops and the bar line ends before the question, so typed answers reach the line
    // reader and the question starts on its own line.
    keys_.Stop();
    EndBarLine();
    const std::string question = caption + '\n' + TerminalText(text) + '\n';
    if (restore_ != RestoreDefaults::Ask) {
      std::cerr << question;
      const bool yes = restore_ == RestoreDefaults::Yes;
      std::cerr << "-> " << (yes ? "Yes (--restore-defaults)" : "No (--keep-parameters)") << '\n';
      // A flag answers without asking: --keep-parameters returns true (No) and --restore-defaults
      // returns false.
      return !yes;
    }
    // Erasing every parameter is never a default answer, not even with --yes.
    std::ofstream terminal;
    // The question goes to the terminal device itself rather than to stderr, and only when stdin
    // is a terminal to read the answer from; otherwise the answer is No.
    if (platform::StdinIsTerminal()) terminal.open(platform::TerminalOutputName());
    if (!terminal.is_open()) {
      std::cerr << question << "-> No (no terminal to ask; --restore-defaults answers Yes)\n";
      return true;
    }
    terminal << question;
    for (;;) {
      terminal << "[Yes/No] " << std::flush;
      const auto line = ReadTerminalLine(true);
      // End of input answers No, and an unrecognised line asks again.
      if (!line) return true;
      if (const auto yes = QuestionAnswer(*line)) return !*yes;
    }
  }
  std::string InputBox(const std::string& prompt, const std::string& caption,
                       const std::string& defaultText, bool secret) override {
    // The auth code prompt takes QUORT61_AUTH_CODE whenever it is set; otherwise the terminal
    // asks.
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
    // Repeated texts are dropped, so without a bar each distinct text prints exactly one line.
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
    // Without a terminal the percent is kept for later bars but not printed.
    if (barOnTerminal_) DrawBar();
  }
  void ShowProgress(const std::string& caption) override {
    std::cerr << caption << '\n' << std::flush;
    // Keys are read only while the progress is shown.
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
    // A narrow terminal gets a shorter bar, and the text what is left.
    const int columns = platform::StderrColumns();
    // Example: 80 columns give 80/3 = 26 characters of bar, and 20 columns give 6, raised to 10.
    // An unknown width gives 30. At 50 percent of 26, 13 characters are filled.
    const int width = columns > 0 ? std::clamp(columns / 3, 10, 30) : 30;
    const int filled = std::clamp(percent_, 0, 100) * width / 100;
    // The number is right-aligned in three places, so 5 becomes "  5" and 100 uses all three.
    const std::string number = std::to_string(std::clamp(percent_, 0, 100));
    const std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                             std::string(static_cast<size_t>(width - filled), '.') + "] " +
                             std::string(3 - number.size(), ' ') + number + "% " + TerminalText(text_);
    // The carriage return plus clear-to-end redraws the same line, and fitting it to the width
    // keeps it from wrapping.
    std::cerr << "\r\033[K" << FitToColumns(line, columns) << std::flush;
    barDrawn_ = true;
  }
  // Called before other output so that output starts on a fresh line after the bar.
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
  // Any result other than kUpdateOk gives kExitFailed.
  return update.RunFirmwareUpdate() == firmware::kUpdateOk ? kExitOk : kExitFailed;
}

}  // namespace quort61::cli
