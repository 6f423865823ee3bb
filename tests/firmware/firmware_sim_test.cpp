// The update procedure over a real pseudo-terminal against quort61-sim:
// power cycle, boot loaders, flash files, the new release afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "config/config_file.h"
#include "config/settings_file.h"
#include "firmware/firmware_update.h"
#include "firmware_test_support.h"
#include "link/link.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::firmware::test {
namespace {

using quort61::test::CallKind;
using quort61::test::CurrentDir;
using quort61::test::ReadFileBytes;
using quort61::test::SimProcess;
using quort61::test::TempDir;
using quort61::test::WriteFileBytes;
using namespace std::chrono_literals;

constexpr const char* kCode = "52907384";
const std::string kSyncText = "Please restart QUORT61 turning OFF/ON power supply within 60\"...";

class FirmwareSimTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> simArgs, bool powerCycle = true) {
    std::filesystem::create_directories(dir.Path() / "flash");
    simArgs.insert(simArgs.end(), {"--no-line-timing", "--flash", (dir.Path() / "flash").string(),
                                   "--off-time", "0.1"});
    sim = std::make_unique<SimProcess>(simArgs);
    ::setenv("QUORT61_COM1", sim->LinkPath().c_str(), 1);
    state.endToolHook = [](int code) { FAIL() << "tool ended with " << code; };
    config::StartSettings(state, dialogs);
    config::ApplySettingsFromFile(state, dialogs);
    link = std::make_unique<link::Link>(state, dialogs);
    update = std::make_unique<FirmwareUpdate>(state, dialogs, *link);
    WriteFileBytes(dir.File("FU1"), ReleaseImage("r.02.001", 1));
    WriteFileBytes(dir.File("FU2"), ReleaseImage("r.02.001", 2));
    dialogs.calls.clear();
    // The person switches the device off and on when told to.
    if (powerCycle)
      dialogs.onText = [this, cycled = false](const std::string& text) mutable {
        if (text == kSyncText && !cycled) sim->Signal(SIGUSR1);
        cycled = cycled || text == kSyncText;
      };
  }

  size_t TextCount(const std::string& text) const {
    const auto texts = dialogs.Of(CallKind::ProgressText);
    return static_cast<size_t>(std::count_if(texts.begin(), texts.end(),
                                             [&](const auto& c) { return c.text == text; }));
  }

  std::string FlashFile(int processor) const {
    return (dir.Path() / "flash" / ("flash" + std::to_string(processor) + ".bin")).string();
  }

  // Pages 2..31 of both flash files against bytes 1024..16383 of the images.
  void ExpectFlashHoldsImages() {
    for (int p : {1, 2}) {
      const std::string flash = ReadFileBytes(FlashFile(p));
      const std::string image = ReadFileBytes(dir.File("FU" + std::to_string(p)));
      ASSERT_EQ(flash.size(), 16384u);
      EXPECT_TRUE(flash.compare(1024, std::string::npos, image, 1024) == 0) << "processor " << p;
    }
  }

  std::string LastBoxText() const { return dialogs.Boxes().empty() ? "" : dialogs.Boxes().back().text; }

  TempDir dir;
  CurrentDir cwd{dir.Path()};
  HookedDialogs dialogs;
  ToolState state;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<link::Link> link;
  std::unique_ptr<FirmwareUpdate> update;
};

TEST_F(FirmwareSimTest, TypedCodeUpdatesBothProcessorsVerifiesTwiceAndRestoresTheParameters) {
  Start({});
  ASSERT_EQ(link->WriteRegister(link::kBothProcessors, "13", "29"), 0);
  std::string release;
  ASSERT_EQ(link->ReadDeviceIdentity(link::kBothProcessors, release), 0);
  EXPECT_EQ(release, "r.01.004");

  dialogs.inputAnswers = {kCode};
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {false};  // Yes: restore the defaults
  EXPECT_EQ(update->RunFirmwareUpdate(), 0) << LastBoxText() << " " << sim->Stderr();
  EXPECT_EQ(LastBoxText(), "Operation performed successfully.");
  EXPECT_FALSE(link->IsOpen());

  ExpectFlashHoldsImages();
  EXPECT_EQ(TextCount("Verify microprocessor 1 of QUORT61..."), 2u);
  EXPECT_EQ(TextCount("Verify microprocessor 2 of QUORT61..."), 2u);
  EXPECT_EQ(TextCount("Found BOOT of microprocessor 2 release 1.3"), 1u);
  EXPECT_EQ(sim->Holding(1, 13), 100);
  EXPECT_EQ(sim->Holding(2, 13), 100);

  ASSERT_EQ(link->ReadDeviceIdentity(link::kBothProcessors, release), 0);
  EXPECT_EQ(release, "r.02.001");
}

TEST_F(FirmwareSimTest, ProgramFailuresOnTwoAttemptsAreRecoveredOnTheThird) {
  // Page 2 of processor 2 answers NAK to its first six programs: all three
  // tries of attempts 1 and 2.
  Start({"--boot-nak", "0xA2=6"});
  WriteFileBytes(dir.File(kCodeFileName), std::string(kCode) + "\r\n");
  ASSERT_EQ(link->WriteRegister(link::kBothProcessors, "13", "29"), 0);
  dialogs.okCancelAnswers = {false};
  dialogs.yesNoAnswers = {true};  // No: keep the parameters
  EXPECT_EQ(update->RunFirmwareUpdate(), 0) << LastBoxText();
  EXPECT_EQ(LastBoxText(), "Operation performed successfully.");
  ExpectFlashHoldsImages();
  EXPECT_EQ(TextCount("Found BOOT of microprocessor 1 release 1.3"), 3u);
  EXPECT_EQ(TextCount("Programming microprocessor 1 of QUORT61..."), 3u);
  EXPECT_EQ(TextCount("Verify microprocessor 2 of QUORT61..."), 1u);
  EXPECT_EQ(sim->Holding(1, 13), 29);
}

// A boot loader takes 512 bytes after a program command whatever they are,
// so a short image would corrupt the flash; and a missing FU2 found after
// processor 1 was programmed would leave the two on different firmware.
// All are found before the person is told to switch the device off.
TEST_F(FirmwareSimTest, ShortEmptyOrMissingImagesLeaveBothFlashesAsTheyWere) {
  struct Case {
    const char* name;
    const char* file;
    std::optional<size_t> size;  // none: removed
    std::string text;
  };
  const Case cases[] = {
      {"FU1 300 bytes short", "FU1", 16384 - 300,
       "Update file 1 (FU1) is too short: it holds 16084 bytes, 16384 are needed."},
      {"FU1 empty", "FU1", 0, "Update file 1 (FU1) is too short: it holds 0 bytes, 16384 are needed."},
      {"FU2 missing", "FU2", std::nullopt, "Update file 2 not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.File("sim.log");
    std::filesystem::remove(log);
    Start({"--log", log});
    WriteFileBytes(dir.File(kCodeFileName), std::string(kCode) + "\r\n");
    if (c.size)
      WriteFileBytes(dir.File(c.file), ReadFileBytes(dir.File(c.file)).substr(0, *c.size));
    else
      std::filesystem::remove(dir.File(c.file));
    std::array<std::string, 2> flash;
    for (int p : {1, 2}) flash[p - 1] = ReadFileBytes(FlashFile(p));
    // Were the run to go on, the person would confirm and switch the device.
    dialogs.okCancelAnswers = {false};
    dialogs.yesNoAnswers = {true};

    EXPECT_GT(update->RunFirmwareUpdate(), 100);
    EXPECT_EQ(LastBoxText(), c.text);
    EXPECT_TRUE(dialogs.Of(CallKind::OkCancel).empty());
    for (int p : {1, 2}) EXPECT_TRUE(ReadFileBytes(FlashFile(p)) == flash[p - 1]) << "processor " << p;
    // Not a byte on the line: no erase, no program, not even a sync.
    EXPECT_EQ(sim->Mode(), "registers");
    const std::string logged = ReadFileBytes(log);
    EXPECT_EQ(logged.find(" rx "), std::string::npos) << logged;
    EXPECT_EQ(logged.find("mode boot"), std::string::npos) << logged;
    sim.reset();
  }
}

TEST_F(FirmwareSimTest, NoEchoWithinTheWindowGivesCode2) {
  // Nobody switches the device off: the register protocol ignores 0xA1.
  Start({}, false);
  WriteFileBytes(dir.File(kCodeFileName), kCode);
  update->SetSyncWindow(1s);
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(update->RunFirmwareUpdate(), 2);
  EXPECT_EQ(LastBoxText(), "Synchronization with the QUORT61 barrier fails as it does not respond.");
  const auto bar = dialogs.Of(CallKind::ProgressValue);
  ASSERT_FALSE(bar.empty());
  EXPECT_LE(bar.front().value, 20);
  EXPECT_GE(bar.back().value, 90);
  EXPECT_EQ(sim->Mode(), "registers");
}

}  // namespace
}  // namespace quort61::firmware::test
