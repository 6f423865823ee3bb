#pragma once
// A trace as a Value Change Dump, for waveform viewers. One time unit is a
// sample (timescale 100 ms) and a row's time is its row number, so times
// read as in the trace file's TIME column:
//
//   $date 14:05:33 $end            the trace's start time, when known
//   $timescale 100 ms $end
//   $var wire 1 a ESPE $end        an on/off column: a 1-bit wire
//   $var wire 16 f Status $end     a value column: a 16-bit vector
//   #0 $dumpvars 1a b0000000001100100 f $end
//   #7 0a                          then only what changed, at its row
//   #12                            the end of the last sample
#include <cstdint>
#include <string>
#include <vector>

#include "trace/trace_buffer.h"

namespace quort61::trace {

struct VcdTrace {
  int program = 0;                 // whose signals the columns are (0 .. 4)
  std::vector<std::string> names;  // the columns' signal names
  std::string startTime;           // "HH:MM:SS"; "" leaves $date out
  int32_t firstRow = 0;            // row number of the first row in `cells`
  int32_t rows = 0;                // at least 1
  std::vector<int16_t> cells;      // rows x names.size(), row by row
  // Only the on/off columns: for readers that stop at the first value of a
  // vector (libsigrok 0.5 and the PulseView built on it).
  bool bitsOnly = false;
};

// Every row of the buffer with its page's signals and start time; no rows
// when it holds none.
VcdTrace VcdTraceOf(const TraceBuffer& buffer);

// The whole file. An on/off column is 1 for any value but 0; a value
// column's vector holds the 16 bits of the signed value (-1 is all ones).
std::string FormatVcd(const VcdTrace& trace);

// Writes through a temporary file renamed over `path`, so a failure leaves
// no half-written file. False with the system's reason.
bool WriteVcdFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace quort61::trace
