#pragma once
// The command line's Online mode, kept across runs: `quort61 --online read`
// reads the device's program into the ONLINE_ keys of the configuration file
// and leaves this record beside the settings file; later `--online` runs
// work on those stored values without reading them again. The record names
// what the values belong to, so values the record does not describe (never
// read, another configuration file, another port, or keys rewritten since,
// for example by another read) are never taken for the device's program.
// It also names the device they were read from, so that a write puts them
// into that device only, still running that program.
#include <optional>
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "link/link.h"

namespace quort61::cli {

inline constexpr const char* kOnlineRecordName = "QUORT61-Tool.online";

struct OnlineRecord {
  std::string configFile;  // whose ONLINE_ keys hold the values
  int program = 0;         // the device's program they were read from, 1..4
  int port = 0;            // COM port number they were read through
  std::string values;      // fingerprint of the 28 ONLINE_ values (OnlineValuesPrint)
  bool modified = false;   // edited by `--online set` and not yet written
  std::string identity1;   // processor 1's identity answer (22 bytes, hex)
  std::string identity2;   // processor 2's
};

// What tells one device from another: both processors' identity answers
// (which carry the release) and the program it runs.
struct DeviceIdentity {
  std::string identity1;
  std::string identity2;
  int program = 0;
};

// Reads both identities and register 3. False after the link has reported
// its failure.
bool ReadDeviceIdentity(link::Link& link, ToolState& state, DeviceIdentity& device);

// Why the device on `portName` is not the one `record` was read from; ""
// when it is.
std::string DeviceMismatch(const OnlineRecord& record, const DeviceIdentity& device,
                           const std::string& portName);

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
