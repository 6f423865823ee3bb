#include "common/tool_state.h"

namespace quort61 {

void EndTool(ToolState& state, int exitCode) {
  state.ending = true;
  if (state.endToolHook) state.endToolHook(exitCode);
}

}  // namespace quort61
