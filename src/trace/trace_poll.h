#pragma once
// One poll of the device's signals into the next row of the trace buffer.
#include "common/tool_state.h"
#include "link/link.h"
#include "trace/trace_buffer.h"

namespace quort61::trace {

// Reads the registers of `program`'s signal set in order and appends the
// row. Returns 0, or the code of the first failing read, which the link has
// already shown (it also cleared traceRunning); the row is then not counted.
// Also stops early, with 0 and no row, when traceRunning is cleared between
// two reads or between the attempts of one (Stop Trace pressed meanwhile). When the row filled is 99999 it
// clears traceRunning: the trace is full.
link::LinkError TracePoll(int program, ToolState& state, link::Link& link, TraceBuffer& buffer);

// The routines of the five pages.
link::LinkError TracePoll0(ToolState& state, link::Link& link, TraceBuffer& buffer);
link::LinkError TracePoll1(ToolState& state, link::Link& link, TraceBuffer& buffer);
link::LinkError TracePoll2(ToolState& state, link::Link& link, TraceBuffer& buffer);
link::LinkError TracePoll3(ToolState& state, link::Link& link, TraceBuffer& buffer);
link::LinkError TracePoll4(ToolState& state, link::Link& link, TraceBuffer& buffer);

// What one poll did, for the sampler's statistics.
enum class PollOutcome { RowAdded, BufferFull, Failed, Abandoned };

// TracePoll with its outcome.
PollOutcome PollOnce(int program, ToolState& state, link::Link& link, TraceBuffer& buffer,
                     link::LinkError& error);

}  // namespace quort61::trace
