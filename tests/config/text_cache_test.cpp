// The item store keeps a file's text between reads, and every read still
// sees the file as another program left it.
#include <chrono>
#include <thread>

#include "config/text_cache.h"
#include "config_fixture.h"
#include "support/run_process.h"

namespace quort61::test {
namespace {

using TextCache = ConfigTest;

// Longer than the time-stamp step the kept text waits out after a change.
void LetTheFileSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

void RunShell(const std::string& script, const std::string& folder) {
  ProcessRequest request;
  request.argv = {"/bin/sh", "-c", script};
  request.workingDirectory = folder;
  const ProcessResult result = RunProcess(request);
  ASSERT_EQ(result.exitCode, 0) << script << ": " << result.err;
}

struct Edit {
  const char* name;
  const char* script;  // run in the folder, by /bin/sh
};

class EditByAnotherProgram : public TextCache, public ::testing::WithParamInterface<Edit> {};

TEST_P(EditByAnotherProgram, IsSeenByTheNextRead) {
  const std::string path = dir_.File("edited.cfg");
  WriteFileBytes(path, "[General configuration]\r\nPROGRAM=3\r\n");
  LetTheFileSettle();
  ASSERT_EQ(Read(path, "PROGRAM"), "3");
  // The text is kept: the second read does not go to the disk.
  const uint64_t reads = config::FileTextReads();
  ASSERT_EQ(Read(path, "PROGRAM"), "3");
  ASSERT_EQ(config::FileTextReads(), reads);

  RunShell(GetParam().script, dir_.Path().string());
  EXPECT_EQ(Read(path, "PROGRAM"), "4");
  EXPECT_EQ(config::FileTextReads(), reads + 1);
  EXPECT_TRUE(dialogs.Boxes().empty());
}

const Edit kEdits[] = {
    {"RewrittenInPlaceSameSize",
     "printf '[General configuration]\\r\\nPROGRAM=4\\r\\n' > edited.cfg"},
    {"RewrittenInPlaceWithItsModificationTimePutBack",
     "touch -r edited.cfg stamp && printf '[General configuration]\\r\\nPROGRAM=4\\r\\n' > edited.cfg"
     " && touch -r stamp edited.cfg"},
    {"ReplacedByAFileOfTheSameSizeAndTime",
     "printf '[General configuration]\\r\\nPROGRAM=4\\r\\n' > new && touch -r edited.cfg new"
     " && mv new edited.cfg"},
    {"Grown", "printf '[General configuration]\\r\\nPROGRAM=4\\r\\nPROGRAM=3\\r\\n' > edited.cfg"},
};
INSTANTIATE_TEST_SUITE_P(Edits, EditByAnotherProgram, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextCache, AFileChangedWithinTheTimeStampStepIsReadEachTime) {
  // A second edit within the same step of the file system's clock could
  // leave every time stamp as it was: nothing is kept until the step is over.
  const std::string path = dir_.File("fresh.cfg");
  WriteFileBytes(path, "[General configuration]\r\nPROGRAM=3\r\n");
  const uint64_t reads = config::FileTextReads();
  Read(path, "PROGRAM");
  Read(path, "PROGRAM");
  EXPECT_EQ(config::FileTextReads(), reads + 2);
}

TEST_F(TextCache, TheToolsOwnWriteIsReadBack) {
  WriteDefaults();
  LetTheFileSettle();
  ASSERT_EQ(Read(state.configFile, "PROGRAM"), "3");
  Write(state.configFile, "PROGRAM", "2");
  EXPECT_EQ(CfgFileItem(state.configFile, "PROGRAM"), "2");
  EXPECT_EQ(Read(state.configFile, "PROGRAM"), "2");
}

TEST_F(TextCache, AFileThatIsGoneIsMissingAgain) {
  const std::string path = dir_.File("gone.cfg");
  WriteFileBytes(path, "PROGRAM=3\r\n");
  LetTheFileSettle();
  ASSERT_EQ(config::ReadFileText(path).status, config::TextStatus::Ok);
  ASSERT_EQ(config::ReadFileText(path).status, config::TextStatus::Ok);
  std::filesystem::remove(path);
  EXPECT_EQ(config::ReadFileText(path).status, config::TextStatus::Missing);
  std::filesystem::create_directory(path);
  EXPECT_EQ(config::ReadFileText(path).status, config::TextStatus::Missing);
}

}  // namespace
}  // namespace quort61::test
