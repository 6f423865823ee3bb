#include "common/tool_state.h"

namespace quort61 {

void EndTool(ToolState& state, int exitCode) {
  // One failure can pass through several repair steps; the host hears once.
  if (state.ending) return;
  state.ending = true;
  if (state.endToolHook) state.endToolHook(exitCode);
}

}  // namespace quort61
