/*
 * Tests loading a configuration file and saving it under a new name through scripted dialogs.
 * fileAnswers and okCancelAnswers are consumed in order, every dialog call is recorded, and the
 * Apply callback counts the switches that took effect. A switch copies the current file where
 * needed, points state.configFile and the settings item CFG_FILE at the new file, and then
 * applies. A cancelled dialog or a refused switch changes nothing and returns 1, while a switch
 * returns 0.
 */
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
    // Called once for each switch that takes effect.
    return [this] { ++applied; };
  }
  int applied = 0;
};

TEST_F(ConfigCommands, LoadingAMissingFileAndAnsweringOkCopiesTheCurrentOneAndSwitches) {
  const std::string chosen = dir_.File("new.cfg");
  dialogs.fileAnswers.push_back(chosen);
  // false on an OK/Cancel question means OK, so the missing file is created as a copy of the
  // current one.
  dialogs.okCancelAnswers.push_back(false);

  config::LoadConfiguration(state, dialogs, Apply());

  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  const auto& request = dialogs.fileRequests[0];
  EXPECT_EQ(request.kind, FileDialogKind::Open);
  EXPECT_EQ(request.title, "Load configuration from a .CFG file");
  EXPECT_EQ(request.filter, "Configuration file (*.cfg)|*.cfg");
  EXPECT_EQ(request.defaultExtension, "cfg");
  EXPECT_FALSE(request.initialDirectory.empty());
  // The first recorded call is the file dialog, pre-filled with the current configuration path.
  EXPECT_EQ(dialogs.calls[0].text, dir_.File("QUORT61-Tool.cfg"));  // pre-filled path
  const auto questions = dialogs.Of(CallKind::OkCancel);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Load configuration file");
  // "\r" serves as the line break in dialog texts.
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
  // true answers Cancel, so the missing file is not created.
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
  // With a target path given no file dialog is shown; true declines the replacement and keeps the
  // old content.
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

TEST_F(ConfigCommands, ARefusedSwitchFailsAndLeavesNoCopyBehind) {
  const std::string settings = ReadFileBytes(state.settingsPath);
  const std::string current = state.configFile;
  // A line break cannot stand in CFG_FILE: the item store refuses it.
  const std::string fresh = dir_.File("new\nfile.cfg");
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(config::LoadConfiguration(state, dialogs, Apply(), fresh), 1);
  EXPECT_FALSE(std::filesystem::exists(fresh));

  const std::string existing = dir_.File("old\nfile.cfg");
  WriteFileBytes(existing, "mine");
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(config::SaveConfigurationAs(state, dialogs, Apply(), existing), 1);
  EXPECT_EQ(ReadFileBytes(existing), "mine") << "the replaced file gets its content back";
  EXPECT_EQ(config::LoadConfiguration(state, dialogs, Apply(), existing), 1);

  EXPECT_EQ(applied, 0);
  EXPECT_EQ(state.configFile, current);
  EXPECT_EQ(ReadFileBytes(state.settingsPath), settings);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& error : errors) {
    EXPECT_EQ(error.caption, "Configuration write");
    EXPECT_EQ(error.text, "Item CFG_FILE not written: the value holds a line break");
  }
  // These refusals report an error but do not end the tool.
  EXPECT_TRUE(exitCodes.empty());

  // A settings file gone meanwhile ends the tool; the copy goes too.
  dialogs.calls.clear();
  // With the settings file removed, the switch fails and the exit request is recorded in exitCodes
  // with code 1.
  std::filesystem::remove(state.settingsPath);
  dialogs.okCancelAnswers = {false};
  EXPECT_EQ(config::SaveConfigurationAs(state, dialogs, Apply(), dir_.File("copy.cfg")), 1);
  EXPECT_EQ(exitCodes, std::vector<int>{1});
  EXPECT_FALSE(std::filesystem::exists(dir_.File("copy.cfg")));
}

TEST_F(ConfigCommands, SwitchingReturns0AndCancelReturns1) {
  dialogs.fileAnswers.push_back("");
  // A cancelled dialog returns 1, while saving as a.cfg and loading by path both switch and return
  // 0, so Apply runs twice.
  EXPECT_EQ(config::LoadConfiguration(state, dialogs, Apply()), 1);
  EXPECT_EQ(config::SaveConfigurationAs(state, dialogs, Apply(), dir_.File("a.cfg")), 0);
  EXPECT_EQ(config::LoadConfiguration(state, dialogs, Apply(), dir_.File("QUORT61-Tool.cfg")), 0);
  EXPECT_EQ(applied, 2);
}

TEST_F(ConfigCommands, SavingOntoTheCurrentFileKeepsItsContent) {
  const std::string before = ReadFileBytes(state.configFile);
  dialogs.okCancelAnswers = {false};
  // Replacing the current file with itself must leave its content as it was.
  config::SaveConfigurationAs(state, dialogs, Apply(), state.configFile);
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
}

}  // namespace
}  // namespace quort61::test
