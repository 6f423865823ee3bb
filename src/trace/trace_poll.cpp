/*
 * Reads each register of the program's signal set in turn over the link, spreads each returned
 * 16-bit word into the row's columns, and appends the finished row to the trace buffer. PollOnce
 * reports what happened as a PollOutcome for the sampler. TracePoll discards that outcome and
 * returns only the link error, and the five numbered wrappers fix the program number. The shared
 * traceRunning flag is read before each read to abandon the poll, and cleared here when the buffer
 * reports it is full.
 */
#include "trace/trace_poll.h"

#include <charconv>
#include <string>

#include "trace/signal_sets.h"

namespace quort61::trace {

PollOutcome PollOnce(int program, ToolState& state, link::Link& link, TraceBuffer& buffer,
                     link::LinkError& error) {
  error = link::kLinkOk;
  const SignalSet& set = SignalSetOf(program);
  TraceRow row{};
  std::string text;
  // Stop Trace, Ctrl+C or closing the window end a read between its
  // attempts, not after all of them.
  const link::StopAsked stopped = [&state] { return !state.traceRunning; };
  for (size_t i = 0; i < set.reads.size(); ++i) {
    // Stop Trace frees the link for the next command as soon as possible.
    if (!state.traceRunning) return PollOutcome::Abandoned;
    const RegisterRead& read = set.reads[i];
    const std::string address = std::to_string(read.address);
    error = read.table == RegisterTable::Input
                ? link.ReadInputRegister(read.target, address, text, stopped)
                : link.ReadHoldingRegister(read.target, address, text, stopped);
    // A cancelled read is not a failure: error goes back to kLinkOk so TracePoll returns 0, and
    // the half-filled row is never appended.
    if (error == link::kCancelled) {
      error = link::kLinkOk;
      return PollOutcome::Abandoned;
    }
    if (error != link::kLinkOk) return PollOutcome::Failed;
    unsigned value = 0;
    // Only the leading digits are parsed; a text that does not start with a digit leaves value at
    // 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    // A value column keeps the low 16 bits as a signed number.
    const auto word = static_cast<uint16_t>(value);
    for (size_t column = 0; column < set.columns.size(); ++column) {
      const SignalSource& source = set.columns[column];
      // Each column names the read it comes from, so several columns can share one word, e.g. word
      // 9 gives bit 0 = 1 and bit 3 = (9 >> 3) & 1 = 1.
      if (source.read != static_cast<int>(i)) continue;
      // A whole-value column turns text "65535" into word 0xFFFF and then into -1.
      row[column] = source.bit == kWholeValue ? static_cast<int16_t>(word)
                                              : static_cast<int16_t>((word >> source.bit) & 1u);
    }
  }
  // An empty set reads nothing and so appends no all-zero row.
  if (set.reads.empty()) return PollOutcome::Abandoned;
  switch (buffer.AppendRow(program, row)) {
    case AppendResult::Added:
      return PollOutcome::RowAdded;
    case AppendResult::Full:
      state.traceRunning = false;
      return PollOutcome::BufferFull;
    case AppendResult::Dropped:
      // A Dropped row is reported as Abandoned, the same as a poll that stopped early.
      break;
  }
  return PollOutcome::Abandoned;
}

link::LinkError TracePoll(int program, ToolState& state, link::Link& link, TraceBuffer& buffer) {
  link::LinkError error = link::kLinkOk;
  PollOnce(program, state, link, buffer, error);
  return error;
}

link::LinkError TracePoll0(ToolState& s, link::Link& l, TraceBuffer& b) { return TracePoll(0, s, l, b); }
link::LinkError TracePoll1(ToolState& s, link::Link& l, TraceBuffer& b) { return TracePoll(1, s, l, b); }
link::LinkError TracePoll2(ToolState& s, link::Link& l, TraceBuffer& b) { return TracePoll(2, s, l, b); }
link::LinkError TracePoll3(ToolState& s, link::Link& l, TraceBuffer& b) { return TracePoll(3, s, l, b); }
link::LinkError TracePoll4(ToolState& s, link::Link& l, TraceBuffer& b) { return TracePoll(4, s, l, b); }

}  // namespace quort61::trace
