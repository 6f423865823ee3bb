// `quort61` as a process against broken or hostile surroundings: files it
// cannot switch to, a deleted default file, a file-size limit, a wild
// PROGRAM value. None of these may end in a false success or a silent death.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

class CliFiles : public ::testing::Test {
 protected:
  // Runs quort61 in the test's folder; `shellPrefix` runs it through sh
  // with that command first (a ulimit).
  ProcessResult Run(const std::vector<std::string>& args, const std::string& shellPrefix = "") {
    ProcessRequest request;
    if (shellPrefix.empty()) {
      request.argv = {QUORT61_CLI_PATH};
    } else {
      request.argv = {"/bin/sh", "-c", shellPrefix + " && exec \"$0\" \"$@\"", QUORT61_CLI_PATH};
    }
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.unset = {"QUORT61_PIN", "QUORT61_NEW_PIN", "QUORT61_FRAME_LOG"};
    request.environment["QUORT61_COM1"] = dir.File("no-such-tty");
    request.workingDirectory = dir.Path().string();
    ProcessResult result = RunProcess(request);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  ProcessResult Expect(int exitCode, const std::vector<std::string>& args,
                       const std::string& shellPrefix = "") {
    ProcessResult result = Run(args, shellPrefix);
    EXPECT_EQ(result.exitCode, exitCode) << "quort61 " << ::testing::PrintToString(args)
                                         << "\nstdout:\n" << result.out << "stderr:\n"
                                         << result.err;
    return result;
  }

  // Names in the folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

TEST_F(CliFiles, LoadAndSaveAsFailWhenTheSwitchIsRefusedAndLeaveNoCopy) {
  Expect(0, {"program", "2"});
  const std::string settings = ReadFileBytes(dir.File("QUORT61-Tool.ini"));
  const auto files = Files();

  for (const char* command : {"load", "save-as"}) {
    const auto result = Expect(1, {"--yes", command, "two\nlines.cfg"});
    EXPECT_NE(result.err.find("Item CFG_FILE not written: the value holds a line break"),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(ReadFileBytes(dir.File("QUORT61-Tool.ini")), settings);
}

TEST_F(CliFiles, ADeletedDefaultConfigurationFileCostsOneStartOnly) {
  Expect(0, {"program", "1"});
  std::filesystem::remove(dir.File("QUORT61-Tool.cfg"));

  const auto first = Expect(1, {"show"});
  EXPECT_NE(first.err.find("File " + dir.File("QUORT61-Tool.cfg") + " not found"),
            std::string::npos)
      << first.err;
  const auto second = Expect(0, {"show"});
  EXPECT_NE(second.out.find("PROG3_INPUT_FILTER=5\n"), std::string::npos) << second.out;
}

TEST_F(CliFiles, AFileSizeLimitFailsTheWriteWithAMessageAndLeavesNoTemporaryFile) {
  Expect(0, {"program", "3"});
  Expect(0, {"set", "MUTING_MAX_TIME", "120"});
  const std::string config = ReadFileBytes(dir.File("QUORT61-Tool.cfg"));

  // 1 block: far below the size of the configuration file.
  const auto result = Expect(1, {"set", "MUTING_MAX_TIME", "130"}, "ulimit -f 1");
  EXPECT_NE(result.err.find("File " + dir.File("QUORT61-Tool.cfg") + " could not be written"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileBytes(dir.File("QUORT61-Tool.cfg")), config);
  for (const auto& name : Files()) EXPECT_NE(name[0], '.') << "temporary file left: " << name;
}

TEST_F(CliFiles, AProgramValueOutsideZeroToFourIsNamedWithItsFile) {
  Expect(0, {"program", "2"});
  for (const char* wild : {"-1", "99999999999"}) {
    std::string text = ReadFileBytes(dir.File("QUORT61-Tool.cfg"));
    const auto at = text.find("PROGRAM=");
    text.replace(at, text.find("\r\n", at) - at, std::string("PROGRAM=") + wild);
    WriteFileBytes(dir.File("QUORT61-Tool.cfg"), text);

    const auto result = Expect(1, {"show"});
    EXPECT_NE(result.err.find(std::string("The PROGRAM value \"") + wild + "\" of file " +
                              dir.File("QUORT61-Tool.cfg") +
                              " is not a program number (0 … 4)."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("2147483647"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Nothing acts on the page the file did not choose: no values shown or
  // stored, nothing sent to a device (none answers here).
  const std::string config = ReadFileBytes(dir.File("QUORT61-Tool.cfg"));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--yes", "write"}, {"compare"}, {"set", "MUTING_MAX_TIME", "130"}}) {
    const auto result = Expect(1, command);
    EXPECT_NE(result.err.find("choose one with `quort61 program N`"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Communication error"), std::string::npos) << result.err;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("QUORT61-Tool.cfg")), config);
  // A key that names its program still works.
  Expect(0, {"set", "PROG2_MUTING_MAX_TIME", "130"});
  // Choosing a program stores a valid number again.
  Expect(0, {"program", "4"});
  EXPECT_EQ(Run({"show"}).err, "");
}

}  // namespace
}  // namespace quort61::test
