// The access password guards every quort61 command, as it guards the
// window; `quort61 set-password` changes it.
#include <gtest/gtest.h>

#include <filesystem>

#include "access/access_password.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

class PasswordCliTest : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), QUORT61_CLI_PATH);
    env[access::kPasswordDirVariable] = dir_.File("pw");
    ProcessRequest request;
    request.argv = args;
    request.environment = env;
    request.unset = {"QUORT61_PASSWORD", "QUORT61_NEW_PASSWORD"};
    request.workingDirectory = dir_.File("work");
    std::filesystem::create_directories(request.workingDirectory);
    return RunProcess(request);
  }
  std::string PasswordFile() const { return dir_.File("pw") + "/erp152st.spe"; }

  TempDir dir_;
};

TEST_F(PasswordCliTest, SetCheckAndRemove) {
  auto set = Run({"set-password"}, {{"QUORT61_NEW_PASSWORD", "abc"}});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(ReadFileBytes(PasswordFile()), "\xC6\xC5\xC4\r\n");
  EXPECT_EQ(set.out.find("abc"), std::string::npos);
  EXPECT_EQ(set.err.find("abc"), std::string::npos);

  // No password given: refused before the settings are even looked at.
  auto refused = Run({"show"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Password not valid"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("work/QUORT61-Tool.ini")));

  auto wrong = Run({"show"}, {{"QUORT61_PASSWORD", "abd"}});
  EXPECT_EQ(wrong.exitCode, 1);

  auto granted = Run({"show"}, {{"QUORT61_PASSWORD", "abc"}});
  EXPECT_EQ(granted.exitCode, 0) << granted.err;
  EXPECT_NE(granted.out.find("PROG3_INPUT_FILTER=5"), std::string::npos);

  // Changing needs the current password; an empty new one removes it.
  auto notChanged = Run({"set-password"}, {{"QUORT61_PASSWORD", "x"}, {"QUORT61_NEW_PASSWORD", ""}});
  EXPECT_EQ(notChanged.exitCode, 1);
  EXPECT_TRUE(std::filesystem::exists(PasswordFile()));
  auto removed = Run({"set-password"}, {{"QUORT61_PASSWORD", "abc"}, {"QUORT61_NEW_PASSWORD", ""}});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(std::filesystem::exists(PasswordFile()));
  EXPECT_EQ(Run({"show"}).exitCode, 0);
}

TEST_F(PasswordCliTest, NoTerminalAndNoNewPasswordIsNotCancel) {
  ASSERT_EQ(Run({"set-password"}, {{"QUORT61_NEW_PASSWORD", "abc"}}).exitCode, 0);
  // Nobody could answer: neither removed nor changed, and the way to do it
  // from a script is named.
  auto refused = Run({"set-password"}, {{"QUORT61_PASSWORD", "abc"}});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("QUORT61_NEW_PASSWORD"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("empty value to remove"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFileBytes(PasswordFile()), "\xC6\xC5\xC4\r\n");
  // Without any password set, likewise nothing is created or reported done.
  ASSERT_EQ(Run({"set-password"}, {{"QUORT61_PASSWORD", "abc"}, {"QUORT61_NEW_PASSWORD", ""}}).exitCode, 0);
  EXPECT_EQ(Run({"set-password"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(PasswordFile()));
}

}  // namespace
}  // namespace quort61::test
