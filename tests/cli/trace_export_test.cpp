// `quort61 trace-export`: a trace file as a Value Change Dump, read back by
// an independent reader (sigrok-cli).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// 900 rows at 0.1 s each span 0.0 s to 89.9 s, the range the export reports.
constexpr int kRows = 900;
// The nine bit columns in file order; the status is the tenth column, index 9.
const std::vector<std::string> kBits = {"A1", "A2", "B1", "B2", "C1", "ESPE", "OSSD", "RES", "RRO"};
// The status walks through these eight values; -2 is negative and must come back through the 16
// bit vector as two's complement.
const int kStates[] = {20, 100, 110, 130, 150, 160, 205, -2};

// Program 3: nine bits switching at their own pace, the status walking
// through its states.
int Cell(int row, int column) {
  // The status changes every 120 rows, or 12 s: rows 0–119 give 20 and rows 120–239 give 100; 900
  // rows reach index 7 at row 840, so there are eight values in all.
  if (column == 9) return kStates[(row / 120) % 8];
  // Bit c toggles every 30 + 7c rows (column 0 every 30 rows, column 8 every 86), so each bit has
  // its own period.
  return (row / (30 + 7 * column)) % 2;
}

std::string Program3Csv() {
  std::string text = "Start Time: 14:05:33\r\nTIME(s);A1;A2;B1;B2;C1;ESPE;OSSD;RES;RRO;Status\r\n";
  for (int r = 0; r < kRows; ++r) {
    char time[16];
    // "%06.1f" pads the time to six characters: row 123 gives "0012.3".
    std::snprintf(time, sizeof time, "%06.1f", r / 10.0);
    text += time;
    for (int c = 0; c < 10; ++c) text += ";" + std::to_string(Cell(r, c));
    text += "\r\n";
  }
  return text;
}

// Column `column` of rows first .. last as "0110...".
std::string Samples(int column, int first, int last) {
  std::string out;
  // Any nonzero cell counts as 1.
  for (int r = first; r <= last; ++r) out += Cell(r, column) != 0 ? '1' : '0';
  return out;
}

class TraceExportTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(dir.File("run.csv"), Program3Csv()); }

  // The tool runs in the temporary folder, so relative file names resolve there; the arguments
  // follow the trace-export subcommand.
  ProcessResult Quort61(std::vector<std::string> args) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH, "trace-export"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.workingDirectory = dir.Path().string();
    return RunProcess(request);
  }

  // Signal name -> its samples, as sigrok-cli reads `vcd`.
  std::map<std::string, std::string> Sigrok(const std::string& vcd) {
    ProcessRequest request;
    request.argv = {"/usr/bin/sigrok-cli", "-I", "vcd", "-i", vcd, "-O", "bits:width=0"};
    const ProcessResult read = RunProcess(request);
    EXPECT_EQ(read.exitCode, 0) << "sigrok-cli (package sigrok-cli) must be installed\n"
                                << read.err;
    std::map<std::string, std::string> signals;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t colon = line.find(':');
      // Lines without a colon and META lines are skipped; a remainder made only of 0 and 1 once
      // spaces are removed is appended, so several lines for one signal join in order.
      if (colon == std::string::npos || line.rfind("META", 0) == 0) continue;
      // Samples come in groups of eight.
      std::string samples = line.substr(colon + 1);
      std::erase(samples, ' ');
      if (samples.find_first_not_of("01") == std::string::npos)
        signals[line.substr(0, colon)] += samples;
    }
    return signals;
  }

  TempDir dir;
};

TEST_F(TraceExportTest, SigrokReadsBackEveryBitSampleForSample) {
  // --bits-only writes only the nine bit signals, which sigrok reads back one to one.
  const ProcessResult bits = Quort61({"run.csv", "bits.vcd", "--bits-only"});
  ASSERT_EQ(bits.exitCode, 0) << bits.err;
  EXPECT_EQ(bits.out, "Saved 900 samples of program 3 (0.0 s to 89.9 s) to " +
                          dir.File("bits.vcd") + "\n");
  const auto read = Sigrok(dir.File("bits.vcd"));
  ASSERT_EQ(read.size(), kBits.size());
  for (size_t c = 0; c < kBits.size(); ++c)
    EXPECT_EQ(read.at(kBits[c]), Samples(static_cast<int>(c), 0, kRows - 1)) << kBits[c];

  // The full file: the same bits around the status vector, which libsigrok
  // 0.5 does not read, so its value lines are left out for it here.
  ASSERT_EQ(Quort61({"run.csv", "all.vcd"}).exitCode, 0);
  const std::string all = ReadFileBytes(dir.File("all.vcd"));
  // The date comes from the Start Time header, and a timescale of 100 ms makes each time stamp
  // equal to its row index.
  EXPECT_NE(all.find("$date\n\t14:05:33\n$end\n"), std::string::npos);
  EXPECT_NE(all.find("$timescale 100 ms $end\n"), std::string::npos);
  EXPECT_NE(all.find("$var wire 16 j Status $end\n"), std::string::npos);
  std::istringstream lines(all);
  std::string withoutVectors;
  int time = -1;
  int statusChanges = 0;
  for (std::string line; std::getline(lines, line);) {
    // A '#' line sets the current time, against which the following vector lines are checked.
    if (line.rfind('#', 0) == 0) time = std::stoi(line.substr(1));
    if (line.rfind('b', 0) == 0) {
      // A vector line is "b", 16 binary digits and " j", 19 characters in all; the cast to int16_t
      // turns the 16 digits back into a signed value such as -2.
      ASSERT_EQ(line.size(), 19u) << line;
      ASSERT_EQ(line.substr(17), " j");
      EXPECT_EQ(static_cast<int16_t>(std::stoul(line.substr(1, 16), nullptr, 2)),
                Cell(time, 9))
          << "at " << time;
      // A vector is written only at time 0 or where the status differs from the previous row.
      EXPECT_TRUE(time == 0 || Cell(time, 9) != Cell(time - 1, 9)) << "at " << time;
      ++statusChanges;
      continue;
    }
    withoutVectors += line + "\n";
  }
  EXPECT_EQ(statusChanges, 8);  // the first row, then every 12 s
  // The last time stamp is #900, one step after the last row, 899.
  EXPECT_EQ(time, kRows);
  WriteFileBytes(dir.File("stripped.vcd"), withoutVectors);
  EXPECT_EQ(Sigrok(dir.File("stripped.vcd")), read);
}

TEST_F(TraceExportTest, FromAndToTakeTheSamplesBetweenThemWithTheirTimes) {
  const ProcessResult part =
      Quort61({"run.csv", "part.vcd", "--bits-only", "--from", "12.3", "--to", "45.6"});
  ASSERT_EQ(part.exitCode, 0) << part.err;
  EXPECT_NE(part.out.find("Saved 334 samples of program 3 (12.3 s to 45.6 s)"),
            std::string::npos)
      << part.out;
  EXPECT_NE(ReadFileBytes(dir.File("part.vcd")).find("#123\n$dumpvars\n"), std::string::npos);
  const auto read = Sigrok(dir.File("part.vcd"));
  for (size_t c = 0; c < kBits.size(); ++c)
    EXPECT_EQ(read.at(kBits[c]), Samples(static_cast<int>(c), 123, 456)) << kBits[c];
}

TEST_F(TraceExportTest, FailuresSayWhyAndLeaveNoFileBehind) {
  // The columns X and Y fit no program page, so a program has to be named.
  WriteFileBytes(dir.File("odd.csv"), "Start Time: 14:05:33\r\nTIME(s);X;Y\r\n0000.0;1;0\r\n");
  // A folder in place of the target file makes the write fail, in the same way a missing folder
  // does.
  std::filesystem::create_directory(dir.File("folder.vcd"));
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"missing.csv", "out.vcd"}, "File " + dir.File("missing.csv") + " could not be read"},
      {{"odd.csv", "out.vcd"},
       "The signals of " + dir.File("odd.csv") + " belong to no page: choose one with "
                                                 "--program N."},
      {{"run.csv", "out.vcd", "--from", "95"},
       "has no samples from 95.0 s on: it runs from 0.0 s to 89.9 s."},
      {{"run.csv", "out.vcd", "--from", "5", "--to", "4"}, "--to must not be earlier than --from."},
      {{"run.csv", "no/such/folder/out.vcd"},
       "File " + dir.File("no/such/folder/out.vcd") + " could not be written\n(No such file"},
      {{"run.csv", "folder.vcd"}, "File " + dir.File("folder.vcd") + " could not be written\n("},
  };
  for (const auto& c : cases) {
    const ProcessResult failed = Quort61(c.args);
    EXPECT_EQ(failed.exitCode, 1) << c.args[0];
    // Each failure exits with code 1 and starts on stderr with the caption "Save trace as VCD".
    EXPECT_NE(failed.err.find("Save trace as VCD\n"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find(c.text), std::string::npos) << failed.err;
  }
  // Only the inputs, the folder and files with the tool's own name prefix may remain; no partial
  // output file is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "run.csv" || name == "odd.csv" || name == "folder.vcd" ||
                name.rfind("QUORT61-Tool.", 0) == 0)
        << "left behind: " << name;
  }
}

}  // namespace
}  // namespace quort61::test
