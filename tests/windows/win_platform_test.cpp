// The Win32 pieces of the platform layer that a unit test can reach: file
// attributes and stamps, the default folders and port names.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/serial.h"
#include "support/temp_dir.h"

namespace quort61::test {
namespace {

TEST(WinPlatform, PrivateFilesAreHiddenSystemAndDatedAsAsked) {
  TempDir dir;
  const std::string path = dir.File("erp151st.spe");
  const std::time_t stamp = 1500000000;  // 2017-07-14 02:40:00 UTC
  std::string error;
  ASSERT_TRUE(platform::ReplaceFileContents(path, "abc\r\n", {true, stamp}, error)) << error;

  const DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);
  EXPECT_TRUE(platform::IsRegularFile(path)) << "hidden files still count";

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  ULARGE_INTEGER written;
  written.LowPart = data.ftLastWriteTime.dwLowDateTime;
  written.HighPart = data.ftLastWriteTime.dwHighDateTime;
  EXPECT_EQ(written.QuadPart / 10000000ULL - 11644473600ULL, static_cast<ULONGLONG>(stamp));

  // Replaced again: still one hidden file with the new bytes.
  ASSERT_TRUE(platform::ReplaceFileContents(path, "xyz\r\n", {true, stamp}, error)) << error;
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes, error)) << error;
  EXPECT_EQ(bytes, "xyz\r\n");
}

TEST(WinPlatform, AnOrdinaryFileKeepsItsAttributesAcrossAReplace) {
  TempDir dir;
  const std::string path = dir.File("QUORT61-Tool.cfg");
  std::string error;
  ASSERT_TRUE(platform::ReplaceFileContents(path, "A=1\r\n", {}, error)) << error;
  EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(platform::ReplaceFileContents(path, "A=2\r\n", {}, error)) << error;
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(WinPlatform, ReadingAMissingFileGivesTheSystemsReason) {
  TempDir dir;
  std::string bytes, error;
  EXPECT_FALSE(platform::ReadWholeFile(dir.File("none.cfg"), bytes, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(platform::IsRegularFile(dir.File("none.cfg")));
  EXPECT_FALSE(platform::IsRegularFile(dir.Path().string()));
}

TEST(WinPlatform, DefaultFoldersAndPortNames) {
  EXPECT_EQ(platform::DefaultPortPath(1), "\\\\.\\COM1");
  EXPECT_EQ(platform::DefaultPortPath(8), "\\\\.\\COM8");
  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  EXPECT_EQ(platform::DefaultPasswordFolder(), std::string(appData) + "\\quort61-tool");
}

TEST(WinPlatform, OpeningAMissingPortFailsWithItsReason) {
  auto port = platform::MakeSerialPort();
  const link::PortStatus status = port->Open("\\\\.\\COM9");
  EXPECT_FALSE(status.Ok());
  EXPECT_EQ(status.what, "open");
}

}  // namespace
}  // namespace quort61::test
