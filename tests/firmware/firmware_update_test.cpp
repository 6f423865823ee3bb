// The update procedure over an in-memory pair of boot loaders and a fake
// clock: authorization, synchronisation, attempts, test repetition, the
// defaults question, waits, texts and outcome messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "common/text.h"
#include "config/config_file.h"
#include "config/settings_file.h"
#include "fake_boot_line.h"
#include "firmware/firmware_update.h"
#include "firmware_test_support.h"
#include "link/link.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::firmware::test {
namespace {

using quort61::test::CallKind;
using quort61::test::CurrentDir;
using quort61::test::ReadFileBytes;
using quort61::test::ScriptedDialogs;
using quort61::test::TempDir;
using quort61::test::WriteFileBytes;

// The code-file tests write this. With no FIRMWARE_AUTH_CODE key in the settings, it is the code
// that gets accepted.
constexpr const char* kCode = "52907384";
// The exact progress text of the sync wait. onText hooks compare against it so they can act at
// that moment, as a person would.
const std::string kSyncText = "Please restart QUORT61 turning OFF/ON power supply within 60\"...";

// Runs FirmwareUpdate against a BootDevice through FactoryFor. The FakeClock is shared by Link and
// the update, so waits cost no real time and every sleep is recorded for comparison.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records the code passed to the end-tool hook. It stays -1 when the hook is never called.
    state.endToolHook = [this](int code) { endCode = code; };
    config::StartSettings(state, dialogs);
    config::ApplySettingsFromFile(state, dialogs);
    dialogs.calls.clear();
    // Two distinct images, seeds 11 and 22, written as FU1 and FU2. FlashHoldsImages compares the
    // flash against these copies.
    images = {TestImage(11), TestImage(22)};
    for (int s : {1, 2})
      WriteFileBytes(dir.File("FU" + std::to_string(s)),
                     std::string(images[s - 1].begin(), images[s - 1].end()));
    // Switched off and on three seconds into the wait.
    device.awakeFrom = Clock::TimePoint{} + 3s;
  }

  // Writes kCodeFileName in the temporary directory, which is the current directory during the
  // test.
  void CodeFile(const std::string& text) { WriteFileBytes(dir.File(kCodeFileName), text); }

  // After every run, whatever its result, the running flag must be clear again.
  int Run() {
    const int result = update.RunFirmwareUpdate();
    EXPECT_FALSE(update.IsRunning());
    return result;
  }

  // Progress texts with repeats of the one before left out.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : dialogs.Of(CallKind::ProgressText))
      if (out.empty() || out.back() != c.text) out.push_back(c.text);
    return out;
  }

  // Keeps the boxes, the progress show and hide, and the beeps, in call order.
  std::vector<CallKind> Kinds() const {
    std::vector<CallKind> out;
    for (const auto& c : dialogs.calls)
      if (c.kind != CallKind::ProgressText && c.kind != CallKind::ProgressValue)
        out.push_back(c.kind);
    return out;
  }

  // Pages 0 and 1 are left out, since BootDevice's program commands cover pages 2 to 31, which
  // start at byte 1024.
  bool FlashHoldsImages() const {
    for (int s : {0, 1})
      if (Bytes(device.flash[s].begin() + 1024, device.flash[s].end()) !=
          Bytes(images[s].begin() + 1024, images[s].end()))
        return false;
    return true;
  }

  // Members are built in declaration order. clock must come before device, link and update, which
  // keep references to it, and device before update, whose factory captures it. Reordering would
  // hand them unbuilt objects.
  TempDir dir;
  CurrentDir cwd{dir.Path()};
  FakeClock clock;
  BootDevice device{clock};
  HookedDialogs dialogs;
  ToolState state;
  link::Link link{state, dialogs, clock};
  // The factory builds a new BootLine on device for each port the update opens.
  FirmwareUpdate update{state, dialogs, link, clock, FactoryFor(device)};
  std::array<Bytes, 2> images;
  int endCode = -1;
};

// Only the first line of the code file holds the code. The lines after it are ignored.
TEST_F(UpdateTest, CodeFileUpdateRunsEveryStepWithItsWaitsAndVerifiesOnce) {
  CodeFile(std::string(kCode) + "\r\nanything\r\n");
  // false answers OK to the instructions.
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {true};  // No: keep the parameters

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(FlashHoldsImages());
  EXPECT_TRUE(device.started);
  // Keeping the parameters means no erase-parameters command (0x6B) reaches either processor.
  EXPECT_EQ(device.parametersErased, (std::array<bool, 2>{false, false}));
  // 0x42 reads page 2 of processor 1, and 0xC2, with the 0x80 bit, reads page 2 of processor 2.
  // One of each means one verify pass.
  EXPECT_EQ(device.Count(0x42), 1u);  // one verify pass per processor
  EXPECT_EQ(device.Count(0xC2), 1u);
  // The last line setup is 19200 baud, no parity and one stop bit.
  EXPECT_EQ(device.configured.back(), "19200 N1");

  const auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].kind, CallKind::OkCancel);
  EXPECT_EQ(boxes[0].caption, "Firmware update");
  // The instruction text breaks its lines with bare \r.
  EXPECT_EQ(boxes[0].text,
            "The following procedure updates the firmware of processor 1 and 2 inside the QUORT61 "
            "barrier with the latest available release.\r\r- Power OFF the QUORT61 barrier\r- Click "
            "the following OK confirmation\r- Power ON the QUORT61 barrier within 60\"\r- Wait until "
            "the programming completes\r\rDo not disconnect QUORT61 power during the updating. In "
            "case of any error, repeat the procedure from the beginning.");
  EXPECT_EQ(boxes[1].text, "Do you also want to restore all operating parameters to their defaults?");
  EXPECT_EQ(boxes[2].kind, CallKind::Message);
  EXPECT_EQ(boxes[2].text, "Operation performed successfully.");
  // No progress box appears before the instructions are confirmed. The beep follows the hidden bar
  // and comes before the final message.
  EXPECT_EQ(Kinds(), (std::vector<CallKind>{CallKind::OkCancel, CallKind::ProgressShow,
                                            CallKind::YesNo, CallKind::ProgressHide,
                                            CallKind::Beep, CallKind::Message}));

  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         kSyncText, "Found BOOT of microprocessor 1 release 1.3",
                         "Found BOOT of microprocessor 2 release 1.3",
                         "Programming microprocessor 1 of QUORT61...",
                         "Programming microprocessor 2 of QUORT61...",
                         "Verify microprocessor 1 of QUORT61...",
                         "Verify microprocessor 2 of QUORT61...", "Starting the new firmware..."}));

  // Sync polls every 50 ms + 50 ms until the device wakes at 3 s; settle;
  // 2 s after each release; 50 ms after each of 4 x 30 pages; 2 s after start.
  std::vector<long> expected(30, 50);
  for (long ms : {100, 100, 100, 100, 100, 1000, 2000, 2000}) expected.push_back(ms);
  expected.insert(expected.end(), 120, 50);
  expected.push_back(2000);
  EXPECT_EQ(clock.SleepsMs(), expected);

  // The bar of the sync wait follows the elapsed seconds out of 60.
  const auto values = dialogs.Of(CallKind::ProgressValue);
  ASSERT_GE(values.size(), 30u);
  EXPECT_EQ(values[0].value, 0);
  // 2.9 s out of 60 is 4.83 %, which the bar shows as 5.
  EXPECT_EQ(values[29].value, 5);  // 2.9 s
}

// There is no code file, so the code comes from one secret input box.
TEST_F(UpdateTest, TypedCodeVerifiesTwiceAndYesRestoresTheParameters) {
  dialogs.inputAnswers = {kCode};
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {false};  // Yes

  EXPECT_EQ(Run(), 0);
  const auto input = dialogs.Of(CallKind::Input);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].text, "Please enter the manufacturer authorization code");
  EXPECT_EQ(input[0].caption, "Firmware update");
  EXPECT_TRUE(input[0].secret);
  // 0x42, and 0xDF for page 31 of processor 2, are each sent twice, which means two verify passes.
  EXPECT_EQ(device.Count(0x42), 2u);
  EXPECT_EQ(device.Count(0xDF), 2u);
  EXPECT_EQ(device.parametersErased, (std::array<bool, 2>{true, true}));
  const std::vector<uint8_t> tail(device.commands.end() - 7, device.commands.end());
  // For each processor in turn, 0x41 enables, 0x6B erases the parameters and 0x40 disables.
  // Processor 2's commands carry the 0x80 bit. One more command closes the run.
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x41, 0x6B, 0x40, 0xC1, 0xEB, 0xC0, 0xA0}));
  EXPECT_EQ(dialogs.Boxes().back().text, "Operation performed successfully.");
}

// Each case starts without a code file unless it provides one. It must stop with kNotStarted
// before any port is configured or any progress is shown.
TEST_F(UpdateTest, AuthorizationAndInstructionsEndTheRunBeforeAnyPort) {
  struct Case {
    const char* name;
    std::string codeFile;  // "" = none
    std::deque<std::string> typed;
    std::deque<bool> instructionsCancel;
    std::vector<CallKind> boxes;
  };
  const std::vector<CallKind> badCode{CallKind::Input, CallKind::Error};
  // A code file whose first line is empty or wrong falls back to the prompt. A typed code missing
  // its last character is refused. In the last two cases, cancelling the instructions ends the
  // run.
  const Case cases[] = {
      {"code on the second line", "\r\n52907384\r\n", {"1234"}, {}, badCode},
      {"cancelled prompt", "", {""}, {}, badCode},
      {"wrong code typed", "", {"5290738"}, {}, badCode},
      {"wrong code file, right code typed", "52907385", {kCode}, {true},
       {CallKind::Input, CallKind::OkCancel}},
      {"instructions cancelled", kCode, {}, {true}, {CallKind::OkCancel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.File(kCodeFileName));
    if (!c.codeFile.empty()) CodeFile(c.codeFile);
    dialogs.calls.clear();
    dialogs.inputAnswers = c.typed;
    dialogs.okCancelAnswers = c.instructionsCancel;
    EXPECT_EQ(Run(), kNotStarted);
    std::vector<CallKind> kinds;
    for (const auto& b : dialogs.Boxes()) kinds.push_back(b.kind);
    EXPECT_EQ(kinds, c.boxes);
    if (c.boxes.back() == CallKind::Error) {
      EXPECT_EQ(dialogs.Boxes().back().text, "Bad manufacturer authorization code");
    }
    EXPECT_TRUE(device.configured.empty());
    EXPECT_TRUE(dialogs.Of(CallKind::ProgressShow).empty());
  }
}

// Each image is checked before the instructions, so nothing reaches the
// line: a short page would be completed by the bytes that follow it.
TEST_F(UpdateTest, AnImageThatIsMissingShortOrNoFileEndsTheRunBeforeTheInstructions) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    int code;
    std::string text;
    std::string detail;  // what the detail ends with
  };
  const std::string fu1 = dir.File("FU1"), fu2 = dir.File("FU2");
  const auto shorten = [](const std::string& path, size_t size) {
    WriteFileBytes(path, ReadFileBytes(path).substr(0, size));
  };
  const Case cases[] = {
      {"FU1 300 bytes short", [&] { shorten(fu1, 16384 - 300); }, 101,
       "Update file 1 (FU1) is too short: it holds 16084 bytes, 16384 are needed.", "FU1"},
      {"FU1 empty", [&] { shorten(fu1, 0); }, 101,
       "Update file 1 (FU1) is too short: it holds 0 bytes, 16384 are needed.", "FU1"},
      {"FU2 one byte short", [&] { shorten(fu2, 16383); }, 201,
       "Update file 2 (FU2) is too short: it holds 16383 bytes, 16384 are needed.", "FU2"},
      {"FU2 missing", [&] { std::filesystem::remove(fu2); }, 201, "Update file 2 not found.", ""},
      {"FU1 a folder",
       [&] {
         // Puts a directory at the image's path.
         std::filesystem::remove(fu1);
         std::filesystem::create_directory(fu1);
       },
       101, "Update file 1 (FU1) is not a regular file.", "FU1"},
      // Opening a FIFO would wait for a writer that never comes.
      {"FU2 a FIFO",
       [&] {
         std::filesystem::remove(fu2);
         // A FIFO at FU2's path, which must be refused by its type.
         ASSERT_EQ(::mkfifo(fu2.c_str(), 0600), 0);
       },
       201, "Update file 2 (FU2) is not a regular file.", "FU2"},
  };
  CodeFile(kCode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because an earlier case may have left a directory where FU1 goes.
    for (const std::string& path : {fu1, fu2}) std::filesystem::remove_all(path);
    for (int s : {1, 2})
      WriteFileBytes(dir.File("FU" + std::to_string(s)),
                     std::string(images[s - 1].begin(), images[s - 1].end()));
    c.spoil();
    dialogs.calls.clear();
    // A copy of both flashes, compared after the run.
    const auto flashBefore = device.flash;

    EXPECT_EQ(Run(), c.code);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    const auto error = dialogs.Boxes()[0];
    EXPECT_EQ(error.kind, CallKind::Error);
    EXPECT_EQ(error.caption, "Firmware update");
    EXPECT_EQ(error.text, c.text);
    // The detail must end with the file's name. The empty suffix of the missing-file case matches
    // any detail.
    EXPECT_TRUE(error.detail.size() >= c.detail.size() &&
                error.detail.compare(error.detail.size() - c.detail.size(), c.detail.size(),
                                     c.detail) == 0)
        << error.detail;
    // No port, no byte on the line, both flashes as they were.
    EXPECT_TRUE(device.configured.empty());
    // written keeps even the writes the device ignores while it is off, so empty means nothing was
    // sent at all.
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(device.flash, flashBefore);
  }
}

// An image that goes short after the check is still never sent.
TEST_F(UpdateTest, AnImageCutShortDuringTheRunIsNotSent) {
  CodeFile(kCode);
  dialogs.okCancelAnswers = {false};
  // FU2 is cut to 1500 bytes as soon as programming of processor 1 begins, after the check before
  // the instructions has passed.
  dialogs.onText = [&](const std::string& text) {
    if (text == "Programming microprocessor 1 of QUORT61...")
      WriteFileBytes(dir.File("FU2"), std::string(1500, 'x'));
  };
  EXPECT_EQ(Run(), 201);
  EXPECT_EQ(dialogs.Boxes().back().text,
            "Update file 2 (FU2) is too short: it holds 1500 bytes, 16384 are needed.");
  // 0x82 erases page 2 of processor 2 and 0xA2 programs it. Neither may be sent.
  for (uint8_t command : {0x82, 0xA2}) EXPECT_EQ(device.Count(command), 0u);
  // Processor 2's flash keeps the all-0xFF content of a new BootDevice.
  EXPECT_EQ(device.flash[1], Bytes(16384, 0xFF));
}

// The first line may end at CR, at byte 0x1A, at LF, at CR LF or at the end of the file. Each
// variant is accepted without a prompt, and then the instructions are cancelled.
TEST_F(UpdateTest, TheCodeFilesFirstLineEndsAtCrLfOrCode26) {
  for (const std::string& file :
       {std::string(kCode) + "\rX", std::string(kCode) + "\x1A", std::string(kCode) + "\nX",
        std::string(kCode) + "\r\n", std::string(kCode)}) {
    SCOPED_TRACE(file);
    CodeFile(file);
    dialogs.calls.clear();
    dialogs.okCancelAnswers = {true};
    EXPECT_EQ(Run(), kNotStarted);
    EXPECT_TRUE(dialogs.Of(CallKind::Input).empty());
    EXPECT_EQ(dialogs.Of(CallKind::OkCancel).size(), 1u);
  }
  // A code file that is no file is refused, not opened (a FIFO would block).
  std::filesystem::remove(dir.File(kCodeFileName));
  // A FIFO at the code file's path.
  ASSERT_EQ(::mkfifo(dir.File(kCodeFileName).c_str(), 0600), 0);
  dialogs.calls.clear();
  EXPECT_EQ(Run(), kNotStarted);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].kind, CallKind::Error);
  EXPECT_EQ(dialogs.Boxes()[0].text,
            "The authorization code file CW_SOM_Cveu.fqm is not a regular file.");
  EXPECT_TRUE(device.configured.empty());
}

TEST_F(UpdateTest, TheCodeComesFromTheSettingsAndOlderSettingsFilesStayAsTheyAre) {
  CodeFile(kCode);
  // A settings file without the key: the default code, and the file untouched.
  const std::string before = ReadFileBytes(state.settingsPath);
  dialogs.okCancelAnswers = {true};
  EXPECT_EQ(Run(), kNotStarted);
  EXPECT_EQ(ReadFileBytes(state.settingsPath), before);
  EXPECT_TRUE(dialogs.Of(CallKind::Input).empty());
  // -1 means the run did not end the tool.
  EXPECT_EQ(endCode, -1);

  // A site's own code replaces the default.
  WriteFileBytes(state.settingsPath, before + "FIRMWARE_AUTH_CODE=11112222\r\n");
  dialogs.calls.clear();
  dialogs.inputAnswers = {"11112222"};
  dialogs.okCancelAnswers = {true};
  EXPECT_EQ(Run(), kNotStarted);
  EXPECT_EQ(dialogs.Of(CallKind::Input).size(), 1u);
  EXPECT_EQ(dialogs.Of(CallKind::OkCancel).size(), 1u);

  // An empty code in the settings lets nothing through, not even an empty answer.
  WriteFileBytes(state.settingsPath, before + "FIRMWARE_AUTH_CODE=\r\n");
  dialogs.calls.clear();
  // The code file, the answer and the configured code are all empty, and the run must still be
  // refused.
  CodeFile("");
  dialogs.inputAnswers = {""};
  EXPECT_EQ(Run(), kNotStarted);
  EXPECT_EQ(dialogs.Boxes().back().text, "Bad manufacturer authorization code");
}

TEST_F(UpdateTest, NoEchoWithinTheWindowGivesCode2AfterTheBarRanToTheEnd) {
  CodeFile(kCode);
  // TimePoint::max keeps the device asleep, so no echo ever comes.
  device.awakeFrom = Clock::TimePoint::max();
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(dialogs.Boxes().back().kind, CallKind::Error);
  EXPECT_EQ(dialogs.Boxes().back().text,
            "Synchronization with the QUORT61 barrier fails as it does not respond.");
  const auto values = dialogs.Of(CallKind::ProgressValue);
  EXPECT_EQ(values.front().value, 0);
  EXPECT_EQ(values.back().value, 100);
  // The wait lasts 60 s of fake time, but not a whole second more.
  EXPECT_GE(clock.Now() - Clock::TimePoint{}, 60s);
  EXPECT_LT(clock.Now() - Clock::TimePoint{}, 61s);
  EXPECT_EQ(Kinds().back(), CallKind::Error);
  // The bar is hidden before the last two calls, and the last call is the error.
  EXPECT_EQ(Kinds()[Kinds().size() - 3], CallKind::ProgressHide);
}

TEST_F(UpdateTest, TheAKeyAbortsOnlyDuringTheSynchronisation) {
  CodeFile(kCode);
  dialogs.okCancelAnswers = {false};
  dialogs.onText = [&](const std::string& text) {
    if (text == kSyncText) update.Keys().Press('a');
  };
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(dialogs.Boxes().back().text, "The procedure was aborted prematurely pressing the A key.");
  // The abort came before the 3 s wake, so no command reached a boot loader.
  EXPECT_TRUE(device.commands.empty());

  // Once the boot loaders answered, A is ignored.
  dialogs.calls.clear();
  // The device now answers at once.
  device.awakeFrom = clock.Now();
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {true};
  dialogs.onText = [&](const std::string& text) {
    // An A key pressed while programming is ignored, and the run still ends with 0.
    if (text.rfind("Programming", 0) == 0) update.Keys().Press('A');
  };
  EXPECT_EQ(Run(), 0);
}

TEST_F(UpdateTest, TheTKeyRepeatsTheSequenceCountingUntilPressedAgain) {
  CodeFile(kCode);
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {true};
  dialogs.onText = [&](const std::string& text) {
    // 't' is pressed as the sync wait begins, and 'T' when the third count is shown.
    if (text == kSyncText) update.Keys().Press('t');
    if (text == "Test count = 3") update.Keys().Press('T');
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(update.TestCount(), 3);
  // 0x00 reads processor 1's release once per sequence.
  EXPECT_EQ(device.Count(0x00), 3u);  // three full sequences
  std::vector<std::string> counts;
  for (const auto& t : Texts())
    if (t.rfind("Test count", 0) == 0) counts.push_back(t);
  EXPECT_EQ(counts, (std::vector<std::string>{"Test count = 1", "Test count = 2", "Test count = 3"}));
}

TEST_F(UpdateTest, AProgramFailureOnTwoAttemptsIsRecoveredOnTheThird) {
  CodeFile(kCode);
  dialogs.okCancelAnswers = {false, false};
  dialogs.yesNoAnswers = {true};
  // Six replies of 0x15 replace the right ones.
  device.replace[0xA2] = {6, {0x15}};  // page 2 of processor 2: NAK on attempts 1 and 2
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(FlashHoldsImages());
  // Both processors read and processor 1 programmed on each attempt.
  EXPECT_EQ(device.Count(0x00), 3u);
  // 0x80 reads processor 2's release, and 0x3F programs page 31 of processor 1.
  EXPECT_EQ(device.Count(0x80), 3u);
  EXPECT_EQ(device.Count(0x3F), 3u);
  // Six 0xA2 commands get 0x15 back, and the seventh, on attempt 3, is accepted.
  EXPECT_EQ(device.Count(0xA2), 7u);
  EXPECT_EQ(dialogs.Boxes().back().text, "Operation performed successfully.");

  // Failing on all three attempts reports the last code.
  dialogs.calls.clear();
  // A started device ignores everything, so it is reset and woken at once.
  device.started = false;
  device.awakeFrom = clock.Now();
  // Nine replacements cover three tries on each of three attempts.
  device.replace[0xA2] = {9, {0x15}};
  // Clears the sleeps so that only this run is counted.
  clock.sleeps.clear();
  EXPECT_EQ(Run(), 205);
  EXPECT_EQ(dialogs.Boxes().back().text, "Program micro 2: bad value of replay after command.");
  // After the failure, the start command was never sent.
  EXPECT_FALSE(device.started);
  auto sleeps = clock.SleepsMs();
  // Settle, two between the attempts, two between the tries of each attempt.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000), 1 + 2 + 3 * 2);
}

TEST_F(UpdateTest, PortTraceAndReentryRefusals) {
  CodeFile(kCode);
  device.openError = ENOENT;
  dialogs.okCancelAnswers = {false};
  // Port 3 appears in the message as COM3.
  state.serial.port = 3;
  EXPECT_EQ(Run(), 1);
  const auto error = dialogs.Boxes().back();
  EXPECT_EQ(error.text, "COM3 port not available.");
  // The detail carries the system text for ENOENT.
  EXPECT_NE(error.detail.find("No such file or directory"), std::string::npos) << error.detail;
  // Even a failed open shows and hides the bar and beeps before the error.
  EXPECT_EQ(Kinds(), (std::vector<CallKind>{CallKind::OkCancel, CallKind::ProgressShow,
                                            CallKind::ProgressHide, CallKind::Beep,
                                            CallKind::Error}));

  dialogs.calls.clear();
  // While a trace runs, a warning refuses the update before anything else.
  state.traceRunning = true;
  EXPECT_EQ(Run(), kNotStarted);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].kind, CallKind::Warning);
  EXPECT_EQ(dialogs.Boxes()[0].text, "Before executing this function, please Stop Trace");

  // While a run is on, a second one is refused without a word.
  state.traceRunning = false;
  device.openError = 0;
  device.awakeFrom = clock.Now();
  dialogs.calls.clear();
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {true};
  int nested = 0;
  bool running = false;
  // Starts a second update from inside the first one, just before it ends.
  dialogs.onText = [&](const std::string& text) {
    if (text != "Starting the new firmware...") return;
    running = update.IsRunning();
    nested = update.RunFirmwareUpdate();
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(running);
  EXPECT_EQ(nested, kNotStarted);
  // Still three boxes, so the refused nested run added none.
  EXPECT_EQ(dialogs.Boxes().size(), 3u);
}

TEST(UpdateMessages, EachResultCodeHasItsText) {
  const std::pair<int, std::string> cases[] = {
      {0, "Operation performed successfully."},
      {1, "COM5 port not available."},
      {2, "Synchronization with the QUORT61 barrier fails as it does not respond."},
      {3, "The procedure was aborted prematurely pressing the A key."},
      {100, "Read micro 1 boot release: timeout receiving replay after command."},
      {101, "Update file 1 not found."},
      {111, "Update file 1 not found."},
      {102, "Erase micro 1: timeout receiving replay after command."},
      {103, "Erase micro 1: bad value of replay after command."},
      {104, "Program micro 1: timeout receiving replay after command."},
      {105, "Program micro 1: bad value of replay after command."},
      {112, "Verify micro 1: timeout receiving replay after command."},
      {113, "Verify micro 1: a programmed value does not match the file"},
      {121, "Enable micro 1: timeout receiving replay after command."},
      {122, "Enable micro 1: bad value of replay after command."},
      {123, "Disable micro 1: timeout receiving replay after command."},
      {124, "Disable micro 1: bad value of replay after command."},
      {200, "Read micro 2 boot release: timeout receiving replay after command."},
      {201, "Update file 2 not found."},
      {211, "Update file 2 not found."},
      {205, "Program micro 2: bad value of replay after command."},
      {213, "Verify micro 2: a programmed value does not match the file"},
      {224, "Disable micro 2: bad value of replay after command."},
  };
  // The second argument is the port number, which appears as COM5. Codes 101 and 111 share a text,
  // and the hundreds digit picks the processor.
  for (const auto& [code, text] : cases) EXPECT_EQ(ResultMessage(code, 5), text) << code;
}

}  // namespace
}  // namespace quort61::firmware::test
