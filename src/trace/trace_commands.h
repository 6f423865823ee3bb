#pragma once
// Start Trace, Stop Trace and CLR of a trace window.
#include <string>

#include "common/tool_state.h"
#include "common/user_dialogs.h"
#include "trace/trace_buffer.h"

namespace quort61::trace {

inline constexpr const char* kTraceRunningStatus = "Trace running...";

// Asks first when the PC page has unwritten changes; on Yes (or without
// changes) empties the buffer, stores the local time as the start time,
// sets traceRunning and the status text. True when the trace started; the
// front end then shows "Stop Trace" and redraws the chart.
bool StartTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer);
// The two halves of StartTrace, for a front end with more to settle in
// between (the command line checks its file): the question (true: go on),
// then the start itself.
bool ConfirmTraceStart(const ToolState& state, UserDialogs& dialogs);
void BeginTrace(ToolState& state, UserDialogs& dialogs, TraceBuffer& buffer);

// Clears traceRunning and the status text; buffer and row count stay. A
// poll already reading finishes its current register read (see
// TraceHoldsLink). The front end resets its indicators and shows
// "Start Trace".
void StopTrace(ToolState& state, UserDialogs& dialogs);

// Asks, then empties the buffer (also while a trace runs: the poll goes on
// from row 0). True when cleared; the front end then recentres the chart.
bool ClearTrace(UserDialogs& dialogs, TraceBuffer& buffer);

// Local time of day as "HH:MM:SS".
std::string LocalTimeText();

}  // namespace quort61::trace
