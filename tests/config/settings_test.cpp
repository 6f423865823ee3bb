/*
 * Tests StartSettings, which locates or creates the settings and configuration files. It also
 * tests ApplySettingsFromFile, which loads the serial parameters and the PROGRAM page into
 * ToolState. Cases cover a first start in an empty folder and lenient number conversion. Others
 * cover recovery when either default file is missing and rejection of PROGRAM values outside 0 to
 * 4.
 */
#include "config/settings_file.h"
#include "config_fixture.h"

namespace quort61::test {
namespace {

using Settings = ConfigTest;

TEST_F(Settings, FirstStartInAnEmptyFolderCreatesBothFilesAndOpensOnCom1AndProgram3) {
  // A start value other than 3, so the check below proves the page comes from the file.
  state.pcProgram = 0;
  config::StartSettings(state, dialogs);
  config::ApplySettingsFromFile(state, dialogs);

  EXPECT_EQ(state.settingsPath, dir_.File("QUORT61-Tool.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("QUORT61-Tool.cfg")));
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].caption, "Configuration file verify");
  EXPECT_EQ(state.configFile, dir_.File("QUORT61-Tool.cfg"));
  // The default settings give port 1 at 115200 baud, parity code 2 and a 1-second timeout.
  EXPECT_EQ(state.serial.port, 1);
  EXPECT_EQ(state.serial.baud, 115200);
  EXPECT_EQ(state.serial.parity, 2);
  EXPECT_FLOAT_EQ(state.serial.timeout, 1.0f);
  EXPECT_EQ(state.pcProgram, 3);
  EXPECT_EQ(state.keyPrefix, "PROG3_");
  EXPECT_EQ(state.previousProgram, 0);
}

TEST_F(Settings, AreConvertedLenientlyAndStopTheTrace) {
  WriteDefaults();
  Write(state.settingsPath, "SERIAL_TIMEOUT", "0.5");
  // Conversion takes leading digits: "19200 bit/s" gives 19200, "none" gives 0, and a number too
  // big for a 16-bit port saturates.
  Write(state.settingsPath, "SERIAL_BAUD", "19200 bit/s");
  Write(state.settingsPath, "SERIAL_PARITY", "none");
  Write(state.settingsPath, "SERIAL_PORT", "99999999999");
  state.traceRunning = true;

  config::ApplySettingsFromFile(state, dialogs);

  EXPECT_FLOAT_EQ(state.serial.timeout, 0.5f);
  EXPECT_EQ(state.serial.baud, 19200);
  EXPECT_EQ(state.serial.parity, 0);
  EXPECT_EQ(state.serial.port, INT16_MAX);  // saturated: refused when the port opens
  // Applying the settings stops a running trace.
  EXPECT_FALSE(state.traceRunning);
}

TEST_F(Settings, DeletingTheSettingsFileResetsTheConfigurationToo) {
  WriteDefaults();
  Write(state.configFile, "PROGRAM", "1");
  std::filesystem::remove(state.settingsPath);

  // With the .ini gone, starting resets both default files; the user's PROGRAM=1 survives only in
  // QUORT61-Tool.cfg.bak.
  config::StartSettings(state, dialogs);

  EXPECT_EQ(Read(state.configFile, "PROGRAM"), "3");
  EXPECT_EQ(Read(state.configFile + ".bak", "PROGRAM"), "1");
}

TEST_F(Settings, AMissingDefaultConfigurationFileIsRecreatedSoTheNextStartWorks) {
  WriteDefaults();
  Write(state.settingsPath, "SERIAL_BAUD", "19200");
  const std::string userSettings = ReadFileBytes(state.settingsPath);
  std::filesystem::remove(state.configFile);

  // Two starts with fresh state. The first finds the .cfg missing, reports it, ends with code 1
  // and resets both files. The second must then start with no dialog at all.
  for (int start = 1; start <= 2; ++start) {
    ToolState fresh;
    ScriptedDialogs startDialogs;
    std::vector<int> codes;
    fresh.endToolHook = [&](int code) { codes.push_back(code); };
    config::StartSettings(fresh, startDialogs);
    config::ApplySettingsFromFile(fresh, startDialogs);
    if (start == 1) {
      EXPECT_EQ(codes, std::vector<int>{1});
      const auto boxes = startDialogs.Boxes();
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0].caption, "Configuration read");
      EXPECT_EQ(boxes[0].text, "File " + dir_.File("QUORT61-Tool.cfg") + " not found");
      EXPECT_EQ(boxes[1].caption, "Configuration file verify");
      // The user's settings, including SERIAL_BAUD=19200, are kept as the .ini backup.
      EXPECT_EQ(ReadFileBytes(state.settingsPath + ".bak"), userSettings);
    } else {
      EXPECT_TRUE(codes.empty()) << "the second start finds consistent files";
      EXPECT_TRUE(startDialogs.Boxes().empty());
      EXPECT_EQ(fresh.pcProgram, 3);
      EXPECT_EQ(fresh.configFile, dir_.File("QUORT61-Tool.cfg"));
    }
  }
}

TEST_F(Settings, AProgramValueOutsideZeroToFourIsNamedAndThePageStays) {
  WriteDefaults();
  Write(state.configFile, "PROGRAM", "2");
  config::ApplySettingsFromFile(state, dialogs);
  ASSERT_EQ(state.pcProgram, 2);

  // A negative, an overflowing and a just-too-large value each give one error naming the stored
  // text, and program 2 and its key prefix stay in place.
  for (const char* stored : {"-1", "99999999999", "5"}) {
    // Clears the recorded calls so each value's box count starts from zero.
    dialogs.calls.clear();
    Write(state.configFile, "PROGRAM", stored);
    config::ApplySettingsFromFile(state, dialogs);
    ASSERT_EQ(dialogs.Boxes().size(), 1u) << stored;
    EXPECT_EQ(dialogs.Boxes()[0].kind, CallKind::Error);
    EXPECT_EQ(dialogs.Boxes()[0].caption, "Configuration read");
    EXPECT_EQ(dialogs.Boxes()[0].text, std::string("The PROGRAM value \"") + stored +
                                           "\" of file " + state.configFile +
                                           " is not a program number (0 … 4).\r\r"
                                           "Program 2 is shown instead.");
    EXPECT_EQ(state.pcProgram, 2);
    EXPECT_EQ(state.keyPrefix, "PROG2_");
    EXPECT_TRUE(exitCodes.empty());
  }
  // The test program 0 and leniently read numbers still count.
  Write(state.configFile, "PROGRAM", "0");
  config::ApplySettingsFromFile(state, dialogs);
  EXPECT_EQ(state.pcProgram, 0);
  // The lenient conversion accepts the trailing blank, so "4 " selects program 4.
  Write(state.configFile, "PROGRAM", "4 ");
  config::ApplySettingsFromFile(state, dialogs);
  EXPECT_EQ(state.pcProgram, 4);
}

}  // namespace
}  // namespace quort61::test
