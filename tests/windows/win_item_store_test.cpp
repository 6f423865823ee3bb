// The item store on Windows: the same bytes as on Linux (CR LF kept, no
// text-mode translation), and the file replaced whole or not at all.
#include <windows.h>

#include "config/text_file.h"
#include "config_fixture.h"

namespace quort61::test {
namespace {

using WinItemStore = ConfigTest;

TEST_F(WinItemStore, CrLfAndLfOnlyFilesReadAndRewriteByteForByte) {
  WriteDefaults();
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"[Program 1]\r\nPROG1_INPUT_FILTER=6\r\nPROG1_SEL_INPUT_A1=2\r\n",
       "[Program 1]\r\nPROG1_INPUT_FILTER=6\r\nPROG1_SEL_INPUT_A1=4\r\n"},
      // A file edited on Linux: every line comes back with CR LF.
      {"[Program 1]\nPROG1_INPUT_FILTER=6\nPROG1_SEL_INPUT_A1=2\n",
       "[Program 1]\r\nPROG1_INPUT_FILTER=6\r\nPROG1_SEL_INPUT_A1=4\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File("small.cfg");
    WriteFileBytes(path, c.before);
    EXPECT_EQ(Read(path, "PROG1_INPUT_FILTER"), "6");
    Write(path, "PROG1_SEL_INPUT_A1", "4");
    EXPECT_EQ(ReadFileBytes(path), c.after);
  }
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(WinItemStore, AReadOnlyFileIsRefusedAndLeftWhole) {
  const std::string path = dir_.File("locked.cfg");
  WriteFileBytes(path, "PROGRAM=1\r\n");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string error;
  EXPECT_FALSE(config::WriteFileAtomically(path, "PROGRAM=2\r\n", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(path), "PROGRAM=1\r\n");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Nothing left behind beside it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace quort61::test
