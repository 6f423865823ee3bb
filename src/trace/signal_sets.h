#pragma once
// The traced signals of each program page and where each one comes from.
#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"
#include "trace/trace_buffer.h"

namespace quort61::trace {

enum class RegisterTable { Input, Holding };

// One register read of a poll.
struct RegisterRead {
  RegisterTable table = RegisterTable::Input;
  link::LinkTarget target = link::kBothProcessors;
  uint16_t address = 0;
};

// Column source: a bit of a read (1 when set) or the read's whole value.
struct SignalSource {
  const char* name;
  int read;  // index into SignalSet::reads
  int bit;   // 0 .. 15, or kWholeValue
};
inline constexpr int kWholeValue = -1;

struct SignalSet {
  int program = 0;
  // In the order the poll reads them.
  std::vector<RegisterRead> reads;
  // Column 1 first.
  std::vector<SignalSource> columns;
};

// Program 0 .. 4; any other number gives an empty set (nothing to poll).
const SignalSet& SignalSetOf(int program);

// Names and program for the buffer, as a page builder passes them.
TraceSignals TraceSignalsOf(int program);

// Whether column `column` (0-based) of `program` holds a register value
// (Status, State, Debug) rather than an on/off bit.
bool IsValueColumn(int program, int column);

// The page a trace file's second line ("TIME(s);A1;...") names: the program
// whose names it lists, else the one with as many signals; -1 when none fits.
int ProgramOfNames(const std::string& namesLine);

}  // namespace quort61::trace
