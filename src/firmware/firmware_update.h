#pragma once
// The firmware update of both processors: authorization, the power-cycle
// synchronisation, program and verify of processor 1 and 2 with up to three
// attempts, optional parameter reset, start of the new firmware, and one
// outcome message.
//
// A front end runs RunFirmwareUpdate on a thread of its choice (the desktop
// tool: a worker thread, so its window stays drawn); every message, the
// input box and the progress window go through UserDialogs. The A and T key
// presses are pushed in with Keys().Press from any thread, and IsRunning()
// tells the front end to refuse other commands meanwhile.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "firmware/boot_port.h"
#include "firmware/image_file.h"
#include "link/link.h"

namespace quort61::firmware {

inline constexpr const char* kUpdateCaption = "Firmware update";
inline constexpr const char* kCodeFileName = "CW_SOM_Cveu.fqm";
// Settings key of the authorization code; files without it use the default.
inline constexpr const char* kAuthCodeKey = "FIRMWARE_AUTH_CODE";
inline constexpr const char* kDefaultAuthCode = "52907384";
inline constexpr const char* kAuthPrompt = "Please enter the manufacturer authorization code";
inline constexpr const char* kBadCodeText = "Bad manufacturer authorization code";
inline constexpr const char* kRestoreDefaultsQuestion =
    "Do you also want to restore all operating parameters to their defaults?";
inline constexpr const char* kSuccessText = "Operation performed successfully.";
inline constexpr const char* kCodeFileNotRegularText =
    "The authorization code file CW_SOM_Cveu.fqm is not a regular file.";
inline constexpr const char* kStopTraceText = "Before executing this function, please Stop Trace";

// Results of RunFirmwareUpdate besides the codes of the outcome table.
inline constexpr int kUpdateOk = 0;
inline constexpr int kPortNotAvailable = 1;
inline constexpr int kNoSynchronisation = 2;
inline constexpr int kAborted = 3;
// Ended before any port was opened: refused (trace running, already
// running), wrong code or cancelled. No outcome message was shown.
inline constexpr int kNotStarted = -1;

// The instructions of the confirmation box, CR line breaks.
std::string InstructionsText();

// The outcome message of `result`; `port` is the COM port number.
std::string ResultMessage(int result, int port);

// A and T as pressed in the front end's window or terminal. Each Take
// answers whether the key was pressed since the last Take of it.
class UpdateKeys {
 public:
  // 'a'/'A' and 't'/'T'; other keys are ignored. Safe from any thread.
  void Press(char key);
  bool TakeAbort() { return abort_.exchange(false); }
  bool TakeTest() { return test_.exchange(false); }
  void Clear();

 private:
  std::atomic<bool> abort_{false};
  std::atomic<bool> test_{false};
};

class FirmwareUpdate {
 public:
  // `link` is closed before the boot port opens and not reopened.
  FirmwareUpdate(ToolState& state, UserDialogs& dialogs, link::Link& link,
                 Clock& clock = SystemClock(), link::PortFactory factory = link::PortFactory());

  // Runs the whole procedure and shows its messages. Returns the result
  // code (0 success, else a code of the outcome table) or kNotStarted.
  // Both images are checked before the instructions: a missing, short or
  // unreadable one ends the run there with selector * 100 + 1, nothing sent.
  int RunFirmwareUpdate();

  bool IsRunning() const { return running_; }
  UpdateKeys& Keys() { return keys_; }

  // Folder of FU1, FU2 and the code file; by default the current directory
  // at the start of each run.
  void SetDirectory(std::filesystem::path directory) { directory_ = std::move(directory); }
  // How long the synchronisation waits for the boot loaders (60 s).
  void SetSyncWindow(Clock::Duration window) { syncWindow_ = window; }

  BootPort& Port() { return port_; }
  // Test repetitions of the last run.
  int TestCount() const { return testCount_; }

 private:
  // True when the code file or the typed code matches; `typed` tells which.
  bool Authorize(bool& typed);
  int Synchronise();
  void Settle();
  int Sequence(bool typed);
  int Finish();
  // Enable, the page loop, Disable of one processor.
  int WorkOnProcessor(int selector, int (*loop)(const PageLoopContext&, int));

  ToolState& state_;
  UserDialogs& dialogs_;
  link::Link& link_;
  Clock& clock_;
  BootPort port_;
  UpdateKeys keys_;
  std::optional<std::filesystem::path> directory_;
  std::filesystem::path runDirectory_;
  Clock::Duration syncWindow_ = std::chrono::seconds(60);
  std::atomic<bool> running_{false};
  bool testFlag_ = false;
  int testCount_ = 0;
  std::string detail_;
  // The text of an image that was there but could not be used.
  std::string problem_;
};

}  // namespace quort61::firmware
