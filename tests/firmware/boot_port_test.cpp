// Boot loader operations and page loops over an in-memory line and a fake
// clock: command bytes, retries and their waits, result codes, progress.
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_boot_line.h"
#include "firmware/boot_port.h"
#include "firmware/image_file.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace quort61::firmware::test {
namespace {

using quort61::test::CallKind;
using quort61::test::ScriptedDialogs;
using quort61::test::TempDir;
using quort61::test::WriteFileBytes;

// Members are initialised in declaration order, so the clock, device and dialogs are built before
// the port constructed from them. The port reaches the simulated loader through FactoryFor(device)
// and is opened on port 1 before each test.
class BootPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(port.OpenBootPort(1), 0); }

  // Reads both releases so that Enable and Disable are sent.
  void ReadReleases() {
    ASSERT_EQ(port.ReadBootRelease(1), 0);
    ASSERT_EQ(port.ReadBootRelease(2), 0);
    // Cleared so that later checks see only the traffic of the step under test, not the release
    // reads.
    device.commands.clear();
    device.written.clear();
    dialogs.calls.clear();
  }

  void WriteImage(int selector, const Bytes& image) {
    WriteFileBytes(ImagePath(dir.Path(), selector).string(), std::string(image.begin(), image.end()));
  }

  // detail is a fixture member, so tests can read what a page loop left in it after the call.
  PageLoopContext Context() { return {port, dialogs, clock, dir.Path(), &detail}; }

  FakeClock clock;
  BootDevice device{clock};
  ScriptedDialogs dialogs;
  BootPort port{dialogs, clock, FactoryFor(device)};
  TempDir dir;
  std::string detail;
};

// A failed open returns 1 with the system error text in FailureDetail; EACCES yields "Permission
// denied", and a second open on another port fails the same way.
TEST_F(BootPortTest, OpensTheLineAt19200EightNoneOne) {
  EXPECT_EQ(device.configured.back(), "19200 N1");
  EXPECT_TRUE(port.IsOpen());

  BootDevice broken(clock);
  broken.openError = EACCES;
  BootPort other(dialogs, clock, FactoryFor(broken));
  EXPECT_EQ(other.OpenBootPort(4), 1);
  EXPECT_NE(other.FailureDetail().find("Permission denied"), std::string::npos);
  EXPECT_EQ(other.OpenBootPort(9), 1);
}

TEST_F(BootPortTest, ProcessorTwoBytesCarryBitSevenExceptSyncAndStart) {
  ReadReleases();
  const Bytes page(kPageSize, 0);
  struct Case {
    std::function<void(int)> run;
    uint8_t processor1;
  };
  // Processor 1 codes are: release 0x00, enable 0x41, disable 0x40, erase page n is n, program
  // page n is 0x20+n, read page n is 0x40+n, and erase parameters is 0x6B. Selector 2 adds 0x80,
  // so program page 31 goes out as 0xBF. Sync 0xA1 and start 0xA0 carry no processor.
  const Case cases[] = {
      {[&](int s) { port.ReadBootRelease(s); }, 0x00},
      {[&](int s) { port.EnableMicro(s); }, 0x41},
      {[&](int s) { port.DisableMicro(s); }, 0x40},
      {[&](int s) { port.ErasePage(s, 2); }, 0x02},
      {[&](int s) { port.ErasePage(s, 31); }, 0x1F},
      {[&](int s) { port.ProgramPage(s, 2, page); }, 0x22},
      {[&](int s) { port.ProgramPage(s, 31, page); }, 0x3F},
      {[&](int s) { port.ReadPage(s, 2, page); }, 0x42},
      {[&](int s) { port.ReadPage(s, 31, page); }, 0x5F},
      {[&](int s) { port.EraseParameters(s); }, 0x6B},
  };
  for (const Case& c : cases) {
    for (int selector : {1, 2}) {
      device.written.clear();
      c.run(selector);
      ASSERT_FALSE(device.written.empty());
      const uint8_t expected = selector == 2 ? static_cast<uint8_t>(c.processor1 + 0x80) : c.processor1;
      EXPECT_EQ(device.written.front(), Bytes{expected}) << "selector " << selector;
    }
  }
  device.written.clear();
  EXPECT_EQ(port.SendSync(), 0);
  port.StartFirmware();
  EXPECT_EQ(device.written, (std::vector<Bytes>{{0xA1}, {0xA0}}));
}

TEST_F(BootPortTest, EnableAndDisableAreSkippedBeforeBootRelease13) {
  for (uint8_t release : {0x00, 0x12, 0x13, 0x21}) {
    device.release = release;
    ReadReleases();
    EXPECT_EQ(port.EnableMicro(2), 0);
    EXPECT_EQ(port.DisableMicro(1), 0);
    // Release 0x13 is the first that gets the commands: at 0x13 and 0x21 enable and disable each
    // write one byte, and below it both return 0 without writing.
    const bool sent = release >= 0x13;
    EXPECT_EQ(device.written.size(), sent ? 2u : 0u) << std::hex << int{release};
  }
}

TEST_F(BootPortTest, BootReleaseIsShownAsTwoHexDigits) {
  EXPECT_EQ(BootReleaseText(0x13), "1.3");
  EXPECT_EQ(BootReleaseText(0x19), "1.9");
  EXPECT_EQ(BootReleaseText(0x2A), "2.A");
  device.release = 0x2A;
  ASSERT_EQ(port.ReadBootRelease(2), 0);
  EXPECT_EQ(port.BootRelease(2), 0x2A);
  // Only processor 2 was read in this test, so processor 1 still reports 0.
  EXPECT_EQ(port.BootRelease(1), 0);
  EXPECT_EQ(dialogs.Of(CallKind::ProgressText).back().text,
            "Found BOOT of microprocessor 2 release 2.A");
}

// Each single-byte command and page step: three attempts with its wait in
// between, then the no-reply or wrong-reply code of its processor.
TEST_F(BootPortTest, RetriesThreeTimesWithTheStepsWaitThenGivesItsCode) {
  const Bytes page = TestImage(1, kPageSize);
  const Bytes erased(kPageSize, 0xFF);
  struct Case {
    const char* name;
    uint8_t command;  // processor 2 byte
    long waitMs;
    int noReply, wrongReply;
    Bytes wrong;  // a wrong reply
    std::function<int()> run;
  };
  // Processor 2 command bytes: erase page 5 is 0x80+5 = 0x85, program page 5 is 0x80+0x20+5 =
  // 0xA5, and read page 6 is 0x80+0x40+6 = 0xC6. Page program and read wait 1000 ms between
  // attempts, erase parameters 100 ms and the rest 200 ms. Erase parameters shares the erase-page
  // codes 202 and 203.
  const Case cases[] = {
      {"release", 0x80, 200, 200, -1, {}, [&] { return port.ReadBootRelease(2); }},
      {"enable", 0xC1, 200, 221, 222, {0xC1, 0xC1}, [&] { return port.EnableMicro(2); }},
      {"disable", 0xC0, 200, 223, 224, {0x40}, [&] { return port.DisableMicro(2); }},
      {"erase page", 0x85, 200, 202, 203, {0x15}, [&] { return port.ErasePage(2, 5); }},
      {"program page", 0xA5, 1000, 204, 205, {0xA5, 0xA5}, [&] { return port.ProgramPage(2, 5, page); }},
      {"read page", 0xC6, 1000, 212, 213, Bytes(kPageSize, 0), [&] { return port.ReadPage(2, 6, erased); }},
      {"erase parameters", 0xEB, 100, 202, 203, {0x6B}, [&] { return port.EraseParameters(2); }},
  };
  ReadReleases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.commands.clear();
    // silent keeps the device quiet for that many attempts of the command; three attempts give
    // three sends but only two waits, none after the last.
    device.silent[c.command] = 3;
    clock.sleeps.clear();
    EXPECT_EQ(c.run(), c.noReply);
    EXPECT_EQ(device.Count(c.command), 3u);
    EXPECT_EQ(clock.SleepsMs(), (std::vector<long>{c.waitMs, c.waitMs}));

    // Two failures, then the third attempt succeeds.
    device.silent[c.command] = 2;
    EXPECT_EQ(c.run(), 0);

    if (c.wrongReply < 0) continue;  // any release byte is accepted
    // replace answers the next three attempts with the wrong bytes, such as a doubled echo or, for
    // disable, the processor 1 byte 0x40.
    device.replace[c.command] = {3, c.wrong};
    EXPECT_EQ(c.run(), c.wrongReply);
  }
}

TEST_F(BootPortTest, ReplyTimeLimitsPerCommand) {
  ReadReleases();
  // Just inside each limit succeeds; a reply completing as the limit passes
  // is a time-out.
  struct Case {
    Clock::Duration inside, at;
    std::function<int()> run;
  };
  const Bytes page = TestImage(2, kPageSize);
  // The limits are sync 50 ms, enable 100 ms, and page program and read 1000 ms. A reply delayed
  // by exactly the limit fails, so the limit is exclusive.
  const Case cases[] = {
      {49ms, 50ms, [&] { return port.SendSync(); }},
      {99ms, 100ms, [&] { return port.EnableMicro(1); }},
      {999ms, 1000ms, [&] { return port.ProgramPage(1, 2, page); }},
      {999ms, 1000ms, [&] { return port.ReadPage(1, 3, Bytes(kPageSize, 0xFF)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.at).count());
    device.replyDelay = c.inside;
    EXPECT_EQ(c.run(), 0);
    device.replyDelay = c.at;
    EXPECT_NE(c.run(), 0);
  }
}

TEST_F(BootPortTest, ExchangeFlushesOnlyWhenSendingAndWaitsOnlyWhenAsked) {
  Bytes rx;
  // A late reply waiting on the line is discarded before the next send.
  device.arrived = {0x99};
  // 0x41 is enable on processor 1 and the device echoes it; the stale 0x99 is discarded first, so
  // rx holds only the echo.
  EXPECT_EQ(port.BootExchange({0x41}, 1, rx, 1, 0.1f), 0);
  EXPECT_EQ(rx, Bytes{0x41});

  // send = 0: nothing written, nothing discarded.
  device.written.clear();
  device.arrived = {0x55};
  EXPECT_EQ(port.BootExchange({0x41}, 0, rx, 1, 0.1f), 0);
  EXPECT_TRUE(device.written.empty());
  EXPECT_EQ(rx, Bytes{0x55});

  // expected = 0: returns right after sending, the clock untouched.
  const auto before = clock.Now();
  // With no reply expected the exchange returns before any wait, so the fake clock does not move.
  EXPECT_EQ(port.BootExchange({0x41}, 1, rx, 0, 0.1f), 0);
  EXPECT_EQ(clock.Now(), before);
  EXPECT_TRUE(rx.empty());

  // A time-out keeps the partial reply.
  clock.Advance(10ms);
  // 0x42 reads page 2 of processor 1, which answers 512 bytes; asking for 600 ends in code 2 with
  // those 512 kept in rx.
  EXPECT_EQ(port.BootExchange({0x42}, 1, rx, 600, 1.0f), 2);
  EXPECT_EQ(rx.size(), static_cast<size_t>(kPageSize));
}

TEST_F(BootPortTest, ProgramSendsTheCommandThenThePageAndAwaitsTheEchoAfterTheData) {
  const Bytes page = TestImage(3, kPageSize);
  // Page 7 on processor 2 goes out as 0xA7 in one write and the page in a second. flash[1] is
  // processor 2's memory, where the page lands at bytes 7×512 to 8×512.
  EXPECT_EQ(port.ProgramPage(2, 7, page), 0);
  ASSERT_EQ(device.written.size(), 2u);
  EXPECT_EQ(device.written[0], Bytes{0xA7});
  EXPECT_EQ(device.written[1], page);
  EXPECT_EQ(Bytes(device.flash[1].begin() + 7 * kPageSize, device.flash[1].begin() + 8 * kPageSize), page);
}

TEST(ImagePages, SlicesByPositionAndProgressRunsFrom0To100) {
  const Bytes image = TestImage(4, 2 * 512 + 700);
  // PageSlice n covers bytes n×512 to (n+1)×512, cut at the end: the 1724-byte image gives page 3
  // its last 188 bytes and page 4 nothing.
  EXPECT_EQ(PageSlice(image, 2), Bytes(image.begin() + 1024, image.begin() + 1536));
  EXPECT_EQ(PageSlice(image, 3), Bytes(image.begin() + 1536, image.end()));
  EXPECT_TRUE(PageSlice(image, 4).empty());

  std::vector<int> progress;
  for (int page = 2; page <= 31; ++page) progress.push_back(PageProgress(page));
  // The values match (page − 2) × 100 / 29 rounded to nearest: page 4 gives 6.9, shown as 7, and
  // page 31 gives 100.
  EXPECT_EQ(progress, (std::vector<int>{0,  3,  7,  10, 14, 17, 21, 24, 28, 31, 34, 38, 41, 45, 48,
                                        52, 55, 59, 62, 66, 69, 72, 76, 79, 83, 86, 90, 93, 97, 100}));
}

TEST_F(BootPortTest, ProgramAndVerifyAWholeImage) {
  ReadReleases();
  Bytes image = TestImage(5, 16384 + 100);
  // Pages 0 and 1 hold zeros in the image, so finding 0xFF there in the device shows they kept
  // their erased state.
  std::fill_n(image.begin(), 1024, 0x00);  // pages 0 and 1: never sent
  WriteImage(1, image);

  EXPECT_EQ(ProgramMicro(Context(), 1), 0);
  // Erase then program, page by page, 2 to 31, and nothing of pages 0 and 1.
  std::vector<uint8_t> expected;
  for (int page = 2; page <= 31; ++page) {
    expected.push_back(static_cast<uint8_t>(page));
    expected.push_back(static_cast<uint8_t>(0x20 + page));
  }
  EXPECT_EQ(device.commands, expected);
  // Only the first 16384 bytes reach the device; the 100 extra bytes of the image are not written.
  EXPECT_EQ(Bytes(device.flash[0].begin() + 1024, device.flash[0].end()),
            Bytes(image.begin() + 1024, image.begin() + 16384));
  EXPECT_EQ(Bytes(device.flash[0].begin(), device.flash[0].begin() + 1024), Bytes(1024, 0xFF));
  // One 50 ms wait per page, 30 in all.
  EXPECT_EQ(clock.SleepsMs(), std::vector<long>(30, 50));

  std::vector<int> bar;
  for (const auto& call : dialogs.Of(CallKind::ProgressValue)) bar.push_back(call.value);
  ASSERT_EQ(bar.size(), 30u);
  EXPECT_EQ(bar.front(), 0);
  EXPECT_EQ(bar[1], 3);
  EXPECT_EQ(bar[2], 7);
  EXPECT_EQ(bar.back(), 100);
  EXPECT_EQ(dialogs.Of(CallKind::ProgressText).front().text,
            "Programming microprocessor 1 of QUORT61...");

  EXPECT_EQ(VerifyMicro(Context(), 1), 0);
  EXPECT_EQ(dialogs.Of(CallKind::ProgressText).back().text, "Verify microprocessor 1 of QUORT61...");

  // A byte that differs in the device fails the verify of its page.
  device.flash[0][20 * 512 + 3] ^= 0x01;
  // Byte 3 of page 20 now differs, so the verify returns 113 instead of 0.
  EXPECT_EQ(VerifyMicro(Context(), 1), 113);
}

TEST_F(BootPortTest, AShortImageIsNeitherProgrammedNorVerified) {
  ReadReleases();
  std::string problem;
  PageLoopContext context = Context();
  context.problem = &problem;
  // Sizes of 0, 1636 and 16383 bytes are all under the 16384 needed. Programming returns 201 and
  // verifying 211 without writing a byte, and the problem text gives the size found.
  for (size_t size : {size_t{0}, size_t{1024 + 512 + 100}, size_t{16383}}) {
    SCOPED_TRACE(size);
    WriteImage(2, TestImage(6, size));
    EXPECT_EQ(ProgramMicro(context, 2), 201);
    EXPECT_EQ(VerifyMicro(context, 2), 211);
    EXPECT_EQ(problem, "Update file 2 (FU2) is too short: it holds " + std::to_string(size) +
                           " bytes, 16384 are needed.");
    EXPECT_TRUE(device.written.empty());
  }
  // The check before the run says the same, and passes a complete image.
  std::string detail;
  // CheckImage returns the same 201 and puts the image path in detail.
  EXPECT_EQ(CheckImage(dir.Path(), 2, problem, detail), 201);
  EXPECT_EQ(detail, ImagePath(dir.Path(), 2).string());
  WriteImage(2, TestImage(6));
  problem.clear();
  EXPECT_EQ(CheckImage(dir.Path(), 2, problem, detail), 0);
  EXPECT_TRUE(problem.empty());
}

// The line counts bytes as a boot loader does: a program command takes the
// next 512 bytes as its page, whatever they are and however they are split.
TEST_F(BootPortTest, TheFakeLoaderTakesExactly512DataBytes) {
  ReadReleases();
  Bytes rx;
  // Program page 2 on processor 1 with no reply awaited; the loader now counts the next 512 bytes
  // as page data.
  EXPECT_EQ(port.BootExchange({0x22}, 1, rx, 0, 0.0f), 0);
  EXPECT_EQ(port.BootExchange(Bytes(300, 0x11), 1, rx, 1, 1.0f), 2);  // no echo yet
  EXPECT_EQ(port.BootExchange({0x03}, 1, rx, 1, 1.0f), 2);            // data, not an erase
  // 300 + 1 + 211 = 512, so the echo 0x22 comes only after this part, and the earlier 0x03 was
  // stored as data rather than run as an erase.
  EXPECT_EQ(port.BootExchange(Bytes(211, 0x22), 1, rx, 1, 1.0f), 0);
  EXPECT_EQ(rx, Bytes{0x22});
  EXPECT_EQ(device.commands, (std::vector<uint8_t>{0x22}));
  Bytes page(300, 0x11);
  page.push_back(0x03);
  page.insert(page.end(), 211, 0x22);
  EXPECT_EQ(Bytes(device.flash[0].begin() + 2 * kPageSize, device.flash[0].begin() + 3 * kPageSize),
            page);
}

TEST_F(BootPortTest, MissingAndUnreadableImagesAreReportedBeforeAnythingIsSent) {
  ReadReleases();
  // A missing FU1 gives 101 and a missing FU2 on verify gives 211, with detail left empty and
  // nothing sent.
  EXPECT_EQ(ProgramMicro(Context(), 1), 101);
  EXPECT_EQ(VerifyMicro(Context(), 2), 211);
  EXPECT_TRUE(detail.empty());
  EXPECT_TRUE(device.written.empty());

  // A folder where the image should be: found, but no file.
  std::filesystem::create_directory(ImagePath(dir.Path(), 1));
  std::string problem;
  PageLoopContext context = Context();
  context.problem = &problem;
  EXPECT_EQ(ProgramMicro(context, 1), 101);
  // A directory at the image path also gives 101, this time with the path in detail.
  EXPECT_EQ(problem, "Update file 1 (FU1) is not a regular file.");
  EXPECT_EQ(detail, ImagePath(dir.Path(), 1).string());
  EXPECT_TRUE(device.written.empty());

  // The image of processor 2 gone between the program and the verify pass.
  WriteImage(2, TestImage(7));
  EXPECT_EQ(ProgramMicro(Context(), 2), 0);
  std::filesystem::remove(ImagePath(dir.Path(), 2));
  // The verify reads the image again, so removing it after a good program still fails with 211.
  EXPECT_EQ(VerifyMicro(Context(), 2), 211);
}

}  // namespace
}  // namespace quort61::firmware::test
