// Power cycles and the boot loaders of quort61-sim, with raw bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "raw_port.h"
#include "support/sim_process.h"

namespace quort61::test {
namespace {

using std::chrono::milliseconds;

constexpr int kPage = 512;

bool InMode(const SimProcess& sim, const char* mode) {
  return sim.WaitForState([&](const nlohmann::json& s) { return s["mode"] == mode; });
}

// Power cycle, then 0xA1 every 20 ms until the echo, as an update does.
// Bytes sent before the power goes are noise to the register protocol.
// Sends the sync byte until it is echoed. A busy machine may echo an
// earlier sync late, so whatever still follows is drained before the session
// goes on, as the tool discards stale input before each command.
bool SyncBootLoaders(RawPort& port) {
  for (int i = 0; i < 100; ++i) {
    if (port.Ask({0xA1}, 1, milliseconds(20)) == Bytes{0xA1}) {
      while (!port.Receive(1, milliseconds(100)).empty()) {
      }
      return true;
    }
  }
  return false;
}

bool CatchBootLoaders(SimProcess& sim, RawPort& port) {
  sim.Signal(SIGUSR1);
  return SyncBootLoaders(port);
}

class SimBoot : public ::testing::Test {
 protected:
  std::string FlashDir() {
    std::filesystem::create_directories(flash_.Path() / "flash");
    return (flash_.Path() / "flash").string();
  }
  TempDir flash_;
};

TEST_F(SimBoot, UpdateSessionProgramsAPageAndStartsTheNewRelease) {
  std::string dir = FlashDir();
  SimProcess sim({"--no-line-timing", "--flash", dir, "--off-time", "0.1"});
  RawPort port(sim.LinkPath());
  ASSERT_EQ(port.Ask(WriteRequest(2, 13, 29), 8).size(), 8u);  // a parameter to restore later

  ASSERT_TRUE(CatchBootLoaders(sim, port));
  EXPECT_EQ(sim.Mode(), "boot");
  EXPECT_EQ(port.Ask({0x00}, 1), Bytes{0x13});  // boot release of processor 1
  EXPECT_EQ(port.Ask({0x80}, 1), Bytes{0x13});  // and of processor 2
  EXPECT_EQ(port.Ask({0x41}, 1), Bytes{0x41});  // enable processor 1

  Bytes page(kPage);
  for (int i = 0; i < kPage; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  const std::string mark = "RELEASE=r.02.001";
  std::copy(mark.begin(), mark.end(), page.begin());
  EXPECT_EQ(port.Ask({0x02}, 1), Bytes{0x02});  // erase page 2
  port.Send({0x22});                            // program page 2: the echo follows the data
  EXPECT_TRUE(port.Receive(1, milliseconds(50)).empty());
  EXPECT_EQ(port.Ask(page, 1), Bytes{0x22});
  EXPECT_EQ(port.Ask({0x42}, kPage + 1), page);  // read page 2
  EXPECT_EQ(port.Ask({0x40}, 1), Bytes{0x40});   // disable

  std::string flash = ReadFileBytes(dir + "/flash1.bin");
  ASSERT_EQ(flash.size(), 16384u);
  EXPECT_EQ(Bytes(flash.begin() + 2 * kPage, flash.begin() + 3 * kPage), page);

  EXPECT_EQ(port.Ask({0xC1}, 1), Bytes{0xC1});  // enable processor 2
  EXPECT_EQ(port.Ask({0xEB}, 1), Bytes{0xEB});  // erase its parameters
  EXPECT_EQ(sim.Holding(2, 13), 100);
  EXPECT_EQ(port.Ask({0xC0}, 1), Bytes{0xC0});

  port.Send({0xA0});  // start firmware
  ASSERT_TRUE(InMode(sim, "registers"));
  Bytes identity1 = port.Ask(WithCrc({1, 17}), 27);
  Bytes identity2 = port.Ask(WithCrc({2, 17}), 27);
  ASSERT_EQ(identity1.size(), 27u);
  ASSERT_EQ(identity2.size(), 27u);
  EXPECT_EQ(std::string(identity1.begin() + 12, identity1.begin() + 20), "r.02.001");
  EXPECT_EQ(std::string(identity2.begin() + 12, identity2.begin() + 20), "r.01.004");
}

TEST_F(SimBoot, LockedAndUnerasedPagesAreRefusedOrMixed) {
  std::string dir = FlashDir();
  SimProcess sim({"--no-line-timing", "--flash", dir, "--off-time", "0.1"});
  RawPort port(sim.LinkPath());
  ASSERT_TRUE(CatchBootLoaders(sim, port));
  Bytes ones(kPage, 0xF0), zeros(kPage, 0x0F);

  // Without enable: erase, program and erase parameters answer NAK.
  EXPECT_EQ(port.Ask({0x83}, 1), Bytes{0x15});
  port.Send({0xA3});
  EXPECT_EQ(port.Ask(ones, 1), Bytes{0x15});
  EXPECT_EQ(port.Ask({0x6B}, 1), Bytes{0x15});

  // Programming over a programmed page clears bits only, as flash does.
  EXPECT_EQ(port.Ask({0xC1}, 1), Bytes{0xC1});
  EXPECT_EQ(port.Ask({0x83}, 1), Bytes{0x83});
  port.Send({0xA3});
  EXPECT_EQ(port.Ask(ones, 1), Bytes{0xA3});
  port.Send({0xA3});
  EXPECT_EQ(port.Ask(zeros, 1), Bytes{0xA3});
  EXPECT_EQ(port.Ask({0xC3}, kPage), Bytes(kPage, 0x00));

}

TEST_F(SimBoot, AProgramCommandTakesExactly512BytesHoweverTheyCome) {
  std::string dir = FlashDir();
  SimProcess sim({"--no-line-timing", "--flash", dir, "--off-time", "0.1"});
  RawPort port(sim.LinkPath());
  ASSERT_TRUE(CatchBootLoaders(sim, port));
  ASSERT_EQ(port.Ask({0x41}, 1), Bytes{0x41});
  ASSERT_EQ(port.Ask({0x04}, 1), Bytes{0x04});

  // A short page is not given up, however long the rest takes: the next
  // commands are page data, and the echo comes after byte 512.
  port.Send({0x24});
  port.Send(Bytes(100, 0x55));
  EXPECT_TRUE(port.Receive(1, milliseconds(400)).empty());
  EXPECT_TRUE(port.Ask({0x05}, 1, milliseconds(200)).empty());  // erase page 5: data now
  EXPECT_TRUE(port.Ask({0x44}, 1, milliseconds(200)).empty());  // read page 4: data too
  EXPECT_TRUE(port.Ask(Bytes(409, 0x0F), 1, milliseconds(200)).empty());
  EXPECT_EQ(port.Ask({0x33}, 1), Bytes{0x24});  // byte 512
  // Then a command is a command again.
  Bytes expected(100, 0x55);
  expected.push_back(0x05);
  expected.push_back(0x44);
  expected.insert(expected.end(), 409, 0x0F);
  expected.push_back(0x33);
  EXPECT_EQ(port.Ask({0x44}, kPage), expected);

  // More than a page: the rest are commands (here: erase page 4).
  Bytes pageAndMore(kPage, 0xF0);
  pageAndMore.push_back(0x04);
  port.Send({0x24});
  EXPECT_EQ(port.Ask(pageAndMore, 2), (Bytes{0x24, 0x04}));
  EXPECT_EQ(port.Ask({0x44}, kPage), Bytes(kPage, 0xFF));
}

TEST_F(SimBoot, WithoutSyncTheRegistersComeBackAndTheDarkTimeAnswersNothing) {
  SimProcess sim({"--no-line-timing", "--off-time", "0.4", "--boot-window", "0.5"});
  RawPort port(sim.LinkPath());
  sim.Signal(SIGUSR1);
  ASSERT_TRUE(InMode(sim, "off"));
  EXPECT_TRUE(port.Ask(ReadRequest(1, 3, 1), 1, milliseconds(100)).empty());
  ASSERT_TRUE(InMode(sim, "boot"));
  ASSERT_TRUE(InMode(sim, "registers"));
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 1), 7)), 5);
}

TEST_F(SimBoot, PowerCycleAfterOptionRunsOnItsOwn) {
  SimProcess sim({"--no-line-timing", "--power-cycle-after", "0.2", "--off-time", "0.4"});
  RawPort port(sim.LinkPath());
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 1), 7)), 5);
  ASSERT_TRUE(InMode(sim, "off"));
  ASSERT_TRUE(SyncBootLoaders(port));
  EXPECT_EQ(sim.Mode(), "boot");
  EXPECT_EQ(port.Ask({0x00}, 1), Bytes{0x13});
}

TEST_F(SimBoot, FlashFilesSurviveARestart) {
  std::string dir = FlashDir();
  Bytes page(kPage, 0x3C);
  {
    SimProcess sim({"--no-line-timing", "--flash", dir, "--off-time", "0.05", "--boot-release", "0x12"});
    RawPort port(sim.LinkPath());
    ASSERT_TRUE(CatchBootLoaders(sim, port));
    // A 1.2 loader has no enable: writes go through without it.
    EXPECT_EQ(port.Ask({0x80}, 1), Bytes{0x12});
    EXPECT_EQ(port.Ask({0x9F}, 1), Bytes{0x9F});
    port.Send({0xBF});
    EXPECT_EQ(port.Ask(page, 1), Bytes{0xBF});
  }
  SimProcess sim({"--no-line-timing", "--flash", dir, "--off-time", "0.05"});
  RawPort port(sim.LinkPath());
  ASSERT_TRUE(CatchBootLoaders(sim, port));
  EXPECT_EQ(port.Ask({0xDF}, kPage), page);
}

TEST_F(SimBoot, BootFaultsFailTheFirstCommandsOfAByte) {
  SimProcess sim({"--no-line-timing", "--off-time", "0.05", "--boot-nak", "0xA2=2",
                  "--boot-silent", "0xC1=1"});
  RawPort port(sim.LinkPath());
  ASSERT_TRUE(CatchBootLoaders(sim, port));
  EXPECT_TRUE(port.Ask({0xC1}, 1, milliseconds(100)).empty());
  EXPECT_EQ(port.Ask({0xC1}, 1), Bytes{0xC1});
  EXPECT_EQ(port.Ask({0x82}, 1), Bytes{0x82});
  const Bytes page(kPage, 0x5A);
  for (const Bytes& expected : {Bytes{0x15}, Bytes{0x15}, Bytes{0xA2}}) {
    port.Send({0xA2});
    EXPECT_EQ(port.Ask(page, 1), expected);
  }
  EXPECT_EQ(port.Ask({0xC2}, kPage), page);
}

}  // namespace
}  // namespace quort61::test
