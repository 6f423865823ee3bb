#pragma once
// A configuration folder as the current directory, the state and link of
// the tool, and quort61-sim on a pseudo-terminal as COM1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/config_file.h"
#include "config/settings_file.h"
#include "link/link.h"
#include "support/scripted_dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {

class DeviceSimTest : public ::testing::Test {
 protected:
  // Starts the simulator with `simArgs` (answering at once) and the tool
  // on its default files, showing program `pageProgram` offline.
  void Start(std::vector<std::string> simArgs, int pageProgram = 3) {
    simArgs.push_back("--no-line-timing");
    sim = std::make_unique<SimProcess>(simArgs);
    ::setenv("QUORT61_COM1", sim->LinkPath().c_str(), 1);
    state.endToolHook = [this](int code) { endCode = code; };
    config::StartSettings(state, dialogs);
    config::WriteItem(state, dialogs, config::DefaultConfigPath(), "PROGRAM",
                      std::to_string(pageProgram));
    config::ApplySettingsFromFile(state, dialogs);
    link = std::make_unique<link::Link>(state, dialogs);
    dialogs.calls.clear();
  }

  std::string Item(const std::string& key) {
    return config::ReadItem(state, dialogs, state.configFile, key);
  }
  void SetItem(const std::string& key, const std::string& value) {
    config::WriteItem(state, dialogs, state.configFile, key, value);
  }
  // Sets a device register directly, as if another tool had written it.
  void SetRegister(int address, int value) {
    ASSERT_EQ(link->WriteRegister(link::kBothProcessors, std::to_string(address),
                                  std::to_string(value)),
              0);
  }
  int BothHolding(int address) {
    return sim->BothHolding(address);
  }
  size_t Count(CallKind kind, const std::string& caption) const {
    size_t n = 0;
    for (const auto& c : dialogs.calls) n += c.kind == kind && c.caption == caption;
    return n;
  }

  TempDir dir;
  CurrentDir cwd{dir.Path()};
  ScriptedDialogs dialogs;
  ToolState state;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<link::Link> link;
  int endCode = -1;
};

}  // namespace quort61::test
