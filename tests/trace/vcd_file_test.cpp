// The Value Change Dump text of a trace.
#include <gtest/gtest.h>

#include "trace/vcd_file.h"

namespace quort61::trace {
namespace {

// Program 4: ESPE OSSD ARES RES RRO, then Status.
VcdTrace Program4(std::vector<int16_t> cells) {
  // A 30-cell list gives 30 / 6 = 5 rows of ESPE, OSSD, ARES, RES, RRO and Status, in that column
  // order.
  VcdTrace trace;
  trace.program = 4;
  trace.names = {"ESPE", "OSSD", "ARES", "RES", "RRO", "Status"};
  trace.startTime = "14:05:33";
  // The row count is read before the move below, which leaves `cells` in an unspecified state.
  trace.rows = static_cast<int32_t>(cells.size() / 6);
  trace.cells = std::move(cells);
  return trace;
}

// Header shared by all cases: the five bit columns get identifiers a to e in column order; the
// Status declaration and the definitions end follow per test.
constexpr const char* kHeader =
    "$date\n\t14:05:33\n$end\n"
    "$version\n\tQUORT61-Tool\n$end\n"
    "$comment\n\tSignals trace of program 4, one sample every 100 ms; time 0 is the start of "
    "the trace\n$end\n"
    "$timescale 100 ms $end\n"
    "$scope module QUORT61 $end\n"
    "$var wire 1 a ESPE $end\n$var wire 1 b OSSD $end\n$var wire 1 c ARES $end\n"
    "$var wire 1 d RES $end\n$var wire 1 e RRO $end\n";

// Row 1 repeats row 0 and gets no time mark, and the closing mark is the row count, #5.
TEST(Vcd, FirstRowInDumpvarsThenOnlyChangesAtTheirRow) {
  const VcdTrace trace = Program4({1, 0, 0, 0, 1, 100,  //
                                   1, 0, 0, 0, 1, 100,  // nothing changes: no time
                                   1, 1, 0, 0, 1, 110,  //
                                   0, 1, 0, 1, 1, -1,   // -1: all sixteen bits
                                   0, 1, 0, 1, 1, -1});
  // Status 100 is b0000000001100100 and 110 is b0000000001101110, always printed as 16 binary
  // digits.
  EXPECT_EQ(FormatVcd(trace), std::string(kHeader) +
                                  "$var wire 16 f Status $end\n"
                                  "$upscope $end\n$enddefinitions $end\n"
                                  "#0\n$dumpvars\n1a\n0b\n0c\n0d\n1e\nb0000000001100100 f\n$end\n"
                                  "#2\n1b\nb0000000001101110 f\n"
                                  "#3\n0a\n1d\nb1111111111111111 f\n"
                                  "#5\n");
}

TEST(Vcd, BitsOnlyLeavesValueColumnsOutAndAnyNonZeroIsHigh) {
  // Only the change of a bit column to zero at row 2 gives an edge, written at 40 + 2.
  VcdTrace trace = Program4({1, 0, 0, 0, 1, 100,  //
                             7, 0, 0, 0, 1, 130,  // 1 -> 7 is no edge; the status is left out
                             0, 0, 0, 0, 1, 130});
  trace.bitsOnly = true;
  trace.firstRow = 40;  // rows from 4.0 s keep their times
  // No Status declaration and no b lines; the closing mark is 40 + 3 rows.
  EXPECT_EQ(FormatVcd(trace), std::string(kHeader) +
                                  "$upscope $end\n$enddefinitions $end\n"
                                  "#40\n$dumpvars\n1a\n0b\n0c\n0d\n1e\n$end\n"
                                  "#42\n0a\n"
                                  "#43\n");
}

// With an empty start time the text opens directly with $version.
TEST(Vcd, NoDateWithoutAStartTime) {
  VcdTrace trace = Program4({1, 0, 0, 0, 1, 100});
  trace.startTime.clear();
  const std::string text = FormatVcd(trace);
  EXPECT_EQ(text.find("$date"), std::string::npos);
  EXPECT_EQ(text.rfind("$version\n", 0), 0u);
}

}  // namespace
}  // namespace quort61::trace
