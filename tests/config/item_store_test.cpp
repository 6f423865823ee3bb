/*
 * Tests the key=value item store behind ReadItem and WriteItem on files with CRLF lines. It covers
 * how keys are matched and that writing an unchanged value leaves the file alone. Missing keys are
 * copied from the default configuration file under one "[Added by new release]" header. Failures
 * show an error, end the tool with code 1 and reset the default files. Further cases cover
 * WriteFileAtomically under a file size limit, refusal of values with line breaks, and writes
 * through a symbolic link.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "config/text_file.h"
#include "config_fixture.h"

namespace quort61::test {
namespace {

using ItemStore = ConfigTest;

// Holds two PROG1_INPUT_FILTER lines that differ only in the blank around "=", a header that
// contains "=", and a key repeated under a later section.
const std::string kSmall =
    "[General configuration]\r\n"
    "PROGRAM=3\r\n"
    "[Program 1]\r\n"
    "PROG1_INPUT_FILTER =7\r\n"
    "PROG1_INPUT_FILTER= 6\r\n"
    "[PROG1_MUTING_TEST=1]\r\n"
    "PROG1_SEL_INPUT_A1=2\r\n"
    "[Program 2]\r\n"
    "PROG1_SEL_INPUT_A1=8\r\n";

TEST_F(ItemStore, KeysAreExactTextBeforeTheFirstEqualsAndTheFirstOneWins) {
  WriteDefaults();
  const std::string path = dir_.File("small.cfg");
  WriteFileBytes(path, kSmall);

  // The blank before "=" belongs to the key; the blank after it to the value.
  EXPECT_EQ(Read(path, "PROG1_INPUT_FILTER "), "7");
  EXPECT_EQ(Read(path, "PROG1_INPUT_FILTER"), " 6");
  // The first of two equal keys wins, whatever section it stands in.
  EXPECT_EQ(Read(path, "PROG1_SEL_INPUT_A1"), "2");
  // Reading never changes the file.
  EXPECT_EQ(ReadFileBytes(path), kSmall);

  // Only the first PROG1_SEL_INPUT_A1, the one after the bracketed header, changes; the one under
  // [Program 2] keeps 8.
  Write(path, "PROG1_SEL_INPUT_A1", "4");
  EXPECT_TRUE(state.itemChanged);
  EXPECT_EQ(ReadFileBytes(path),
            "[General configuration]\r\nPROGRAM=3\r\n[Program 1]\r\nPROG1_INPUT_FILTER =7\r\n"
            "PROG1_INPUT_FILTER= 6\r\n[PROG1_MUTING_TEST=1]\r\nPROG1_SEL_INPUT_A1=4\r\n"
            "[Program 2]\r\nPROG1_SEL_INPUT_A1=8\r\n");
  // A successful write shows no dialog and ends nothing.
  EXPECT_TRUE(exitCodes.empty());
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(ItemStore, AHeaderLineIsNeverAnItem) {
  WriteDefaults();
  const std::string path = dir_.File("small.cfg");
  WriteFileBytes(path, kSmall);
  // "[PROG1_MUTING_TEST=1]" is a section header: the key is missing and is
  // repaired from the default file.
  EXPECT_EQ(Read(path, "PROG1_MUTING_TEST"), "0");
}

TEST_F(ItemStore, WritingTheStoredValueLeavesTheFileAlone) {
  WriteDefaults();
  // Puts both time stamps at a fixed past second, so any rewrite would show as a newer
  // modification time.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, state.configFile.c_str(), old, 0), 0);
  const std::string before = ReadFileBytes(state.configFile);

  // The default file already holds "4" for this key, so the values compare equal and nothing is
  // written.
  Write(state.configFile, "PROG3_SEL_INPUT_B1", "4");

  struct stat st;
  ASSERT_EQ(stat(state.configFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
  EXPECT_FALSE(state.itemChanged);
  // Text, not number: "4.0" is a change.
  Write(state.configFile, "PROG3_SEL_INPUT_B1", "4.0");
  EXPECT_TRUE(state.itemChanged);
}

TEST_F(ItemStore, MissingKeysAreRepairedFromTheDefaultFileUnderOneMark) {
  WriteDefaults();
  const std::string path = dir_.File("old.cfg");
  WriteFileBytes(path, "[General configuration]\r\nPROGRAM=1\r\n");

  // Both keys exist only in the default file. Each read appends the default value to old.cfg, and
  // the write of a third missing key appends the given value, all under one header.
  EXPECT_EQ(Read(path, "PROG4_END_BY_ESPE_HOLD"), "0.1");
  EXPECT_EQ(Read(path, "PROG2_BELT_STOP_TIME"), "3.0");
  Write(path, "PROG1_OSSD_EDM_CHECK", "0");
  EXPECT_EQ(ReadFileBytes(path),
            "[General configuration]\r\nPROGRAM=1\r\n[Added by new release]\r\n"
            "PROG4_END_BY_ESPE_HOLD=0.1\r\nPROG2_BELT_STOP_TIME=3.0\r\nPROG1_OSSD_EDM_CHECK=0\r\n");
  // A write of a missing key to a file without the mark adds the mark once.
  const std::string other = dir_.File("other.cfg");
  // There is no trailing CRLF; the store adds one before the header so the new lines do not join
  // "PROGRAM=1".
  WriteFileBytes(other, "PROGRAM=1");
  Write(other, "PROG1_MUTING_TEST", "1");
  EXPECT_EQ(ReadFileBytes(other), "PROGRAM=1\r\n[Added by new release]\r\nPROG1_MUTING_TEST=1\r\n");
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(ItemStore, LongLinesAndLargeFilesSurviveARewriteWhole) {
  WriteDefaults();
  const std::string path = dir_.File("large.cfg");
  // The 400-character value and 5000 extra lines make a file of tens of kilobytes, with the key to
  // change on the last line.
  std::string bytes = "[General configuration]\r\nTRACE_FILE=" + std::string(400, 'x') + "\r\n";
  for (int i = 0; i < 5000; ++i) bytes += "KEY_" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  bytes += "PROGRAM=3\r\n";
  WriteFileBytes(path, bytes);

  Write(path, "PROGRAM", "2");

  std::string expected = bytes;
  // Only the last line changes: rfind locates "PROGRAM=3", whose 9 characters become "PROGRAM=2".
  expected.replace(expected.rfind("PROGRAM=3"), 9, "PROGRAM=2");
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(Read(path, "TRACE_FILE"), std::string(400, 'x'));
}

// One failure scenario: which files to delete before the call, the key used, and the expected
// error caption and text. The caption also chooses between a read and a write.
struct FailureCase {
  const char* name;
  bool removeTarget;      // the file read or written is missing
  bool removeDefault;     // QUORT61-Tool.cfg is missing too
  const char* key;
  const char* caption;
  const char* text;       // "@" stands for the path
};

// Lets gtest show a case by its name in failure output.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ItemStoreFailure : public ConfigTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ItemStoreFailure, ShowsTheMessageRecreatesTheDefaultsWithBackupsAndEndsTheTool) {
  const FailureCase& c = GetParam();
  WriteDefaults();
  const std::string path = dir_.File("user.cfg");
  WriteFileBytes(path, "PROGRAM=1\r\n");
  // The user's own data in the default file, to be kept as a backup.
  Write(state.configFile, "PROG1_INPUT_FILTER", "9");
  const std::string userDefaultFile = ReadFileBytes(state.configFile);
  // CFG_FILE now names user.cfg, so the redirect after a missing read can be seen below.
  Write(state.settingsPath, "CFG_FILE", path);
  if (c.removeTarget) unlink(path.c_str());
  if (c.removeDefault) unlink(state.configFile.c_str());

  // A case whose caption is "Configuration read" is run as a read; any other caption is run as a
  // write of "1".
  const bool reading = std::string(c.caption) == "Configuration read";
  if (reading) {
    EXPECT_EQ(Read(path, c.key), "");
  } else {
    Write(path, c.key, "1");
  }

  std::string text = c.text;
  // Only the first "@" is replaced; e.g. "File @ not found" becomes "File <folder>/user.cfg not
  // found".
  if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
  const auto boxes = dialogs.Boxes();
  // boxes[0] is the failure itself. A reset adds a "Configuration file verify" box after it, so
  // there may be more than one box.
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, CallKind::Error);
  EXPECT_EQ(boxes[0].caption, c.caption);
  EXPECT_EQ(boxes[0].text, text);
  // The hook saw exit code 1 exactly once and state.ending is set, while the test process keeps
  // running.
  EXPECT_EQ(exitCodes, std::vector<int>{1});
  EXPECT_TRUE(state.ending);

  // A missing file on read only redirects CFG_FILE while the default file is
  // there; every other failure resets both default files, keeping the old
  // ones beside them.
  if (reading && c.removeTarget && !c.removeDefault) {
    EXPECT_NE(ReadFileBytes(state.settingsPath).find("CFG_FILE=" + state.configFile + "\r\n"),
              std::string::npos);
    return;
  }
  EXPECT_EQ(boxes.back().caption, "Configuration file verify");
  EXPECT_EQ(ReadFileBytes(state.configFile),
            config::DefaultConfigText(dir_.Path().string()));
  // When the default file was deleted there is no user copy to back up.
  if (!c.removeDefault) {
    EXPECT_EQ(ReadFileBytes(state.configFile + ".bak"), userDefaultFile);
  }
}

// Seven cases that cross read and write with a missing file, a missing default file and an unknown
// key; the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemStoreFailure,
    ::testing::Values(
        FailureCase{"ReadMissingFile", true, false, "PROGRAM", "Configuration read", "File @ not found"},
        FailureCase{"ReadMissingFileAndDefault", true, true, "PROGRAM", "Configuration read",
                    "File @ not found"},
        FailureCase{"ReadMissingDefault", false, true, "PROG1_MUTING_TEST", "Configuration read",
                    "File QUORT61-Tool.cfg not found"},
        FailureCase{"ReadUnknownKey", false, false, "NO_SUCH_KEY", "Configuration read",
                    "Item NO_SUCH_KEY not found"},
        FailureCase{"WriteMissingFile", true, false, "PROGRAM", "Configuration write", "File @ not found"},
        FailureCase{"WriteMissingDefault", false, true, "PROG1_MUTING_TEST", "Configuration write",
                    "File QUORT61-Tool.cfg not found"},
        FailureCase{"WriteUnknownKey", false, false, "NO_SUCH_KEY", "Configuration write",
                    "Item NO_SUCH_KEY not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemStore, AFailedWriteLeavesTheOldFileWhole) {
  WriteDefaults();
  const std::string before = ReadFileBytes(state.configFile);
  // A file size limit makes the write fail part-way, like a full disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = config::WriteFileAtomically(state.configFile, before + std::string(5000, 'x'), error);
    // _exit leaves the child without running gtest's or static destructors; status 3 means
    // WriteFileAtomically reported failure.
    _exit(ok ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The target keeps its old bytes rather than a truncated prefix of the new ones.
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
  // No temporary file is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    (void)entry;
    ++files;
  }
  // Only QUORT61-Tool.ini and QUORT61-Tool.cfg remain in the folder.
  EXPECT_EQ(files, 2);
}

TEST_F(ItemStore, AValueWithALineBreakIsNotWritten) {
  WriteDefaults();
  const std::string before = ReadFileBytes(state.configFile);
  // If written, this value would add a second line that sets PROG1_INPUT_FILTER.
  Write(state.configFile, "PROGRAM", "1\r\nPROG1_INPUT_FILTER=9");
  EXPECT_EQ(ReadFileBytes(state.configFile), before);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].caption, "Configuration write");
  // The refusal shows an error box but does not end the tool.
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(ItemStore, AWriteThroughALinkKeepsTheLink) {
  WriteDefaults();
  const std::string link = dir_.File("link.cfg");
  ASSERT_EQ(symlink(state.configFile.c_str(), link.c_str()), 0);
  // After the write the link must still be a link, and the new value must reach the file it points
  // to.
  Write(link, "PROGRAM", "1");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(state.configFile, "PROGRAM"), "1");
}

}  // namespace
}  // namespace quort61::test
