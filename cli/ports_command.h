#pragma once
// `quort61 ports`: the device each of COM1 … COM8 means now, whether it is
// there and free, then the serial devices found on this computer.
#include "command_output.h"
#include "common/tool_state.h"

namespace quort61::cli {

inline constexpr const char* kPortsHelp =
    "List COM1 .. COM8 with the device each means now (QUORT61_COMn, else the settings' "
    "COMn_DEVICE, else the default), and the serial devices found";

// Always 0. With --json: "ports": [{"name", "device", "source" ("environment",
// "settings" or "default"), "selected", "exists", "inUse", "holders"}] and
// "devices": [{"path", "device", "maker", "model", "serialNumber"}].
int RunPorts(const ToolState& state, CommandOutput& out);

}  // namespace quort61::cli
