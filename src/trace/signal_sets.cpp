/*
 * Maps each program page 0 .. 4 to the registers a trace poll reads and to the columns taken from
 * those reads. Each column names a read by its index and then either one bit or the whole value.
 * SignalSetOf is the single lookup. TraceSignalsOf, IsValueColumn and ProgramOfNames all build
 * their answers from the columns it returns, so a column added to a set changes the buffer's
 * names, the file's header line and the recognition of saved files together.
 */
#include "trace/signal_sets.h"

#include <algorithm>

namespace quort61::trace {
namespace {

using link::kBothProcessors;
constexpr RegisterTable In = RegisterTable::Input;
constexpr RegisterTable Hold = RegisterTable::Holding;

// Program 0: each processor's own inputs and outputs, then the shared
// receivers, debug, state and status registers.
const SignalSet kProgram0{
    0,
    {{In, 1, 0}, {In, 2, 0}, {Hold, 1, 0}, {Hold, 2, 0},
     {In, kBothProcessors, 3}, {In, kBothProcessors, 8}, {In, kBothProcessors, 6},
     {In, kBothProcessors, 7}},
    {{"EDM1", 0, 0},  {"EDM2", 1, 0},  {"RES1", 0, 1},   {"RES2", 1, 1},   {"IN11", 0, 2},
     {"IN12", 1, 2},  {"IN21", 0, 3},  {"IN22", 1, 3},   {"IN31", 0, 4},   {"IN32", 1, 4},
     {"OSSD1", 2, 0}, {"OSSD2", 3, 0}, {"ADO1", 2, 1},   {"ADO2", 3, 1},   {"RRO1", 2, 2},
     {"RRO2", 3, 2},  {"BRX1", 4, 0},  {"BRX2", 4, 1},   {"BRX3", 4, 2},   {"BRX4", 4, 3},
     {"MRX1", 4, 4},  {"MRX2", 4, 5},  {"MRX3", 4, 6},   {"MRX4", 4, 7},
     {"Debug", 5, kWholeValue}, {"State", 6, kWholeValue}, {"Status", 7, kWholeValue}}};

// Programs 1 to 4: the page's bits of input register 9, then the status.
const std::vector<RegisterRead> kPageReads{{In, kBothProcessors, 9}, {In, kBothProcessors, 7}};

// Each column names read 0 (register 9) with a bit, or read 1 (the status) whole; e.g. "A1" is bit
// 8 of register 9.
const SignalSet kProgram1{1, kPageReads,
                          {{"A1", 0, 8}, {"A2", 0, 9}, {"C1", 0, 12}, {"ESPE", 0, 13},
                           {"OSSD", 0, 5}, {"RES", 0, 1}, {"RRO", 0, 7},
                           {"Status", 1, kWholeValue}}};

// Program 2 reuses program 1's columns, so both pages trace the same names.
const SignalSet kProgram2{2, kPageReads, kProgram1.columns};

const SignalSet kProgram3{3, kPageReads,
                          {{"A1", 0, 8}, {"A2", 0, 9}, {"B1", 0, 10}, {"B2", 0, 11},
                           {"C1", 0, 12}, {"ESPE", 0, 13}, {"OSSD", 0, 5}, {"RES", 0, 1},
                           {"RRO", 0, 7}, {"Status", 1, kWholeValue}}};

const SignalSet kProgram4{4, kPageReads,
                          {{"ESPE", 0, 13}, {"OSSD", 0, 5}, {"ARES", 0, 15}, {"RES", 0, 1},
                           {"RRO", 0, 7}, {"Status", 1, kWholeValue}}};

// Program -1 matches the TraceSignals default, and the empty lists give no reads and no columns.
const SignalSet kNone{-1, {}, {}};

}  // namespace

const SignalSet& SignalSetOf(int program) {
  switch (program) {
    case 0: return kProgram0;
    case 1: return kProgram1;
    case 2: return kProgram2;
    case 3: return kProgram3;
    case 4: return kProgram4;
    default: return kNone;
  }
}

TraceSignals TraceSignalsOf(int program) {
  TraceSignals out;
  out.program = program;
  for (const auto& column : SignalSetOf(program).columns) out.names.emplace_back(column.name);
  return out;
}

// E.g. program 1, column 7 ("Status") gives true. Column 8 lies past its eight columns and gives
// false, as does any negative column.
bool IsValueColumn(int program, int column) {
  const auto& columns = SignalSetOf(program).columns;
  return column >= 0 && static_cast<size_t>(column) < columns.size() &&
         columns[static_cast<size_t>(column)].bit == kWholeValue;
}

namespace {

std::string NamesLineOf(int program) {
  std::string line = "TIME(s)";
  for (const auto& column : SignalSetOf(program).columns) line += std::string(";") + column.name;
  return line;
}

}  // namespace

int ProgramOfNames(const std::string& namesLine) {
  // Exact names are tried first. Programs 1 and 2 list the same names, so such a line gives 1.
  for (int program = 0; program <= 4; ++program)
    if (namesLine == NamesLineOf(program)) return program;
  // The fallback counts separators: one ';' precedes each signal name, so the count equals the
  // signal count. E.g. "TIME(s);X;Y;Z;U;V;W" has six and matches program 4's six columns.
  const auto fields = std::count(namesLine.begin(), namesLine.end(), ';');
  for (int program = 0; program <= 4; ++program)
    if (fields == static_cast<long>(SignalSetOf(program).columns.size())) return program;
  return -1;
}

}  // namespace quort61::trace
