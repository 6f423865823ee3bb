/*
 * Holds the trace window's commands as plain functions over ToolState, UserDialogs and the
 * TraceBuffer. StartTrace is ConfirmTraceStart followed by BeginTrace. StopTrace only drops the
 * flag and the status text, and leaves the rows for saving.
 */
#include "trace/trace_commands.h"

#include <ctime>

#include <cstdio>

#include "common/text.h"
#include "platform/files.h"

namespace quort61::trace {

bool StartTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer) {
  if (!ConfirmTraceStart(state, dialogs)) return false;
  BeginTrace(state, dialogs, buffer);
  return true;
}

bool ConfirmTraceStart(const ToolState& state, UserDialogs& dialogs) {
  // The question is shown only when pageModified is set, and the result is the negation of
  // AskYesNo's answer.
  return !state.pageModified ||
         !dialogs.AskYesNo("Trace activating",
                           "The current PC program page has been modified but has not yet been "
                           "written into QUORT61. Are you sure to activate Trace anyway?");
}

void BeginTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer) {
  // Emptied before the flag is set, so the first poll cannot land in the
  // previous trace.
  buffer.Clear();
  buffer.SetStartTime(LocalTimeText());
  state.traceRunning = true;
  dialogs.SetStatusText(kTraceRunningStatus);
}

void StopTrace(ToolState& state, UserDialogs& dialogs) {
  state.traceRunning = false;
  dialogs.SetStatusText("");
}

bool ClearTrace(UserDialogs& dialogs, TraceBuffer& buffer) {
  // A true answer from AskOkCancel abandons the clear, as it abandons a replace in SaveTrace.
  if (dialogs.AskOkCancel("Trace buffer clear",
                          "Current trace buffer will be losted." + kCr2 +
                              "Are you sure about this?"))
    return false;
  buffer.Clear();
  return true;
}

std::string LocalTimeText() {
  const std::tm local = platform::LocalTime(std::time(nullptr));
  char text[48];
  // The buffer is far larger than the eight characters written; e.g. 9:05:03 gives "09:05:03".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace quort61::trace
