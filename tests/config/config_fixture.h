/*
 * Gives each config test a ToolState whose settings and configuration paths point into a temporary
 * folder that is also the current directory. It also supplies scripted dialogs and a hook that
 * records exit codes instead of ending the process. Tests call WriteDefaults when they need both
 * default files, then Read and Write, which pass the fixture's state and dialogs to the item
 * store.
 */
#pragma once
// A tool state in a fresh current directory holding the default files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tool_state.h"
#include "config/config_file.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::test {

class ConfigTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ already exists when cwd_ makes it the current
  // directory.
  ConfigTest() : cwd_(dir_.Path()) {
    state.settingsPath = dir_.File("QUORT61-Tool.ini");
    state.configFile = dir_.File("QUORT61-Tool.cfg");
    // Recording the code lets a test check that a failure would have ended the tool with code 1.
    state.endToolHook = [this](int code) { exitCodes.push_back(code); };
  }

  void WriteDefaults() {
    WriteFileBytes(state.settingsPath, config::DefaultSettingsText(dir_.Path().string()));
    WriteFileBytes(state.configFile, config::DefaultConfigText(dir_.Path().string()));
  }

  std::string Read(const std::string& path, const std::string& key) {
    return config::ReadItem(state, dialogs, path, key);
  }
  void Write(const std::string& path, const std::string& key, const std::string& value) {
    config::WriteItem(state, dialogs, path, key, value);
  }

  TempDir dir_;
  CurrentDir cwd_;
  ToolState state;
  ScriptedDialogs dialogs;
  std::vector<int> exitCodes;
};

}  // namespace quort61::test
