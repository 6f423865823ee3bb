#include "config/settings_file.h"
#include "config_fixture.h"

namespace quort61::test {
namespace {

using Settings = ConfigTest;

TEST_F(Settings, FirstStartInAnEmptyFolderCreatesBothFilesAndOpensOnCom1AndProgram3) {
  state.pcProgram = 0;
  config::StartSettings(state, dialogs);
  config::ApplySettingsFromFile(state, dialogs);

  EXPECT_EQ(state.settingsPath, dir_.File("QUORT61-Tool.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("QUORT61-Tool.cfg")));
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].caption, "Configuration file verify");
  EXPECT_EQ(state.configFile, dir_.File("QUORT61-Tool.cfg"));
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
  Write(state.settingsPath, "SERIAL_BAUD", "19200 bit/s");
  Write(state.settingsPath, "SERIAL_PARITY", "none");
  Write(state.settingsPath, "SERIAL_PORT", "99999999999");
  state.traceRunning = true;

  config::ApplySettingsFromFile(state, dialogs);

  EXPECT_FLOAT_EQ(state.serial.timeout, 0.5f);
  EXPECT_EQ(state.serial.baud, 19200);
  EXPECT_EQ(state.serial.parity, 0);
  EXPECT_EQ(state.serial.port, INT16_MAX);  // saturated: refused when the port opens
  EXPECT_FALSE(state.traceRunning);
}

TEST_F(Settings, DeletingTheSettingsFileResetsTheConfigurationToo) {
  WriteDefaults();
  Write(state.configFile, "PROGRAM", "1");
  std::filesystem::remove(state.settingsPath);

  config::StartSettings(state, dialogs);

  EXPECT_EQ(Read(state.configFile, "PROGRAM"), "3");
  EXPECT_EQ(Read(state.configFile + ".bak", "PROGRAM"), "1");
}

}  // namespace
}  // namespace quort61::test
