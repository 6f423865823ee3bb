#include "config_fixture.h"

namespace quort61::test {
namespace {

class ConfigCommands : public ConfigTest {
 protected:
  void SetUp() override {
    WriteDefaults();
    Write(state.configFile, "PROG1_INPUT_FILTER", "7");
  }
  std::function<void()> Apply() {
    return [this] { ++applied; };
  }
  int applied = 0;
};

TEST_F(ConfigCommands, LoadingAMissingFileAndAnsweringOkCopiesTheCurrentOneAndSwitches) {
  const std::string chosen = dir_.File("new.cfg");
  dialogs.fileAnswers.push_back(chosen);
  dialogs.okCancelAnswers.push_back(false);

  config::LoadConfiguration(state, dialogs, Apply());

  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  const auto& request = dialogs.fileRequests[0];
  EXPECT_EQ(request.kind, FileDialogKind::Open);
  EXPECT_EQ(request.title, "Load configuration from a .CFG file");
  EXPECT_EQ(request.filter, "Configuration file (*.cfg)|*.cfg");
  EXPECT_EQ(request.defaultExtension, "cfg");
  EXPECT_FALSE(request.initialDirectory.empty());
  EXPECT_EQ(dialogs.calls[0].text, dir_.File("QUORT61-Tool.cfg"));  // pre-filled path
  const auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Load configuration file");
  EXPECT_EQ(questions[0].text, "File not found.\r\rCreate a new configuration file from this?\r" +
                                   dir_.File("QUORT61-Tool.cfg"));
  EXPECT_EQ(ReadFileBytes(chosen), ReadFileBytes(dir_.File("QUORT61-Tool.cfg")));
  EXPECT_EQ(state.configFile, chosen);
  EXPECT_EQ(Read(state.settingsPath, "CFG_FILE"), chosen);
  EXPECT_EQ(applied, 1);
}

TEST_F(ConfigCommands, CancelChangesNothing) {
  const std::string settings = ReadFileBytes(state.settingsPath);
  dialogs.fileAnswers.push_back("");  // dialog cancelled
  config::LoadConfiguration(state, dialogs, Apply());
  dialogs.fileAnswers.push_back(dir_.File("missing.cfg"));
  dialogs.okCancelAnswers.push_back(true);  // do not create it
  config::LoadConfiguration(state, dialogs, Apply());

  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.cfg")));
  EXPECT_EQ(ReadFileBytes(state.settingsPath), settings);
  EXPECT_EQ(applied, 0);
}

TEST_F(ConfigCommands, SaveAsAsksBeforeReplacingAndCopiesWhole) {
  const std::string target = dir_.File("copy.cfg");
  WriteFileBytes(target, "old");
  dialogs.okCancelAnswers = {true};
  config::SaveConfigurationAs(state, dialogs, Apply(), target);
  EXPECT_EQ(ReadFileBytes(target), "old");

  dialogs.okCancelAnswers = {false};
  config::SaveConfigurationAs(state, dialogs, Apply(), target);
  const auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].caption, "Save as configuration file");
  EXPECT_EQ(questions[1].text, "File already exist.\r\rReplace existing copy of this file?\r" + target);
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(dir_.File("QUORT61-Tool.cfg")));
  EXPECT_EQ(state.configFile, target);
  EXPECT_EQ(applied, 1);
}

TEST_F(ConfigCommands, SavingOntoTheCurrentFileKeepsItsContent) {
  const std::string before = ReadFileBytes(state.configFile);
  dialogs.okCancelAnswers = {false};
  config::SaveConfigurationAs(state, dialogs, Apply(), state.configFile);
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
}

}  // namespace
}  // namespace quort61::test
