// The file layer every reader and writer goes through, on a real file
// system: links in shared folders, files that are not regular, and the
// temporaries a writer that died leaves behind.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace quort61::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 4242;

// Sets a file's modification time `seconds` into the past (links: the link).
void Age(const std::string& path, int seconds) {
  const timespec then{time(nullptr) - seconds, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links to another user";
    WriteFileBytes(Victim(), "root only\n");
    chmod(Victim().c_str(), 0600);
  }
  std::string Victim() const { return dir_.File("victim"); }
  // A folder with `mode` owned by `owner`, holding a link to the victim
  // owned by `linkOwner`.
  std::string PlantLink(const std::string& folder, mode_t mode, uid_t owner, uid_t linkOwner) {
    const std::string dir = dir_.File(folder);
    fs::create_directory(dir);
    chmod(dir.c_str(), mode);
    EXPECT_EQ(chown(dir.c_str(), owner, 0), 0);
    const std::string link = dir + "/QUORT61-Tool.online";
    fs::create_symlink(Victim(), link);
    EXPECT_EQ(lchown(link.c_str(), linkOwner, 0), 0);
    return link;
  }

  TempDir dir_;
};

TEST_F(FilesTest, LinksInSharedStickyFoldersAreFollowedOnlyAsTheKernelRuleAllows) {
  struct Case {
    const char* folder;
    mode_t mode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"tmp-planted", 01777, 0, kOtherUser, false},      // another user's link in /tmp
      {"tmp-own", 01777, 0, 0, true},                   // the user's own link
      {"tmp-owner", 01777, kOtherUser, kOtherUser, true},  // the folder owner's link
      {"not-sticky", 0777, 0, kOtherUser, true},        // no sticky bit: the rule does not apply
      {"private", 0755, kOtherUser, kOtherUser, true},  // nobody else may write there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    WriteFileBytes(Victim(), "root only\n");
    const std::string link = PlantLink(c.folder, c.mode, c.folderOwner, c.linkOwner);
    std::string error, bytes;
    EXPECT_EQ(platform::ReplaceFileContents(link, "written\r\n", {}, error), c.followed) << error;
    EXPECT_EQ(platform::ReadWholeFile(link, bytes, error), c.followed) << error;
    EXPECT_EQ(ReadFileBytes(Victim()), c.followed ? "written\r\n" : "root only\n");
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays a link";
    if (!c.followed) {
      EXPECT_NE(error.find(link + " is a symbolic link another user left"), std::string::npos)
          << error;
      std::string problem;
      EXPECT_EQ(platform::OpenForReading(link, problem), -1);
      EXPECT_EQ(problem, error);
      EXPECT_EQ(platform::OpenForReading(link), -1);
      EXPECT_EQ(errno, EACCES);
    }
  }
}

TEST_F(FilesTest, APlantedLinkEarlierInThePathIsRefusedToo) {
  const std::string shared = dir_.File("shared");
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  fs::create_directory(dir_.File("elsewhere"));
  const std::string link = shared + "/work";
  fs::create_symlink(dir_.File("elsewhere"), link);
  ASSERT_EQ(lchown(link.c_str(), kOtherUser, 0), 0);
  std::string error;
  EXPECT_FALSE(platform::ReplaceFileContents(link + "/QUORT61-Tool.ini", "A=1\r\n", {}, error));
  EXPECT_NE(error.find(link + " is a symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_.File("elsewhere/QUORT61-Tool.ini")));
  // A relative link of the user's own, through "..", still works.
  const std::string own = dir_.File("own");
  fs::create_directory(own);
  fs::create_symlink("../elsewhere", own + "/cfg");
  EXPECT_TRUE(platform::ReplaceFileContents(own + "/cfg/QUORT61-Tool.ini", "A=2\r\n", {}, error))
      << error;
  EXPECT_EQ(ReadFileBytes(dir_.File("elsewhere/QUORT61-Tool.ini")), "A=2\r\n");
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
  const std::string fifo = dir_.File("QUORT61-Tool.cfg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Should a read wait on the FIFO, this writer ends the wait after ten
  // seconds, so the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::thread unblock([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  for (const std::string& path : {fifo, std::string("/dev/null"), dir_.Path().string()}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    std::string bytes, error, problem;
    EXPECT_FALSE(platform::ReadWholeFile(path, bytes, error));
    EXPECT_EQ(error, "it is not a regular file");
    EXPECT_EQ(platform::OpenForReading(path, problem), -1);
    EXPECT_EQ(problem, "it is not a regular file");
    EXPECT_EQ(platform::OpenForReading(path), -1);
    EXPECT_EQ(errno, path == dir_.Path().string() ? EISDIR : EINVAL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  done = true;
  unblock.join();
  // A regular file opened this way reads as usual, empty ones included.
  WriteFileBytes(dir_.File("empty"), "");
  std::string bytes, error;
  EXPECT_TRUE(platform::ReadWholeFile(dir_.File("empty"), bytes, error)) << error;
  EXPECT_EQ(bytes, "");
}

TEST_F(FilesTest, AWriteRemovesTheStaleTemporariesOfWritersThatDied) {
  const std::string folder = dir_.File("pw");
  fs::create_directory(folder);
  const auto at = [&](const std::string& name) { return folder + "/" + name; };
  struct Case {
    std::string name;
    int age;        // seconds since last written
    uid_t owner;
    bool removed;
  };
  const Case cases[] = {
      {".erp152st.spe.quort61-Ab3xZ9", 120, 0, true},     // left by a kill -9
      {".QUORT61-Tool.ini.quort61-000000", 61 * 60, 0, true},  // another file's, same folder
      {".erp152st.spe.quort61-Qw2eR4", 5, 0, false},      // a writer still at work
      {".erp152st.spe.quort61-Zx8cV7", 120, kOtherUser, false},  // not this user's
      {".bashrc.backup", 120, 0, false},                  // not the tool's name pattern
      {".erp152st.spe.quort61-toolong", 120, 0, false},
      {"erp152st.spe.quort61-Ab3xZ9", 120, 0, false},     // not hidden
  };
  for (const auto& c : cases) {
    WriteFileBytes(at(c.name), "encoded password\r\n");
    ASSERT_EQ(chown(at(c.name).c_str(), c.owner, 0), 0);
    Age(at(c.name), c.age);
  }
  // A link of the pattern is not a temporary of the tool: left, and so is
  // the file it leads to.
  fs::create_symlink(Victim(), at(".erp152st.spe.quort61-Lk1Lk1"));
  Age(at(".erp152st.spe.quort61-Lk1Lk1"), 120);

  std::string error;
  ASSERT_TRUE(platform::ReplaceFileContents(at("erp152st.spe"), "x\r\n", {true, {}}, error))
      << error;
  for (const auto& c : cases) EXPECT_EQ(fs::exists(at(c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(at(".erp152st.spe.quort61-Lk1Lk1")));
  EXPECT_EQ(ReadFileBytes(Victim()), "root only\n");
}

TEST_F(FilesTest, AStampedFileCarriesItsStampAndItsTemporaryIsGone) {
  const std::string path = dir_.File("erp152st.spe");
  const std::time_t stamp = time(nullptr) - 3 * 365 * 24 * 3600;
  std::string error;
  ASSERT_TRUE(platform::ReplaceFileContents(path, "abc\r\n", {true, stamp}, error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, stamp);
  EXPECT_EQ(st.st_atime, stamp);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(dir_.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".quort61-"), std::string::npos);
}

}  // namespace
}  // namespace quort61::test
