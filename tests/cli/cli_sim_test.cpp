// `quort61` as a process, in a folder of its own, against quort61-sim on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

// Counts overlapping matches, because each search restarts one character after the last hit: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CliTest : public ::testing::Test {
 protected:
  // Every simulator runs without line timing. Calling again replaces the simulator held before.
  void StartSim(std::vector<std::string> args) {
    args.push_back("--no-line-timing");
    sim = std::make_unique<SimProcess>(args);
  }

  // QUORT61_PIN and QUORT61_NEW_PIN are unset in the child unless the test passes them, so values
  // from the surrounding shell never reach it. QUORT61_COM1 points at the simulator, or at a
  // missing path in the folder, and try_emplace keeps any value the test gave.
  ProcessResult Run(const std::vector<std::string>& args,
                    std::map<std::string, std::string> environment = {}) {
    ProcessRequest request;
    request.argv = {QUORT61_CLI_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    for (const char* secret : {"QUORT61_PIN", "QUORT61_NEW_PIN"})
      if (!environment.count(secret)) request.unset.push_back(secret);
    environment.try_emplace("QUORT61_COM1", sim ? sim->LinkPath() : dir.File("no-such-tty"));
    request.environment = std::move(environment);
    request.workingDirectory = dir.Path().string();
    ProcessResult result = RunProcess(request);
    EXPECT_FALSE(result.timedOut) << "quort61 " << ::testing::PrintToString(args);
    return result;
  }

  // Runs and expects `exitCode`, showing the output when it differs.
  ProcessResult Expect(int exitCode, const std::vector<std::string>& args,
                       std::map<std::string, std::string> environment = {}) {
    ProcessResult result = Run(args, std::move(environment));
    EXPECT_EQ(result.exitCode, exitCode) << "quort61 " << ::testing::PrintToString(args)
                                         << "\nstdout:\n" << result.out << "stderr:\n"
                                         << result.err;
    return result;
  }

  // The value of `key` in the configuration file (first occurrence).
  std::string Item(const std::string& key) const {
    return CfgFileItem(dir.File("QUORT61-Tool.cfg"), key);
  }

  int BothHolding(int address) const {
    return sim->BothHolding(address);
  }

  TempDir dir;
  std::unique_ptr<SimProcess> sim;
};

TEST_F(CliTest, UsageErrorsExitWith2AndHelpWith0) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"--help"}, 0},
      {{"set", "--help"}, 0},
      {{}, 2},
      {{"bogus"}, 2},
      {{"program", "5"}, 2},
      {{"program"}, 2},
      {{"--port", "9", "release"}, 2},
      {{"show", "PROG9_"}, 2},
      {{"set", "NO_SUCH_KEY", "1"}, 2},
      {{"set", "SEL_INPUT_A1", "NOT IN1"}, 2},
      {{"set-pin", "1234"}, 2},  // PINs never travel on the command line
  };
  // Help exits 0; every malformed call exits 2.
  for (const auto& c : cases) Expect(c.exitCode, c.args);
  const auto help = Run({"--help"});
  // Help must name every command and both PIN variables.
  for (const char* command : {"release", "read", "compare", "write", "set-pin", "program", "show",
                              "set", "load", "save-as", "QUORT61_PIN", "QUORT61_NEW_PIN"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

TEST_F(CliTest, FirstRunCreatesTheDefaultFilesAndSelectsPrograms) {
  // The first run creates the default files and reports the missing ini on stderr, yet still exits
  // 0.
  const auto first = Expect(0, {"program", "1"});
  EXPECT_NE(first.err.find("Configuration file verify\nIni file not found or not updated:\n\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(Item("PROGRAM"), "1");
  const auto shown = Expect(0, {"show"});
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')), "PROG1_INPUT_FILTER=5");
  // show prints one line per program 1 parameter: 28 newlines.
  EXPECT_EQ(Occurrences(shown.out, "\n"), 28u);
  EXPECT_NE(Expect(0, {"show", "prog4"}).out.find("PROG4_OSSD_EDM_CHECK=0\n"), std::string::npos);

  Expect(0, {"program", "0"});
  // Exit 1, not 2: the command is valid, but the test program has nothing to show.
  Expect(1, {"show"});  // the test program has no parameters
}

TEST_F(CliTest, SetStoresLikeThePageFieldAndRefusesFieldsOfOtherPages) {
  Expect(0, {"program", "1"});
  // 0 is below the field's limit, so 0.1 is stored and reported. A key without a prefix goes to
  // the current program, PROG1.
  const auto limited = Expect(0, {"set", "MUTING_CON_TIME", "0"});
  EXPECT_EQ(Item("PROG1_MUTING_CON_TIME"), "0.1");
  EXPECT_NE(limited.err.find("stored 0.1"), std::string::npos) << limited.err;
  Expect(0, {"set", "PROG1_SENSOR_HOLD_TIME", "0.5"});
  EXPECT_EQ(Item("PROG1_SENSOR_HOLD_TIME"), "0.5");
  Expect(0, {"set", "SEL_INPUT_C1", "not in2"});
  // The text form of the choice is stored as its number, 13.
  EXPECT_EQ(Item("PROG1_SEL_INPUT_C1"), "13");
  // Refused with exit 2, and the item keeps 0.
  Expect(2, {"set", "SEL_INPUT_B1", "4"});  // only program 3 shows B1
  EXPECT_EQ(Item("PROG1_SEL_INPUT_B1"), "0");
}

TEST_F(CliTest, ReadOfProgram2WhileThePageShows1ThenCompareEqualAndDifferent) {
  StartSim({"--program", "2"});
  // A device that holds a consistent program 2 (B1 and B2 unused), with an
  // END_BY_ESPE_HOLD the file will not have.
  Expect(0, {"program", "2"});
  // The device gets 0.3 and the file then holds 0.9, with the page switched to program 1. The read
  // must therefore bring back both the device's program and its value.
  Expect(0, {"set", "END_BY_ESPE_HOLD", "0.3"});
  Expect(0, {"--yes", "write"});
  Expect(0, {"set", "END_BY_ESPE_HOLD", "0.9"});
  Expect(0, {"program", "1"});

  const auto read = Expect(0, {"--yes", "read"});
  EXPECT_NE(read.out.find("Program read\nFound program 2 (r.01.004) currently configured in "
                          "QUORT61.\n\nAll values of PC program page are now synchronized with "
                          "QUORT61.\n"),
            std::string::npos)
      << read.out;
  EXPECT_EQ(Item("PROGRAM"), "2");
  // The value read is stored with two decimals, while program 1's own item keeps 0.50.
  EXPECT_EQ(Item("PROG2_END_BY_ESPE_HOLD"), "0.30");
  EXPECT_EQ(Item("PROG1_END_BY_ESPE_HOLD"), "0.50");

  EXPECT_NE(Expect(0, {"--yes", "compare"}).out.find("Program compare\nEQUAL - OK\n\n"),
            std::string::npos);
  // Changing the file after the read makes compare report DIFFERENT with exit 1.
  Expect(0, {"set", "MUTING_HOLD_TIME", "4.5"});
  EXPECT_NE(Expect(1, {"--yes", "compare"}).out.find("Program compare\nDIFFERENT !!!\n\n"),
            std::string::npos);
}

TEST_F(CliTest, CompareIsDifferentAtOnceWhenTheDeviceRunsAnotherProgram) {
  // Any parameter read would fail: the verdict must come from register 3 alone.
  StartSim({"--program", "2", "--exception", "h1=4"});
  Expect(0, {"program", "1"});
  // The verdict is DIFFERENT with exit 1 and no communication error, although the simulator is set
  // to answer reads with an exception.
  const auto compare = Expect(1, {"--yes", "compare"});
  EXPECT_NE(compare.out.find("DIFFERENT !!!"), std::string::npos) << compare.out;
  EXPECT_EQ(compare.err.find("Communication error"), std::string::npos) << compare.err;
}

TEST_F(CliTest, WriteSendsTheMuteTestMasksAndRoundsTimesHalfToEven) {
  StartSim({"--program", "1"});
  Expect(0, {"program", "3"});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"SEL_INPUT_A1", "1"}, {"SEL_INPUT_A2", "2"}, {"SEL_INPUT_B1", "4"},
           {"SEL_INPUT_B2", "3"}, {"MUTING_TEST", "1"}, {"SENSOR_HOLD_TIME", "0.29"}})
    Expect(0, {"set", key, value});

  const auto write = Expect(0, {"--yes", "write"});
  EXPECT_NE(write.out.find("Program write\nTransferred current PC program page to QUORT61.\n"),
            std::string::npos);
  // Read back from both processors: 3, 255 and 29, the last from SENSOR_HOLD_TIME 0.29.
  EXPECT_EQ(BothHolding(3), 3);
  EXPECT_EQ(BothHolding(4), 255);
  EXPECT_EQ(BothHolding(13), 29);

  Expect(0, {"program", "1"});
  Expect(0, {"set", "MUTING_TEST", "1"});
  Expect(0, {"--yes", "write"});
  // Program 1 gives 63 with MUTING_TEST on and 15 with it off.
  EXPECT_EQ(BothHolding(3), 1);
  EXPECT_EQ(BothHolding(4), 63);
  Expect(0, {"set", "MUTING_TEST", "0"});
  Expect(0, {"--yes", "write"});
  EXPECT_EQ(BothHolding(4), 15);
}

TEST_F(CliTest, WithoutATerminalOrYesEveryQuestionIsCancelled) {
  StartSim({"--program", "3"});
  Expect(0, {"program", "1"});
  // With no --yes and no terminal the question is answered Cancel: exit 1, and the device still
  // holds 3.
  const auto write = Expect(1, {"write"});
  EXPECT_NE(write.err.find("Program write\nCurrent PC program page will be copied to QUORT61."),
            std::string::npos);
  EXPECT_NE(write.err.find("-> Cancel"), std::string::npos) << write.err;
  EXPECT_EQ(BothHolding(3), 3);
  // The read is cancelled too, so PROGRAM stays 1.
  Expect(1, {"read"});
  EXPECT_EQ(Item("PROGRAM"), "1");
}

TEST_F(CliTest, OlderFirmwareWarnsOncePerOperationAndLeavesRegisters29And30Alone) {
  StartSim({"--release", "r.01.003", "--program", "3"});
  Expect(0, {"program", "3"});
  Expect(0, {"set", "END_BY_ESPE_HOLD", "0.77"});
  const std::string warning = "QUORT61 firmware not updated\nThe following parameters";

  // read, compare and write each warn exactly once and still succeed without a communication
  // error.
  for (const char* command : {"read", "compare", "write"}) {
    const auto run = Expect(0, {"--yes", command});
    EXPECT_EQ(Occurrences(run.err, warning), 1u) << command << ":\n" << run.err;
    EXPECT_EQ(run.err.find("Communication error"), std::string::npos) << command;
  }
  // The file keeps the values the older device could not supply.
  EXPECT_EQ(Item("PROG3_END_BY_ESPE_HOLD"), "0.77");
  EXPECT_EQ(Item("PROG3_BELT_STOP_TIME"), "3.0");

  const auto release = Expect(0, {"release"});
  EXPECT_EQ(release.out,
            "QUORT61 firmware release read\nFound firmware release r.01.003 currently "
            "programmed into QUORT61.\n");
  // release reports the firmware without the warning.
  EXPECT_EQ(Occurrences(release.err, warning), 0u);
}

TEST_F(CliTest, PinGateAsksNothingForPin0AndRefusesABadPin) {
  StartSim({"--pin", "0", "--program", "3"});
  Expect(0, {"program", "1"});
  const auto open = Expect(0, {"--yes", "write"});
  // With PIN 0 on the device no PIN is asked for, and the write goes through.
  EXPECT_EQ(open.err.find("PIN request"), std::string::npos) << open.err;
  EXPECT_EQ(BothHolding(3), 1);

  // A second simulator, now guarded by PIN 1234.
  sim = std::make_unique<SimProcess>(std::vector<std::string>{"--pin", "1234", "--program", "3",
                                                              "--no-line-timing"});
  const auto bad = Expect(1, {"--yes", "write"}, {{"QUORT61_PIN", "1111"}});
  EXPECT_NE(bad.err.find("PIN request\nBad PIN number\n"), std::string::npos) << bad.err;
  EXPECT_EQ(BothHolding(3), 3);
  // Without QUORT61_PIN the write stops as well, naming the variable.
  const auto none = Expect(1, {"--yes", "write"});
  EXPECT_NE(none.err.find("QUORT61_PIN not set"), std::string::npos) << none.err;

  const auto good = Expect(0, {"--yes", "write"}, {{"QUORT61_PIN", "1234"}});
  EXPECT_EQ(BothHolding(3), 1);
  // Neither PIN may appear in any output stream.
  for (const auto* output : {&bad.out, &bad.err, &good.out, &good.err}) {
    EXPECT_EQ(output->find("1111"), std::string::npos);
    EXPECT_EQ(output->find("1234"), std::string::npos);
  }
}

TEST_F(CliTest, SetPinRefusesOutOfRangeAndWritesFromTheEnvironment) {
  StartSim({"--pin", "0"});
  // 10000 is out of range: exit 1, and register 2 stays 0.
  const auto out = Expect(1, {"set-pin"}, {{"QUORT61_NEW_PIN", "10000"}});
  EXPECT_NE(out.err.find("PIN setting\nPIN number out of range (0\xC3\xB7" "9999)\n"),
            std::string::npos)
      << out.err;
  EXPECT_EQ(BothHolding(2), 0);
  // With no QUORT61_NEW_PIN there is nothing to answer with, so the command ends with exit 1.
  Expect(1, {"set-pin"});  // nothing to answer with: cancelled

  const auto set = Expect(0, {"set-pin"}, {{"QUORT61_NEW_PIN", "4321"}});
  EXPECT_EQ(set.out, "PIN setting\nPIN transferred into QUORT61.\n");
  EXPECT_EQ(BothHolding(2), 4321);
  // The new PIN is not echoed on stderr.
  EXPECT_EQ(set.err.find("4321"), std::string::npos);
  // Passes the current PIN in QUORT61_PIN to set the PIN back to 0.
  Expect(0, {"set-pin"}, {{"QUORT61_PIN", "4321"}, {"QUORT61_NEW_PIN", "0"}});
  EXPECT_EQ(BothHolding(2), 0);
}

TEST_F(CliTest, LinkFailurePartWayThroughAWriteIsReportedOnceAndNothingFurtherIsWritten) {
  // Identity, PIN, register 3, registers 1 and 5 (two processors each): the
  // write of register 6 goes unanswered.
  StartSim({"--silent-after", "10", "--program", "3"});
  Expect(0, {"program", "3"});
  Expect(0, {"set", "SEL_INPUT_A1", "3"});
  Expect(0, {"set", "SEL_INPUT_A2", "4"});
  Expect(0, {"set", "SEL_INPUT_B1", "2"});

  // Exactly one communication error is reported, and no success line is printed.
  const auto write = Expect(1, {"--yes", "write"});
  EXPECT_EQ(Occurrences(write.err, "Communication error"), 1u) << write.err;
  EXPECT_NE(write.err.find("Communication error\nTimeout: replay not received\n"),
            std::string::npos);
  EXPECT_EQ(write.out.find("Transferred"), std::string::npos);
  EXPECT_EQ(BothHolding(5), 3);
  EXPECT_EQ(sim->Holding(2, 6), 2);
  EXPECT_EQ(BothHolding(7), 4);
}

TEST_F(CliTest, OnlineModeLastsAcrossRunsFromReadThroughSetWriteAndCompare) {
  StartSim({"--program", "2"});
  Expect(0, {"program", "3"});
  // Before any Online read, show exits 1 with a hint to read first.
  const auto never = Expect(1, {"--online", "show"});
  EXPECT_NE(never.err.find("No Online values have been read from QUORT61.\n"
                           "Run `quort61 --online read` first."),
            std::string::npos)
      << never.err;

  const auto read = Expect(0, {"--online", "read"});
  EXPECT_NE(read.out.find("Found program 2 currently configured in QUORT61"), std::string::npos)
      << read.out;
  EXPECT_NE(read.out.find("\nONLINE_MUTING_MAX_TIME=300\n"), std::string::npos) << read.out;
  // An Online read leaves the page's PROGRAM at 3, although the device runs 2.
  EXPECT_EQ(Item("PROGRAM"), "3");

  // The lower-case key is accepted and printed as ONLINE_MUTING_MAX_TIME.
  const auto set = Expect(0, {"--online", "set", "muting_max_time", "120"});
  EXPECT_EQ(set.out, "ONLINE_MUTING_MAX_TIME=120\n");
  // Not read again: the edit is still there, and the device is different.
  EXPECT_NE(Expect(0, {"--online", "show"}).out.find("ONLINE_MUTING_MAX_TIME=120\n"),
            std::string::npos);
  EXPECT_NE(Expect(1, {"--yes", "--online", "compare"}).out.find("DIFFERENT !!!"),
            std::string::npos);

  const auto write = Expect(0, {"--yes", "--online", "write"});
  EXPECT_NE(write.out.find("All values of QUORT61 are now synchronized"), std::string::npos);
  // The write puts 120 into both processors and leaves program 2 running; compare is then EQUAL.
  EXPECT_EQ(BothHolding(16), 120);
  EXPECT_EQ(BothHolding(3), 2);
  EXPECT_NE(Expect(0, {"--yes", "--online", "compare"}).out.find("EQUAL - OK"),
            std::string::npos);
  EXPECT_EQ(Item("PROG3_MUTING_MAX_TIME"), "300");  // the PC page is untouched
}

TEST_F(CliTest, OnlineValuesTheRecordDoesNotDescribeAreRefused) {
  // No device: entering the Online mode fails and leaves nothing to work on.
  const auto missing = Expect(1, {"--online", "read"});
  // With no simulator, COM1 names a missing path, so the read fails with exit 1 and the write
  // after it has nothing to send.
  EXPECT_NE(missing.err.find("Communication error\nCOM1 port not available"), std::string::npos)
      << missing.err;
  Expect(1, {"--online", "write"});

  StartSim({"--program", "4"});
  Expect(0, {"--online", "read"});
  EXPECT_NE(Expect(0, {"--online", "show"}).out.find("ONLINE_SEL_INPUT_B1=4\n"),
            std::string::npos);
  // The Online values are tied to the port they were read through, so asking through COM2 exits 1.
  const auto otherPort = Expect(1, {"--online", "--port", "2", "show"});
  EXPECT_NE(otherPort.err.find("read through COM1, not through COM2"), std::string::npos)
      << otherPort.err;
  // An Offline command combined with --online is a usage error.
  Expect(2, {"--online", "program", "1"});  // an Offline command

  // Keys rewritten behind the record's back (another read, another tool).
  std::string text = ReadFileBytes(dir.File("QUORT61-Tool.cfg"));
  // Puts a 1 in front of the stored ONLINE_AUTO_RES_TIME value, so the file no longer matches what
  // was read and show refuses. A new read accepts the file again.
  const std::string line = "ONLINE_AUTO_RES_TIME=";
  text.insert(text.find(line) + line.size(), "1");
  WriteFileBytes(dir.File("QUORT61-Tool.cfg"), text);
  EXPECT_NE(Expect(1, {"--online", "show"}).err.find("have changed since they were read"),
            std::string::npos);
  Expect(0, {"--online", "read"});
  Expect(0, {"--online", "show"});

  // Another configuration file has no Online values of this device.
  Expect(0, {"save-as", "other.cfg"});
  // other.cfg, now current after save-as, holds no Online values of this device; loading the first
  // file back restores them.
  Expect(1, {"--online", "show"});
  Expect(0, {"load", dir.File("QUORT61-Tool.cfg")});
  Expect(0, {"--online", "show"});

  // An Offline write puts the PC page into the device: the Online values read
  // before no longer describe it.
  Expect(0, {"program", "1"});
  Expect(0, {"--yes", "write"});
  // After an Offline write the stored Online values are refused.
  Expect(1, {"--online", "show"});

  // The test program has no Online values.
  sim = std::make_unique<SimProcess>(
      std::vector<std::string>{"--program", "0", "--no-line-timing"});
  // Program 0 reads successfully but has no Online values, so set exits 1.
  const auto test = Expect(0, {"--online", "read"});
  EXPECT_NE(test.out.find("no Online values"), std::string::npos) << test.out;
  Expect(1, {"--online", "set", "MUTING_MAX_TIME", "100"});
}

TEST_F(CliTest, OnlineWriteGoesOnlyIntoTheDeviceReadStillRunningItsProgram) {
  StartSim({"--program", "3"});
  Expect(0, {"--online", "read"});
  Expect(0, {"--online", "set", "muting_max_time", "120"});
  // Another device (or this one switched meanwhile) running program 1, and
  // one running the same program with another firmware release.
  struct Case {
    std::vector<std::string> sim;
    std::string why;
  };
  const Case cases[] = {
      {{"--program", "1"}, "It runs program 1; the Online values are those of program 3."},
      {{"--program", "3", "--release", "r.01.005"}, "Its identity answer"},
  };
  // Each case swaps in another simulator. The refusal says why it is not the device that was read,
  // and nothing on it changes.
  for (const auto& c : cases) {
    StartSim(c.sim);
    const auto refused = Expect(1, {"--yes", "--online", "write"});
    EXPECT_NE(refused.err.find("The device on COM1 is not the one read: run `quort61 --online "
                               "read` first.\n" + c.why),
              std::string::npos)
        << refused.err;
    // The program argument in c.sim ("1" or "3") is what register 3 must still hold.
    EXPECT_EQ(BothHolding(3), std::stoi(c.sim[1]));
    EXPECT_NE(BothHolding(16), 120);
  }
  StartSim({"--program", "3"});
  // A device with the program and release that were read accepts the write.
  Expect(0, {"--yes", "--online", "write"});
  EXPECT_EQ(BothHolding(16), 120);
}

TEST_F(CliTest, ReadingTheOnlineValuesAgainAsksBeforeDroppingUnwrittenEdits) {
  StartSim({"--program", "1"});
  Expect(0, {"--online", "read"});
  Expect(0, {"--online", "set", "MUTING_MAX_TIME", "150"});
  // Reading again over unwritten edits asks first. Without --yes the question is cancelled, the
  // run exits 1, and the edit stays.
  const auto refused = Expect(1, {"--online", "read"});
  EXPECT_NE(refused.err.find("Online mode exit\nThe current PC program page has been modified"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Item("ONLINE_MUTING_MAX_TIME"), "150");
  // With --yes the edit is dropped, and the device's 300 is read back.
  Expect(0, {"--yes", "--online", "read"});
  EXPECT_EQ(Item("ONLINE_MUTING_MAX_TIME"), "300");
  // Written values are no edits: a new read asks nothing.
  Expect(0, {"--online", "set", "MUTING_MAX_TIME", "150"});
  Expect(0, {"--yes", "--online", "write"});
  Expect(0, {"--online", "read"});
  EXPECT_EQ(Item("ONLINE_MUTING_MAX_TIME"), "150");
}

TEST_F(CliTest, SetRefusesWhatAScriptDidNotMeanBeforeStoringAnything) {
  Expect(0, {"program", "1"});
  struct Case {
    const char* key;
    const char* value;
    const char* message;  // in stderr
  };
  const Case refused[] = {
      {"MUTING_MAX_TIME", "2,5", "MUTING_MAX_TIME has a resolution of 1; \"2,5\" is finer"},
      {"MUTING_MAX_TIME", "2,", "MUTING_MAX_TIME takes a plain decimal number (a whole number"},
      {"SENSOR_HOLD_TIME", "0,5,1", "is not one"},
      {"MUTING_MAX_TIME", "abc", "\"abc\" is not one"},
      {"MUTING_MAX_TIME", "1e3", "\"1e3\" is not one"},
      {"MUTING_MAX_TIME", "12abc", "\"12abc\" is not one"},
      {"MUTING_MAX_TIME", "", "\"\" is not one"},
      {"MUTING_MAX_TIME", "150.7", "MUTING_MAX_TIME has a resolution of 1; \"150.7\" is finer"},
      {"MUTING_CON_TIME", "0.25", "MUTING_CON_TIME has a resolution of 0.1; \"0.25\" is finer"},
      {"SENSOR_HOLD_TIME", "0.125", "has a resolution of 0.01"},
      {"SENSOR_HOLD_TIME", ".5", "(seconds with at most two decimals, for example 0.25)"},
      {"SENSOR_HOLD_TIME", "+0.5", "is not one"},
      {"MUTING_MAX_TIME", "000000000012", "at most 11 characters"},
      {"SEL_INPUT_A1", "9", "9 is not a value of SEL_INPUT_A1 (0 \"Not used\""},
      {"SEL_INPUT_A1", "-1", "is not a value"},
      {"SEL_INPUT_A1", "1.0", "is not a value"},
      {"MUTING_TEST", "2", "2 is not a value of MUTING_TEST (0 or 1)"},
      {"MUTING_TEST", "true", "is not a value"},
      {"PROG1_NO_SUCH", "1", "Unknown parameter PROG1_NO_SUCH"},
      {"PROG0_MUTING_TEST", "1", "Unknown parameter"},
  };
  // Every refusal exits 2, and the configuration file must stay the same byte for byte.
  const std::string before = ReadFileBytes(dir.File("QUORT61-Tool.cfg"));
  for (const auto& c : refused) {
    const auto run = Expect(2, {"set", c.key, c.value});
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.key << " " << c.value << ":\n"
                                                          << run.err;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("QUORT61-Tool.cfg")), before);

  struct Stored {
    const char* key;
    const char* value;
    const char* storedKey;
    const char* stored;
    bool warned;
  };
  // Keys match regardless of case and may carry another program's prefix. "0,25" is read with a
  // decimal comma and "08" is stored as 8. Values outside the limits are clamped with a warning,
  // as 5 → 10 and -1 → 0.1.
  const Stored stored[] = {
      {"muting_max_time", "150.0", "PROG1_MUTING_MAX_TIME", "150.0", false},
      {"Prog1_Muting_Max_Time", "5", "PROG1_MUTING_MAX_TIME", "10", true},  // clamps
      {"MUTING_CON_TIME", "0.20", "PROG1_MUTING_CON_TIME", "0.20", false},
      {"SENSOR_HOLD_TIME", "0,25", "PROG1_SENSOR_HOLD_TIME", "0.25", false},  // decimal comma
      {"MUTING_CON_TIME", "-1", "PROG1_MUTING_CON_TIME", "0.1", true},
      {"prog3_sel_input_b1", "2", "PROG3_SEL_INPUT_B1", "2", false},  // another page's field
      {"PROG2_MUTING_HOLD_TIME", "4.5", "PROG2_MUTING_HOLD_TIME", "4.5", false},
      {"SEL_INPUT_A1", "08", "PROG1_SEL_INPUT_A1", "8", false},
  };
  for (const auto& c : stored) {
    const auto run = Expect(0, {"set", c.key, c.value});
    EXPECT_EQ(Item(c.storedKey), c.stored) << c.key << " " << c.value;
    // stdout holds exactly the stored key and value.
    EXPECT_EQ(run.out, std::string(c.storedKey) + "=" + c.stored + "\n");
    EXPECT_EQ(run.err.find("outside the field's limits") != std::string::npos, c.warned)
        << run.err;
  }
  // A prefixed key is accepted only for a field that the program's page has.
  Expect(2, {"set", "PROG1_SEL_INPUT_B1", "2"});  // program 1 has no B1 field
  // Exit 1: the key is valid, but no Online values have been read.
  Expect(1, {"set", "ONLINE_MUTING_MAX_TIME", "100"});  // no Online values read
}

TEST_F(CliTest, UnknownCommandsAndEmptyFileNamesAreUsageErrors) {
  // An unknown command prints the usage as well, also after global options.
  const auto unknown = Expect(2, {"frobnicate"});
  EXPECT_NE(unknown.err.find("unknown command: frobnicate\n"), std::string::npos)
      << unknown.err;
  EXPECT_NE(unknown.err.find("Usage: quort61"), std::string::npos);
  EXPECT_NE(Expect(2, {"--yes", "--port", "2", "frob"}).err.find("unknown command: frob\n"),
            std::string::npos);
  for (const char* command : {"load", "save-as"}) {
    const auto empty = Expect(2, {command, ""});
    EXPECT_NE(empty.err.find("FILE must not be empty"), std::string::npos) << empty.err;
  }
  // None of these usage errors creates the ini file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("QUORT61-Tool.ini")));

  const auto help = Expect(0, {"--help"});
  for (const char* text : {"Environment:", "QUORT61_COMn", "QUORT61_FRAME_LOG", "QUORT61_PIN",
                           "QUORT61_NEW_PIN", "COM1 = " })
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  // Help shows the ports in use: COM1 from QUORT61_COM1, here the missing path Run sets when no
  // simulator runs, and COM2 at /dev/ttyS1.
  EXPECT_NE(help.out.find("COM1 = " + dir.File("no-such-tty") + " (QUORT61_COM1)\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("COM2 = /dev/ttyS1\n"), std::string::npos) << help.out;
}

TEST_F(CliTest, SaveAsAndLoadSwitchTheConfigurationFile) {
  Expect(0, {"program", "2"});
  // save-as records the new file as CFG_FILE, so later commands work on other.cfg and the first
  // file keeps PROGRAM=2.
  Expect(0, {"save-as", "other.cfg"});
  EXPECT_NE(ReadFileBytes(dir.File("QUORT61-Tool.ini")).find("CFG_FILE=" + dir.File("other.cfg")),
            std::string::npos);
  Expect(0, {"program", "4"});
  EXPECT_EQ(Item("PROGRAM"), "2") << "program 4 went to other.cfg";
  // Without --yes the question is cancelled, so overwriting an existing file and creating a
  // missing one both exit 1.
  Expect(1, {"save-as", "other.cfg"});  // exists: the question is cancelled
  Expect(1, {"load", "new.cfg"});       // missing: the question is cancelled
  // With --yes, load creates new.cfg from the current settings, including PROGRAM=4.
  Expect(0, {"--yes", "load", "new.cfg"});
  EXPECT_NE(ReadFileBytes(dir.File("new.cfg")).find("PROGRAM=4"), std::string::npos);
}

}  // namespace
}  // namespace quort61::test
