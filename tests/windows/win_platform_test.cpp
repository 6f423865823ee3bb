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

// Turns a FILETIME, a count of 100 ns ticks from the Windows epoch, into Unix seconds: divide by
// 10^7 for seconds, then subtract the 11644473600 seconds between the two epochs. For the stamp
// 1500000000 the file holds 131444736000000000 ticks, which gives 13144473600 and then 1500000000
// again; sub-second ticks are dropped.
std::time_t UnixSeconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<std::time_t>(value.QuadPart / 10000000ULL - 11644473600ULL);
}

TEST(WinPlatform, PrivateFilesAreHiddenSystemAndDatedAsAsked) {
  TempDir dir;
  const std::string path = dir.File("erp151st.spe");
  const std::time_t stamp = 1500000000;  // 2017-07-14 02:40:00 UTC
  std::string error;
  // The options {true, stamp} give the hidden and system attributes and the times checked below.
  ASSERT_TRUE(platform::ReplaceFileContents(path, "abc\r\n", {true, stamp}, error)) << error;

  const DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);
  EXPECT_TRUE(platform::IsRegularFile(path)) << "hidden files still count";

  // All three times, creation included, lie where asked, also after the
  // file is replaced again.
  for (const char* content : {"abc\r\n", "xyz\r\n"}) {
    ASSERT_TRUE(platform::ReplaceFileContents(path, content, {true, stamp}, error)) << error;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    for (const FILETIME& time : {data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime})
      EXPECT_EQ(UnixSeconds(time), stamp);
    std::string bytes;
    // Reading back confirms that the hidden system file is still read like any other file.
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes, error)) << error;
    EXPECT_EQ(bytes, content);
  }
}

TEST(WinPlatform, OnlyDiskFilesAreReadAndNothingWaitsOnADevice) {
  TempDir dir;
  // A device (NUL, a character device like the console) and a folder.
  for (const std::string& path : {std::string("NUL"), dir.Path().string()}) {
    std::string bytes, error, problem;
    // Both the NUL device and a folder are refused with the same message. OpenForReading gives -1
    // instead of a descriptor, so no read blocks on a device.
    EXPECT_FALSE(platform::ReadWholeFile(path, bytes, error)) << path;
    EXPECT_EQ(error, "it is not a regular file") << path;
    EXPECT_EQ(platform::OpenForReading(path, problem), -1) << path;
    EXPECT_EQ(problem, "it is not a regular file") << path;
  }
}

TEST(WinPlatform, AWriteRemovesTheStaleTemporariesOfWritersThatDied) {
  TempDir dir;
  struct Case {
    std::string name;
    int age;  // seconds since last written
    bool removed;
  };
  // Only names of the form .<name>.quort61-<digits>-<digits>.tmp that are older than the age limit
  // are removed; the cases put that limit between 5 and 120 seconds.
  const Case cases[] = {
      {".erp152st.spe.quort61-1234-5678.tmp", 120, true},
      {".QUORT61-Tool.ini.quort61-99-1.tmp", 3600, true},
      {".erp152st.spe.quort61-1234-5679.tmp", 5, false},  // a writer still at work
      {".erp152st.spe.quort61-x-1.tmp", 120, false},      // not the tool's pattern
      {".other.tmp", 120, false},
  };
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    WriteFileBytes(path, "encoded\r\n");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ULARGE_INTEGER then;
    then.LowPart = now.dwLowDateTime;
    then.HighPart = now.dwHighDateTime;
    // Moves the last-write time back by the age counted in 100 ns ticks, so 120 s is 1200000000
    // ticks.
    then.QuadPart -= static_cast<ULONGLONG>(c.age) * 10000000ULL;
    FILETIME written{then.LowPart, then.HighPart};
    // Write-attributes access is enough for SetFileTime; only the last-write time is changed, and
    // the creation and access times are left as they are.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
  }
  std::string error;
  // Replacing erp152st.spe also removes the stale temporary of QUORT61-Tool.ini, so the sweep is
  // not limited to the temporaries of the file being written.
  ASSERT_TRUE(platform::ReplaceFileContents(dir.File("erp152st.spe"), "x\r\n", {true, {}}, error))
      << error;
  for (const auto& c : cases)
    EXPECT_EQ(GetFileAttributesA(dir.File(c.name).c_str()) == INVALID_FILE_ATTRIBUTES, c.removed)
        << c.name;
}

TEST(WinPlatform, AnOrdinaryFileKeepsItsAttributesAcrossAReplace) {
  TempDir dir;
  const std::string path = dir.File("QUORT61-Tool.cfg");
  std::string error;
  // With the default options {}, the new file gets no hidden attribute.
  ASSERT_TRUE(platform::ReplaceFileContents(path, "A=1\r\n", {}, error)) << error;
  EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // A hidden attribute set from outside survives the replace.
  ASSERT_TRUE(platform::ReplaceFileContents(path, "A=2\r\n", {}, error)) << error;
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(WinPlatform, ReadingAMissingFileGivesTheSystemsReason) {
  TempDir dir;
  std::string bytes, error;
  EXPECT_FALSE(platform::ReadWholeFile(dir.File("none.cfg"), bytes, error));
  EXPECT_FALSE(error.empty());
  // A missing path and a folder both count as no regular file.
  EXPECT_FALSE(platform::IsRegularFile(dir.File("none.cfg")));
  EXPECT_FALSE(platform::IsRegularFile(dir.Path().string()));
}

TEST(WinPlatform, DefaultFoldersAndPortNames) {
  // Port names use the \\.\COMn device form.
  EXPECT_EQ(platform::DefaultPortPath(1), "\\\\.\\COM1");
  EXPECT_EQ(platform::DefaultPortPath(8), "\\\\.\\COM8");
  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr);
  EXPECT_EQ(platform::DefaultPasswordFolder(), std::string(appData) + "\\quort61-tool");
}

TEST(WinPlatform, OpeningAMissingPortFailsWithItsReason) {
  auto port = platform::MakeSerialPort();
  // COM9 is expected to be absent here; the status names the failing step as open.
  const link::PortStatus status = port->Open("\\\\.\\COM9");
  EXPECT_FALSE(status.Ok());
  EXPECT_EQ(status.what, "open");
}

}  // namespace
}  // namespace quort61::test
