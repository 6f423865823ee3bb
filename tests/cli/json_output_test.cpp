// `quort61 --json`: one JSON document on stdout and nothing else there,
// against quort61-sim; exit codes as without it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

using nlohmann::json;

// The fixture is shared by every Json call in one test, so files written by an earlier run are
// seen by later ones.
class JsonTest : public ::testing::Test {
 protected:
  JsonTest() : sim({"--no-line-timing"}) {}

  // document stays a null json when stdout fails to parse; err keeps stderr for messages.
  struct Outcome {
    int exitCode;
    json document;
    std::string err;
  };

  // Runs `quort61 --json ARGS`; stdout must parse as exactly one document.
  Outcome Json(std::vector<std::string> args, int exitCode,
               const std::string& port = std::string()) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH, "--json"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    // An empty port points COM1 at the simulator; a caller's path, such as one that does not
    // exist, makes the link fail on purpose.
    request.environment = {{"QUORT61_COM1", port.empty() ? sim.LinkPath() : port}};
    // Unset so each run does not inherit PIN values from the environment the tests are started in.
    request.unset = {"QUORT61_PIN", "QUORT61_NEW_PIN"};
    request.workingDirectory = dir.Path().string();
    const ProcessResult result = RunProcess(request);
    // A wrong exit code is recorded without stopping, so the document is still parsed and checked.
    EXPECT_EQ(result.exitCode, exitCode) << ::testing::PrintToString(args) << "\n" << result.out
                                         << result.err;
    Outcome outcome{result.exitCode, json(), result.err};
    try {
      // Empty output also throws here.
      outcome.document = json::parse(result.out);  // trailing text fails the parse
    } catch (const json::exception& e) {
      ADD_FAILURE() << ::testing::PrintToString(args) << ": " << e.what() << "\n" << result.out;
    }
    return outcome;
  }

  // Declared before sim, so the directory is created first and removed last.
  TempDir dir;
  SimProcess sim;
};

// The order of these runs matters. The first compare is EQUAL; set then changes
// PROG3_MUTING_CON_TIME to 1.5, so the later compare returns DIFFERENT with exit code 1.
TEST_F(JsonTest, DeviceCommandsGiveTheirResults) {
  const json release = Json({"release"}, 0).document;
  EXPECT_EQ(release["command"], "release");
  EXPECT_EQ(release["release"], "r.01.004");
  ASSERT_EQ(release["messages"].size(), 1u);
  EXPECT_EQ(release["messages"][0]["caption"], "QUORT61 firmware release read");
  // The first run created the default files: said as a warning.
  EXPECT_EQ(release["warnings"][0]["caption"], "Configuration file verify");

  // With --yes the first question's answer is recorded as "OK".
  const json read = Json({"--yes", "read"}, 0).document;
  EXPECT_EQ(read["program"], 3);
  EXPECT_EQ(read["prefix"], "PROG3_");
  EXPECT_EQ(read["values"].size(), 28u);
  EXPECT_EQ(read["questions"][0]["answer"], "OK");

  const json equal = Json({"--yes", "compare"}, 0).document;
  EXPECT_EQ(equal["result"], "EQUAL");
  // rfind at position 0 returning 0 means the text starts with this prefix.
  EXPECT_EQ(equal["text"].get<std::string>().rfind("EQUAL - OK\n\n", 0), 0u) << equal;
  EXPECT_FALSE(equal.contains("error"));

  // The key is given without a prefix and is stored under PROG3_, the program that read reported.
  const json set = Json({"set", "MUTING_CON_TIME", "1.5"}, 0).document;
  EXPECT_EQ(set["key"], "PROG3_MUTING_CON_TIME");
  EXPECT_EQ(set["value"], "1.5");
  const json shown = Json({"show"}, 0).document;
  EXPECT_EQ(shown["values"]["PROG3_MUTING_CON_TIME"], "1.5");
  EXPECT_EQ(shown["values"].size(), 28u);

  const json different = Json({"--yes", "compare"}, 1).document;
  EXPECT_EQ(different["result"], "DIFFERENT");
  EXPECT_NE(different["text"].get<std::string>().find("DIFFERENT !!!"), std::string::npos)
      << different;

  // Cancelled without a terminal to ask: no verdict, the answer says why.
  const json cancelled = Json({"compare"}, 1).document;
  // Without --yes and with no terminal, the question is answered Cancel, so exit code 1 comes
  // without a result key.
  EXPECT_FALSE(cancelled.contains("result"));
  EXPECT_EQ(cancelled["questions"][0]["answer"], "Cancel");
}

// Usage errors (unknown key, command or mode) exit with 2; link and file errors exit with 1.
// detail is an empty string when there is nothing to add.
TEST_F(JsonTest, ErrorsGiveCaptionTextAndDetailWithTheUsualExitCodes) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string port;
    std::string caption;
    std::string text;
    std::string detail;
  } cases[] = {
      {{"release"}, 1, "/nonexistent/tty", "Communication error", "COM1 port not available",
       "COM1 = /nonexistent/tty: open: No such file or directory"},
      {{"set", "NO_SUCH_KEY", "1"}, 2, "", "quort61 set", "Unknown parameter NO_SUCH_KEY", ""},
      {{"bogus"}, 2, "", "quort61", "unknown command: bogus", ""},
      {{"trace-show", "missing.csv"}, 1, "", "Load current trace from a .CSV file",
       "File not found:\n" + dir.File("missing.csv"), ""},
      {{"--online", "program", "1"}, 2, "", "quort61 program",
       "program is an Offline command: it is not available in Online mode", ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Json(c.args, c.exitCode, c.port);
    const json& error = outcome.document["error"];
    EXPECT_EQ(error["caption"], c.caption) << outcome.document;
    EXPECT_EQ(error["text"], c.text) << outcome.document;
    EXPECT_EQ(error["detail"], c.detail) << outcome.document;
  }
}

// Semicolon-separated rows ending in CRLF, after a Start Time line and a header.
TEST_F(JsonTest, TraceShowGivesEverySignalWithItsChangesAndValues) {
  WriteFileBytes(dir.File("run.csv"),
                 "Start Time: 14:05:33\r\nTIME(s);ESPE;OSSD;ARES;RES;RRO;Status\r\n"
                 "0000.0;1;0;0;0;1;100\r\n0000.1;1;1;0;0;1;130\r\n0000.2;0;1;0;0;1;100\r\n");
  const json shown = Json({"trace-show", "run.csv", "--program", "4"}, 0).document;
  EXPECT_EQ(shown["file"], dir.File("run.csv"));
  EXPECT_EQ(shown["program"], 4);
  EXPECT_EQ(shown["rows"], 3);
  EXPECT_EQ(shown["startTime"], "14:05:33");
  // Expected 0.3 even though the last time stamp is 0.2.
  EXPECT_DOUBLE_EQ(shown["duration"].get<double>(), 0.3);
  ASSERT_EQ(shown["signals"].size(), 6u);
  // ESPE goes 1,1,0, so one change and distinct values {0,1}. Status goes 100,130,100, so two
  // changes and values {100,130}.
  EXPECT_EQ(shown["signals"][0], json({{"name", "ESPE"}, {"changes", 1}, {"values", {0, 1}}}));
  EXPECT_EQ(shown["signals"][5],
            json({{"name", "Status"}, {"changes", 2}, {"values", {100, 130}}}));
}

}  // namespace
}  // namespace quort61::test
