#pragma once
// The command line's Online mode, kept across runs: `quort61 --online read`
// reads the device's program into the ONLINE_ keys of the configuration file
// and leaves this record beside the settings file; later `--online` runs
// work on those stored values without reading them again. The record names
// what the values belong to, so values the record does not describe (never
// read, another configuration file, another port, or keys rewritten since,
// for example by another read) are never taken for the device's program.
#include <optional>
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::cli {

inline constexpr const char* kOnlineRecordName = "QUORT61-Tool.online";

struct OnlineRecord {
  std::string configFile;  // whose ONLINE_ keys hold the values
  int program = 0;         // the device's program they were read from, 1..4
  int port = 0;            // COM port number they were read through
  std::string values;      // fingerprint of the 28 ONLINE_ values (OnlineValuesPrint)
  bool modified = false;   // edited by `--online set` and not yet written
};

// Current directory + native separator + kOnlineRecordName.
std::string OnlineRecordPath();

// Nothing when there is no record or it cannot be read or parsed.
std::optional<OnlineRecord> LoadOnlineRecord(const std::string& path);
// False with the system's reason when it cannot be written.
bool SaveOnlineRecord(const std::string& path, const OnlineRecord& record, std::string& error);
void RemoveOnlineRecord(const std::string& path);

// Fingerprint (16 hex digits) of the 28 ONLINE_ values of state.configFile.
std::string OnlineValuesPrint(ToolState& state, UserDialogs& dialogs);

// Why `record` does not describe the Online values of this run; "" when it
// does. `port` is the COM port of this run.
std::string OnlineRecordMismatch(const std::optional<OnlineRecord>& record, ToolState& state,
                                 UserDialogs& dialogs, int port);

}  // namespace quort61::cli
