/*
 * Drives the whole firmware update of both processors. RunFirmwareUpdate allows one run at a time,
 * checks the authorization, checks both images, closes the link and opens the boot port.
 * Synchronise then waits for the power cycle and Settle sends sync bytes. Sequence reads each boot
 * release, then programs and verifies each processor through WorkOnProcessor and the page loops,
 * retrying the whole sequence. Finish can erase parameters and then starts the new firmware.
 * Failures come back as integer codes, selector * 100 + step for a processor step, and detail_ and
 * problem_ add text to the single closing message.
 */
#include "firmware/firmware_update.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/text.h"
#include "config/config_file.h"
#include "platform/files.h"

namespace quort61::firmware {

namespace {

using namespace std::chrono_literals;

// Full read-program-verify sequences Sequence tries before it returns the last failure code.
constexpr int kSequenceAttempts = 3;
// Sync bytes Settle sends after the first successful sync, one per kSettleRest.
constexpr int kSettleSyncs = 5;
constexpr auto kSyncRest = 50ms;
constexpr auto kSettleRest = 100ms;
constexpr auto kSettleEnd = 1000ms;
constexpr auto kAfterRelease = 2000ms;
constexpr auto kBetweenAttempts = 1000ms;
// Rest between repetitions while test mode is on.
constexpr auto kTestRest = 2000ms;
constexpr auto kAfterStart = 2000ms;
constexpr float kSettleLimit = 0.05f;

// "Erase micro 2: ..." and the like, by step code.
std::string StepMessage(int selector, int step) {
  // The step code is result % 100 and the selector is result / 100, so 212 gives " micro 2" with
  // the verify mismatch text.
  const std::string micro = " micro " + std::to_string(selector);
  const char* timeout = ": timeout receiving replay after command.";
  const char* badValue = ": bad value of replay after command.";
  switch (step) {
    case kReleaseNoReply: return "Read" + micro + " boot release" + timeout;
    case kFileNotFound:
    // Both the program loop's and the verify loop's not-found steps give the same text; 111 and
    // 211 differ only in the number.
    case kVerifyFileNotFound: return "Update file " + std::to_string(selector) + " not found.";
    case kEraseNoReply: return "Erase" + micro + timeout;
    case kEraseBadReply: return "Erase" + micro + badValue;
    case kProgramNoReply: return "Program" + micro + timeout;
    case kProgramBadReply: return "Program" + micro + badValue;
    case kVerifyNoReply: return "Verify" + micro + timeout;
    case kVerifyMismatch: return "Verify" + micro + ": a programmed value does not match the file";
    case kEnableNoReply: return "Enable" + micro + timeout;
    case kEnableBadReply: return "Enable" + micro + badValue;
    case kDisableNoReply: return "Disable" + micro + timeout;
    case kDisableBadReply: return "Disable" + micro + badValue;
    // An unknown step gives an empty string, which ResultMessage replaces with the generic text
    // carrying the full code.
    default: return {};
  }
}

// Outcome of looking for the code file: Authorize asks for the code on Absent, stops with an error
// on NotRegular, and compares the line on Read.
enum class CodeFile { Absent, NotRegular, Read };

// First line of the code file: up to CR, LF or code 26, as the tool's other
// one-line files. Absent also when the file cannot be read.
CodeFile ReadCodeFileLine(const std::filesystem::path& path, std::string& line) {
  line.clear();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A missing file is not an error: the person is then asked to type the code.
  if (status.type() == std::filesystem::file_type::not_found) return CodeFile::Absent;
  // Opening a FIFO would wait for a writer.
  if (!ec && status.type() != std::filesystem::file_type::regular) return CodeFile::NotRegular;
  // Read without blocking, should a FIFO have taken the file's place since.
  std::string bytes;
  std::string error;
  // Any read failure counts as Absent, so the code is asked for instead of stopping the run.
  if (!platform::ReadWholeFile(path.string(), bytes, error)) return CodeFile::Absent;
  // With no line end the whole content is the line; an empty file gives an empty line, which never
  // matches.
  line = bytes.substr(0, bytes.find_first_of("\r\n\x1A"));
  return CodeFile::Read;
}

}  // namespace

std::string InstructionsText() {
  return "The following procedure updates the firmware of processor 1 and 2 inside the QUORT61 "
         "barrier with the latest available release." +
         kCr2 + "- Power OFF the QUORT61 barrier" + kCr1 +
         "- Click the following OK confirmation" + kCr1 +
         "- Power ON the QUORT61 barrier within 60\"" + kCr1 +
         "- Wait until the programming completes" + kCr2 +
         "Do not disconnect QUORT61 power during the updating. In case of any error, repeat the "
         "procedure from the beginning.";
}

std::string ResultMessage(int result, int port) {
  switch (result) {
    case kUpdateOk: return kSuccessText;
    case kPortNotAvailable: return "COM" + std::to_string(port) + " port not available.";
    case kNoSynchronisation:
      return "Synchronization with the QUORT61 barrier fails as it does not respond.";
    case kAborted: return "The procedure was aborted prematurely pressing the A key.";
    default: break;
  }
  // Codes below 100, such as kNotStarted, give selector 0 and fall through to the generic text, as
  // does any selector above 2, for example 305.
  const int selector = result / 100;
  std::string text;
  if (selector == 1 || selector == 2) text = StepMessage(selector, result % 100);
  return text.empty() ? "Firmware update failed with code " + std::to_string(result) + "." : text;
}

void UpdateKeys::Press(char key) {
  // Flags are atomic, so a front-end thread can press while the run loops poll TakeAbort and
  // TakeTest.
  if (key == 'a' || key == 'A') abort_ = true;
  if (key == 't' || key == 'T') test_ = true;
}

void UpdateKeys::Clear() {
  // Called at the start of each run so that presses from before it have no effect.
  abort_ = false;
  test_ = false;
}

FirmwareUpdate::FirmwareUpdate(ToolState& state, UserDialogs& dialogs, link::Link& link,
                               Clock& clock, link::PortFactory factory)
    : state_(state),
      dialogs_(dialogs),
      link_(link),
      clock_(clock),
      port_(dialogs, clock, std::move(factory)) {}

bool FirmwareUpdate::Authorize(bool& typed) {
  std::string expected = kDefaultAuthCode;
  if (!state_.settingsPath.empty()) {
    const auto setting =
        config::ReadOptionalItem(state_, dialogs_, state_.settingsPath, kAuthCodeKey);
    // Stops without asking when the tool is shutting down while the settings were read.
    if (state_.ending) return false;
    if (setting) expected = *setting;
  }
  // An empty code would let an empty (cancelled) answer through.
  const auto matches = [&](const std::string& code) { return !expected.empty() && code == expected; };

  // typed stays false only when the code file line matches; Sequence then verifies once instead of
  // twice.
  typed = false;
  const auto codeFile = runDirectory_ / kCodeFileName;
  std::string line;
  switch (ReadCodeFileLine(codeFile, line)) {
    case CodeFile::Read:
      if (matches(line)) return true;
      break;
    case CodeFile::NotRegular:
      dialogs_.ShowError(kUpdateCaption, kCodeFileNotRegularText, codeFile.string());
      return false;
    case CodeFile::Absent: break;
  }
  typed = true;
  // The input box is reached when the file is absent or its line does not match.
  if (matches(dialogs_.InputBox(kAuthPrompt, kUpdateCaption, "", true))) return true;
  dialogs_.ShowError(kUpdateCaption, kBadCodeText);
  return false;
}

int FirmwareUpdate::RunFirmwareUpdate() {
  if (state_.traceRunning) {
    dialogs_.ShowWarning(kUpdateCaption, kStopTraceText);
    return kNotStarted;
  }
  bool idle = false;
  // Only the caller that moves running_ from false to true goes on; a second concurrent call gets
  // kNotStarted with no message.
  if (!running_.compare_exchange_strong(idle, true)) return kNotStarted;
  struct Done {
    std::atomic<bool>& running;
    // Resets running_ on every return path, including the early kNotStarted ones.
    ~Done() { running = false; }
  } done{running_};

  std::error_code ec;
  // With no SetDirectory, the current directory is taken anew on each run; both images and the
  // code file are looked for there.
  runDirectory_ = directory_ ? *directory_ : std::filesystem::current_path(ec);
  keys_.Clear();
  // Test mode comes only from a T press during Synchronise, so it is reset for each run.
  testFlag_ = false;
  testCount_ = 0;
  detail_.clear();
  problem_.clear();

  bool typed = false;
  if (!Authorize(typed)) return kNotStarted;
  // Both images whole before the person is told to switch the device off:
  // a short page would be completed by the bytes that follow it, and a
  // missing FU2 found late leaves the processors on different firmware.
  for (int selector : {1, 2}) {
    std::string problem, detail;
    if (const int code = CheckImage(runDirectory_, selector, problem, detail); code != 0) {
      dialogs_.ShowError(kUpdateCaption, problem, detail);
      return code;
    }
  }
  if (dialogs_.AskOkCancel(kUpdateCaption, InstructionsText())) return kNotStarted;

  link_.CloseLinkPort();
  dialogs_.ShowProgress(kUpdateCaption);
  const int com = state_.serial.port;
  int result = port_.OpenBootPort(
      com, com >= 1 && com <= 8 ? state_.portDevices[static_cast<size_t>(com - 1)] : "");
  if (result == 0) result = Synchronise();
  if (result == 0) {
    Settle();
    // Without test mode the loop runs Sequence once; with it, each successful sequence is counted
    // and repeated until a T press ends it or a sequence fails.
    for (;;) {
      result = Sequence(typed);
      if (result != 0 || !testFlag_) break;
      ++testCount_;
      dialogs_.SetProgressText("Test count = " + std::to_string(testCount_));
      dialogs_.PumpEvents();
      clock_.SleepFor(kTestRest);
      if (keys_.TakeTest()) testFlag_ = false;
      if (!testFlag_) break;
    }
  }
  if (result == 0) result = Finish();

  // The boot port's own failure text is used only when no image problem already set detail_.
  if (result != 0 && detail_.empty()) detail_ = port_.FailureDetail();
  port_.CloseBootPort();
  dialogs_.HideProgress();
  dialogs_.Beep();
  if (result == kUpdateOk)
    dialogs_.ShowMessage(kUpdateCaption, kSuccessText);
  else
    dialogs_.ShowError(kUpdateCaption,
                       problem_.empty() ? ResultMessage(result, state_.serial.port) : problem_,
                       detail_);
  return result;
}

int FirmwareUpdate::Synchronise() {
  const auto start = clock_.Now();
  // Elapsed time as a share of this window drives the bar: with 60 s and 15 s elapsed it shows 25,
  // capped at 100.
  const double window = std::chrono::duration<double>(syncWindow_).count();
  for (;;) {
    // A sync is tried before the window check, so a reply that comes late in the window is still
    // taken.
    if (port_.SendSync() == 0) return 0;
    const auto elapsed = clock_.Now() - start;
    if (elapsed > syncWindow_) return kNoSynchronisation;
    // The A key is only looked at between sync attempts, and only after the window check.
    if (keys_.TakeAbort()) return kAborted;
    dialogs_.SetProgressText("Please restart QUORT61 turning OFF/ON power supply within 60\"...");
    const double seconds = std::chrono::duration<double>(elapsed).count();
    dialogs_.SetProgressValue(
        static_cast<int>(std::lround(std::min(100.0, seconds * 100.0 / window))));
    dialogs_.PumpEvents();
    clock_.SleepFor(kSyncRest);
    // T during the wait switches on test mode for the sequence loop of RunFirmwareUpdate.
    if (keys_.TakeTest()) testFlag_ = true;
  }
}

void FirmwareUpdate::Settle() {
  // Both boot loaders must have seen the sync byte; their echoes do not matter.
  for (int i = 0; i < kSettleSyncs; ++i) {
    clock_.SleepFor(kSettleRest);
    Bytes rx;
    // The exchange result is ignored; any echo only needs to be read off the line.
    port_.BootExchange({kSyncByte}, 1, rx, 1, kSettleLimit);
  }
  clock_.SleepFor(kSettleEnd);
}

int FirmwareUpdate::WorkOnProcessor(int selector, int (*loop)(const PageLoopContext&, int)) {
  // A failed Enable returns at once; a failure in the page loop also skips DisableMicro.
  if (const int code = port_.EnableMicro(selector); code != 0) return code;
  // The loops get pointers to detail_ and problem_ so that an image that went missing or shrank
  // after CheckImage still reaches the closing message.
  const PageLoopContext context{port_, dialogs_, clock_, runDirectory_, &detail_, &problem_};
  if (const int code = loop(context, selector); code != 0) return code;
  return port_.DisableMicro(selector);
}

int FirmwareUpdate::Sequence(bool typed) {
  const auto once = [&]() -> int {
    for (int selector : {1, 2}) {
      if (const int code = port_.ReadBootRelease(selector); code != 0) return code;
      // Each boot release read is followed by a rest, including the one before programming starts.
      clock_.SleepFor(kAfterRelease);
    }
    // Processor 1 is programmed fully before processor 2, and verification starts only after both
    // are programmed.
    for (int selector : {1, 2})
      if (const int code = WorkOnProcessor(selector, ProgramMicro); code != 0) return code;
    // A typed code verifies twice.
    for (int pass = 0; pass < (typed ? 2 : 1); ++pass)
      for (int selector : {1, 2})
        if (const int code = WorkOnProcessor(selector, VerifyMicro); code != 0) return code;
    return 0;
  };
  int code = 0;
  for (int attempt = 1; attempt <= kSequenceAttempts; ++attempt) {
    // Texts from a failed attempt are cleared, so the closing message always describes the last
    // attempt.
    detail_.clear();
    problem_.clear();
    port_.ClearFailureDetail();
    code = once();
    if (code == 0) return 0;
    // No rest after the last attempt; its code is returned as it is.
    if (attempt < kSequenceAttempts) clock_.SleepFor(kBetweenAttempts);
  }
  return code;
}

int FirmwareUpdate::Finish() {
  if (!dialogs_.AskYesNo(kUpdateCaption, kRestoreDefaultsQuestion)) {
    // Per processor: Enable, EraseParameters, Disable, stopping at the first nonzero code.
    for (int selector : {1, 2}) {
      if (const int code = port_.EnableMicro(selector); code != 0) return code;
      if (const int code = port_.EraseParameters(selector); code != 0) return code;
      if (const int code = port_.DisableMicro(selector); code != 0) return code;
    }
  }
  dialogs_.SetProgressText("Starting the new firmware...");
  // The return value of StartFirmware is not used; after the rest the run reports kUpdateOk.
  port_.StartFirmware();
  clock_.SleepFor(kAfterStart);
  return kUpdateOk;
}

}  // namespace quort61::firmware
