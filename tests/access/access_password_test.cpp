/*
 * Exercises the access password: where its file lives, how a Windows-1252 password is encoded per
 * level, and how the check and change commands talk to the user through scripted dialogs and what
 * they leave on disk. Before each test the fixture points the password folder at a fresh temporary
 * directory, and it clears the variable afterwards, so every test starts with no password file.
 * SetPassword stores a password through the change command itself and then empties the recorded
 * calls. Later assertions therefore see only the dialogs of the step being tested.
 */
#include "access/access_password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

class AccessPasswordTest : public ::testing::Test {
 protected:
  // The folder itself is not created here. The change command creates it on first save, while
  // tests that write the file by hand create it first.
  void SetUp() override { setenv(access::kPasswordDirVariable, dir_.File("pw").c_str(), 1); }
  // Removing the variable keeps this temporary folder from leaking into later tests in the same
  // process.
  void TearDown() override { unsetenv(access::kPasswordDirVariable); }

  // Sets a password through the command, with no password set before.
  void SetPassword(const std::string& password) {
    // With no password stored, the change command asks only for the new password and its
    // repetition, so two answers are enough. A stored password adds a first prompt for the current
    // one.
    dialogs_.inputAnswers = {password, password};
    ASSERT_EQ(access::ChangeAccessPassword(dialogs_, 0), 0);
    dialogs_.calls.clear();
  }

  TempDir dir_;
  ScriptedDialogs dialogs_;
};

TEST_F(AccessPasswordTest, FileNameFollowsTheLevel) {
  // The file name is fixed per level; the folder is whatever the variable names.
  EXPECT_EQ(access::PasswordFile(0), dir_.File("pw") + "/erp152st.spe");
  EXPECT_EQ(access::PasswordFile(1), dir_.File("pw") + "/erp151st.spe");
}

TEST_F(AccessPasswordTest, FolderDefaultsToTheUserConfigFolder) {
  // HOME is saved so it can be restored at the end; an unset HOME comes back as an empty string.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv(access::kPasswordDirVariable);
  // With the override variable gone, XDG_CONFIG_HOME takes precedence, and only without it does
  // the folder fall back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(access::PasswordDirectory(), "/x/conf/quort61-tool");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(access::PasswordDirectory(), "/home/u/.config/quort61-tool");
  setenv("HOME", home.c_str(), 1);
}

TEST_F(AccessPasswordTest, EncodingTable) {
  struct Case {
    std::string password;  // UTF-8
    int16_t level;
    std::string stored;
  };
  const Case cases[] = {
      {"abc", 0, "\xC6\xC5\xC4"},       // 198 197 196: reversed, each + 99
      {"\xC3\x88", 0, "\x2B"},          // code 200 wraps round to 43
      {"\xE2\x82\xAC", 0, "\xE3"},      // euro sign: Windows-1252 byte 0x80
      {"a", 1, std::string(1, '\xC5')}, // level 1 adds 100
  };
  for (const auto& c : cases) {
    // Conversion fails, rather than substituting, for characters outside Windows-1252 and for cut
    // UTF-8, as the two checks after the loop show.
    const auto bytes = access::ToWindows1252(c.password);
    ASSERT_TRUE(bytes) << c.password;
    EXPECT_EQ(access::EncodePassword(*bytes, c.level), c.stored) << c.password;
    // Decoding with the same level must give back the exact Windows-1252 bytes, so each case
    // checks the round trip and not only the stored form.
    EXPECT_EQ(access::DecodePassword(c.stored, c.level), *bytes) << c.password;
  }
  EXPECT_FALSE(access::ToWindows1252("\xE4\xB8\xAD"));  // a CJK character
  EXPECT_FALSE(access::ToWindows1252("\xC3"));          // cut UTF-8
}

TEST_F(AccessPasswordTest, NoFileAsksNothing) {
  // Without a password file, access is granted and no box is shown at all.
  EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 0);
  EXPECT_TRUE(dialogs_.Boxes().empty());
}

TEST_F(AccessPasswordTest, StoredFileBytesPermissionsAndDate) {
  const std::time_t before = std::time(nullptr);
  SetPassword("abc");
  const std::time_t after = std::time(nullptr);
  const std::string path = access::PasswordFile(0);
  // The file holds the encoded bytes followed by CR LF.
  EXPECT_EQ(ReadFileBytes(path), "\xC6\xC5\xC4\r\n");

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::tm stamp{};
  std::tm now{};
  localtime_r(&info.st_mtim.tv_sec, &stamp);
  localtime_r(&after, &now);
  // The modification time is set three calendar years back from the moment of saving. The year is
  // compared in local time, as the file stamp is.
  EXPECT_EQ(stamp.tm_year, now.tm_year - 3);
  // The system clock was left alone: it kept running forward.
  EXPECT_GE(std::time(nullptr), before);
  // Five seconds covers a slow run while still catching a clock that was moved and put back.
  EXPECT_LE(std::time(nullptr) - after, 5);
}

TEST_F(AccessPasswordTest, CheckAsksAndCompares) {
  // The last character is the one whose code wraps round in the encoding, so the check only passes
  // if that wrap is undone exactly.
  SetPassword("Secret\xC3\x88");
  dialogs_.inputAnswers.push_back("Secret\xC3\x88");
  EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 0);
  ASSERT_EQ(dialogs_.Boxes().size(), 1u);
  EXPECT_EQ(dialogs_.Boxes()[0].caption, "PASSWORD");
  EXPECT_EQ(dialogs_.Boxes()[0].text, "Enter password");
  EXPECT_TRUE(dialogs_.Boxes()[0].secret);

  // Each wrong answer differs in one way: the case of the first letter, the last character
  // missing, or nothing typed. Each must fail with exactly one error box.
  for (const std::string wrong : {"secret\xC3\x88", "Secret", ""}) {
    dialogs_.calls.clear();
    dialogs_.inputAnswers.push_back(wrong);
    EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 1) << wrong;
    const auto errors = dialogs_.Of(CallKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "Password verify");
    EXPECT_EQ(errors[0].text, "Password not valid");
  }
}

TEST_F(AccessPasswordTest, ChangeNeedsTheCurrentPassword) {
  SetPassword("old");
  dialogs_.inputAnswers = {"wrong"};
  // A wrong current password returns 1 and leaves the stored file byte for byte as it was.
  EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 1);
  EXPECT_EQ(ReadFileBytes(access::PasswordFile(0)), access::EncodePassword("old", 0) + "\r\n");

  dialogs_.calls.clear();
  dialogs_.inputAnswers = {"old", "new", "new"};
  EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 0);
  const auto inputs = dialogs_.Of(CallKind::Input);
  // There are three prompts in order: the current password, the new one, and the new one again.
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[1].text, "Enter new password");
  EXPECT_EQ(inputs[2].text, "Type the new password again");
  EXPECT_EQ(ReadFileBytes(access::PasswordFile(0)), access::EncodePassword("new", 0) + "\r\n");
}

TEST_F(AccessPasswordTest, NewPasswordTypedTwiceMustMatch) {
  SetPassword("old");
  // A second entry that differs, or Cancel on it, stores nothing (Cancel
  // must not count as the empty password that removes the file).
  for (const std::string second : {"nwe", ""}) {
    dialogs_.calls.clear();
    dialogs_.inputAnswers = {"old", "new", second};
    EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 1) << second;
    const auto errors = dialogs_.Of(CallKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "Password setting");
    EXPECT_EQ(errors[0].text, "The two entries of the new password differ: nothing is stored.");
    // The old password is still stored, checked against its own encoding rather than fixed bytes.
    EXPECT_EQ(ReadFileBytes(access::PasswordFile(0)), access::EncodePassword("old", 0) + "\r\n");
  }
}

TEST_F(AccessPasswordTest, EmptyFileHoldsTheEmptyPassword) {
  std::filesystem::create_directories(dir_.File("pw"));
  // An empty file, a file holding only the line end, and a file holding the single byte 0x1A are
  // all read as the empty password. An empty answer is accepted and any other answer is refused.
  for (const std::string content : {"", "\r\n", "\x1A"}) {
    WriteFileBytes(access::PasswordFile(0), content);
    dialogs_.calls.clear();
    dialogs_.inputAnswers = {""};
    // The content size labels a failure, since the bytes themselves print badly.
    EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 0) << content.size();
    EXPECT_TRUE(dialogs_.Of(CallKind::Error).empty()) << content.size();
    dialogs_.inputAnswers = {"x"};
    EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 1) << content.size();
  }
}

TEST_F(AccessPasswordTest, PasswordPathThatIsNoRegularFileIsRefusedWithoutWaiting) {
  std::filesystem::create_directories(dir_.File("pw"));
  const std::string path = access::PasswordFile(0);
  // A FIFO nobody writes to would block a plain open for ever.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Both a FIFO and a folder at the file's path are refused with 1 before any prompt. The error
  // detail joins the path and the reason with a CR.
  EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 1);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 1);
  const auto errors = dialogs_.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& error : errors) {
    EXPECT_EQ(error.text, "Password file cannot be read");
    EXPECT_EQ(error.detail, path + "\r" + "it is not a regular file");
  }
  EXPECT_TRUE(dialogs_.Of(CallKind::Input).empty());
}

TEST_F(AccessPasswordTest, LevelPrompts) {
  dialogs_.inputAnswers = {"x", "x"};
  ASSERT_EQ(access::ChangeAccessPassword(dialogs_, 1), 0);
  dialogs_.inputAnswers = {"x", ""};
  // An empty new password is taken without asking for it again, so this second call makes only two
  // prompts: current and new.
  ASSERT_EQ(access::ChangeAccessPassword(dialogs_, 1), 0);
  const auto inputs = dialogs_.Of(CallKind::Input);
  // Four prompts: new and repeated on the first call, current and new on the second.
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0].text, "Enter level 1 new password");
  EXPECT_EQ(inputs[1].text, "Type level 1 new password again");
  EXPECT_EQ(inputs[2].text, "Enter level 1 password");
}

TEST_F(AccessPasswordTest, EmptyNewPasswordDeletesTheFile) {
  SetPassword("abc");
  dialogs_.inputAnswers = {"abc", ""};
  EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 0);
  // An empty new password removes the file rather than storing an empty entry; with the file gone,
  // the check again asks nothing.
  EXPECT_FALSE(std::filesystem::exists(access::PasswordFile(0)));
  dialogs_.calls.clear();
  EXPECT_EQ(access::CheckAccessPassword(dialogs_, 0), 0);
  EXPECT_TRUE(dialogs_.Boxes().empty());
}

TEST_F(AccessPasswordTest, UnstorablePasswordsAreRefused) {
  // Outside Windows-1252; and the two characters whose level-0 code is CR or 26.
  for (const std::string bad : {"a\xE4\xB8\xAD", "\xC2\xAA", "x\xC2\xB7"}) {
    dialogs_.calls.clear();
    // Only one answer is queued. The refusal comes on the new password itself, and no file is
    // created.
    dialogs_.inputAnswers = {bad};
    EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 1) << bad;
    ASSERT_EQ(dialogs_.Of(CallKind::Error).size(), 1u);
    EXPECT_EQ(dialogs_.Of(CallKind::Error)[0].caption, "Password setting");
    EXPECT_FALSE(std::filesystem::exists(access::PasswordFile(0)));
  }
}

TEST_F(AccessPasswordTest, UnwritableFolderIsReported) {
  // A plain file where the folder should be: no one, root included, can
  // create the password file.
  WriteFileBytes(dir_.File("pw"), "not a folder");
  dialogs_.inputAnswers = {"abc", "abc"};
  // The folder cannot be created over the plain file, so saving fails with 1 and a single error
  // box.
  EXPECT_EQ(access::ChangeAccessPassword(dialogs_, 0), 1);
  ASSERT_EQ(dialogs_.Of(CallKind::Error).size(), 1u);
  EXPECT_EQ(dialogs_.Of(CallKind::Error)[0].text, "Password file cannot be written");
}

}  // namespace
}  // namespace quort61::test
