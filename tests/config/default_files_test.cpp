/*
 * Checks CreateDefaultFiles. It writes the .ini and .cfg defaults byte for byte equal to fixture
 * files and announces them with one warning. Existing user files are kept as .bak copies. A failed
 * write is reported as an error, with no announcement.
 */
#include <fstream>
#include <iterator>

#include "config_fixture.h"

namespace quort61::test {
namespace {

using DefaultFiles = ConfigTest;

// The folder's own separator: "\\" on Windows.
const std::string kSeparator(1, static_cast<char>(std::filesystem::path::preferred_separator));

// Loads a fixture and replaces each "@DIR@/" (6 characters) with the folder plus the native
// separator; e.g. "/tmp/x" turns "@DIR@/QUORT61-Tool.cfg" into "/tmp/x/QUORT61-Tool.cfg".
std::string Fixture(const std::string& name, const std::string& dir) {
  std::string text = ReadFileBytes(std::string(QUORT61_CONFIG_FIXTURES) + "/" + name);
  for (size_t at; (at = text.find("@DIR@/")) != std::string::npos;) text.replace(at, 6, dir + kSeparator);
  return text;
}

TEST_F(DefaultFiles, AreWrittenByteForByteAndAnnounced) {
  config::CreateDefaultFiles(state, dialogs);

  const std::string dir = dir_.Path().string();
  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.ini")), Fixture("default.ini", dir));
  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.cfg")), Fixture("default.cfg", dir));
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  const auto box = dialogs.Boxes()[0];
  EXPECT_EQ(box.kind, CallKind::Warning);
  EXPECT_EQ(box.caption, "Configuration file verify");
  // Dialog texts use bare carriage returns as line breaks, two in a row for a blank line.
  EXPECT_EQ(box.text, "Ini file not found or not updated:\r\r" + dir + kSeparator + "QUORT61-Tool.ini\r\r"
                      "Default .INI and .CFG files have been created...");
  // Nothing to back up in an empty folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("QUORT61-Tool.cfg.bak")));
}

TEST_F(DefaultFiles, AResetKeepsTheUsersFilesAsBackupsButNeverOverwritesThemWithDefaults) {
  WriteFileBytes(dir_.File("QUORT61-Tool.ini"), "[General configuration]\r\nMAIN_POS_X=40\r\n");
  WriteFileBytes(dir_.File("QUORT61-Tool.cfg"), "PROGRAM=2\r\n");

  config::CreateDefaultFiles(state, dialogs);
  // The second call finds only the defaults just written; the .bak checks below show those
  // defaults did not replace the user's backups.
  config::CreateDefaultFiles(state, dialogs);  // a second reset finds defaults only

  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.ini.bak")), "[General configuration]\r\nMAIN_POS_X=40\r\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.cfg.bak")), "PROGRAM=2\r\n");
  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.cfg")),
            Fixture("default.cfg", dir_.Path().string()));
}

TEST_F(DefaultFiles, AreAnnouncedOnlyWhenBothWereWritten) {
  // A folder where the configuration file should go: root cannot write it either.
  std::filesystem::create_directory(dir_.File("QUORT61-Tool.cfg"));

  config::CreateDefaultFiles(state, dialogs);

  const auto boxes = dialogs.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Only the error box appears: the warning that announces the defaults is left out because the
  // .cfg write failed.
  EXPECT_EQ(boxes[0].kind, CallKind::Error);
  EXPECT_EQ(boxes[0].caption, "Configuration file verify");
  EXPECT_EQ(boxes[0].text, "File " + dir_.File("QUORT61-Tool.cfg") + " could not be written");
  // detail carries the reason for the failure; only its presence is checked.
  EXPECT_FALSE(boxes[0].detail.empty());
  // The settings file was still written.
  EXPECT_EQ(ReadFileBytes(dir_.File("QUORT61-Tool.ini")), Fixture("default.ini", dir_.Path().string()));
}

}  // namespace
}  // namespace quort61::test
