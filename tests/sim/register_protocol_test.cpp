// The register protocol of quort61-sim, over its pty.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "raw_port.h"
#include "support/sim_process.h"

namespace quort61::test {
namespace {

using std::chrono::milliseconds;

// A one-register read answer is seven bytes: slave, function, byte count, two value bytes and two
// CRC bytes.
constexpr size_t kReadAnswer = 7;
// A write answer echoes the whole request, so it is as long as the request.
constexpr size_t kWriteAnswer = 8;
// An exception answer is five bytes: slave, function with its top bit set, exception code and two
// CRC bytes.
constexpr size_t kExceptionAnswer = 5;

// Builds the exception frame the simulator should send, CRC included, so a test can compare whole
// frames; Exception(1, 3, 2) starts 01 83 02.
Bytes Exception(uint8_t slave, uint8_t function, uint8_t code) {
  return WithCrc({slave, static_cast<uint8_t>(function | 0x80), code});
}

// Each register is read over the link and also from the state file, on both processors, so the
// answer and the stored value must both match the table; --pin and --program show up as registers
// 2 and 3.
TEST(SimRegisters, HoldingDefaultsOnBothProcessors) {
  SimProcess sim({"--no-line-timing", "--pin", "1234", "--program", "2"});
  RawPort port(sim.LinkPath());
  struct Case {
    uint16_t address;
    int value;
  };
  // The factory values as the tool writes them: times in hundredths or
  // tenths, muting test off = 15, EDM check on = 255, override momentary off = 0.
  const Case cases[] = {{1, 5},  {2, 1234}, {3, 2},   {4, 15},  {5, 1},  {8, 3},  {10, 5},   {12, 1},
                        {13, 100}, {14, 0}, {15, 30}, {16, 300}, {22, 50}, {23, 5}, {24, 5}, {25, 0},
                        {26, 0}, {27, 10}, {28, 255}, {29, 50}, {30, 30}};
  for (uint8_t slave : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("slave " + std::to_string(slave) + " register " + std::to_string(c.address));
      Bytes answer = port.Ask(ReadRequest(slave, 3, c.address), kReadAnswer);
      EXPECT_EQ(AnswerValue(answer), c.value);
      // The answer must name the slave that was asked, not just carry the right value.
      EXPECT_EQ(answer[0], slave);
      EXPECT_EQ(sim.Holding(slave, c.address), c.value);
    }
  }
}

// Register 13 starts at 100 on both processors; writing 29 to slave 1 must leave slave 2 at 100,
// both on the link and in the state file.
TEST(SimRegisters, WriteEchoesAndChangesOnlyTheAddressedProcessor) {
  SimProcess sim({"--no-line-timing"});
  RawPort port(sim.LinkPath());
  Bytes request = WriteRequest(1, 13, 29);
  EXPECT_EQ(port.Ask(request, kWriteAnswer), request);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 13), kReadAnswer)), 29);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 3, 13), kReadAnswer)), 100);
  EXPECT_EQ(sim.Holding(1, 13), 29);
  EXPECT_EQ(sim.Holding(2, 13), 100);

  // The PIN is a register like the others.
  Bytes pin = WriteRequest(2, 2, 4321);
  EXPECT_EQ(port.Ask(pin, kWriteAnswer), pin);
  EXPECT_EQ(sim.Holding(2, 2), 4321);
  // Without --pin the PIN register reads 0, and the write to processor 2 must not reach processor
  // 1.
  EXPECT_EQ(sim.Holding(1, 2), 0);
}

// The state file keys holding registers by decimal address, so 31 entries are addresses 0 to 30;
// register 30 defaults to 30.
TEST(SimRegisters, StateFileHoldsEveryHoldingRegisterOfBothProcessors) {
  SimProcess sim({"--no-line-timing"});
  nlohmann::json state = sim.State();
  EXPECT_EQ(state["mode"], "registers");
  EXPECT_EQ(state["release"], "r.01.004");
  ASSERT_EQ(state["processors"].size(), 2u);
  for (const auto& cpu : state["processors"]) {
    ASSERT_EQ(cpu["holding"].size(), 31u);
    EXPECT_EQ(cpu["holding"]["30"], 30);
  }
}

TEST(SimRegisters, LogRecordsFramesWithThePinMasked) {
  TempDir dir;
  std::string log = dir.File("sim.log");
  {
    // The simulator lives in its own block, so it is stopped and its log is complete before the
    // log is read.
    SimProcess logged({"--no-line-timing", "--pin", "4660", "--log", log});  // 0x1234
    RawPort port(logged.LinkPath());
    ASSERT_EQ(port.Ask(ReadRequest(1, 3, 2), kReadAnswer).size(), kReadAnswer);
    ASSERT_EQ(port.Ask(WriteRequest(2, 2, 0x4321), kWriteAnswer).size(), kWriteAnswer);
    ASSERT_EQ(port.Ask(ReadRequest(1, 3, 16), kReadAnswer).size(), kReadAnswer);
  }
  std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("rx 01 03 00 02 00 01"), std::string::npos) << text;
  // 01 2C is 300, the default of register 16, so values other than the PIN are logged as they are.
  EXPECT_NE(text.find("tx 01 03 02 01 2C"), std::string::npos) << text;  // other registers in clear
  EXPECT_NE(text.find("rx 02 06 00 02 xx xx"), std::string::npos) << text;
  // Neither the PIN given by --pin nor the PIN that was written may appear anywhere in the log, in
  // requests or in answers.
  EXPECT_EQ(text.find("12 34"), std::string::npos) << text;
  EXPECT_EQ(text.find("43 21"), std::string::npos) << text;
}

TEST(SimRegisters, BroadcastWriteAppliesToBothWithoutAnswer) {
  SimProcess sim({"--no-line-timing"});
  RawPort port(sim.LinkPath());
  // Slave 0 addresses both processors; waiting 200 ms for a single byte and getting none shows
  // that no answer was sent.
  EXPECT_TRUE(port.Ask(WriteRequest(0, 3, 1), 1, milliseconds(200)).empty());
  EXPECT_EQ(sim.Holding(1, 3), 1);
  EXPECT_EQ(sim.Holding(2, 3), 1);
}

TEST(SimRegisters, ExceptionAnswers) {
  SimProcess sim({"--no-line-timing"});
  RawPort port(sim.LinkPath());
  struct Case {
    const char* what;
    Bytes request;
    Bytes answer;
  };
  // Code 2 marks addresses out of range, including a range whose start is valid; 3 marks a
  // quantity of zero; 1 marks a function the simulator does not serve.
  const Case cases[] = {
      {"holding register past 30", ReadRequest(1, 3, 31), Exception(1, 3, 2)},
      {"input register past 9", ReadRequest(2, 4, 10), Exception(2, 4, 2)},
      {"a range running past 30", ReadRequest(1, 3, 29, 3), Exception(1, 3, 2)},
      {"write to the outputs", WriteRequest(1, 0, 1), Exception(1, 6, 2)},
      {"write past 30", WriteRequest(2, 31, 1), Exception(2, 6, 2)},
      {"quantity 0", ReadRequest(1, 4, 0, 0), Exception(1, 4, 3)},
      {"write multiple (function 16)", WithCrc({1, 16, 0, 5, 0, 1, 2, 0, 7}), Exception(1, 16, 1)},
      {"function 1", ReadRequest(2, 1, 0), Exception(2, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(port.Ask(c.request, kExceptionAnswer), c.answer);
  }
  // After these requests, only the low three bits of holding register 0 may be set.
  EXPECT_EQ(sim.Holding(1, 0) & ~7, 0);
}

TEST(SimRegisters, IgnoresBadCrcAndOtherSlavesThenAnswersTheNextFrame) {
  SimProcess sim({"--no-line-timing"});
  RawPort port(sim.LinkPath());
  Bytes badCrc = ReadRequest(1, 3, 1);
  // Flipping the high CRC byte leaves the frame otherwise well formed, so only the CRC check can
  // reject it.
  badCrc.back() ^= 0xFF;
  EXPECT_TRUE(port.Ask(badCrc, 1, milliseconds(150)).empty());
  // Slaves 3 and 7 are neither processor; the write to slave 7 must not touch register 3 of slave
  // 1, which stays at its default of 3.
  EXPECT_TRUE(port.Ask(ReadRequest(3, 3, 1), 1, milliseconds(150)).empty());
  EXPECT_TRUE(port.Ask(WriteRequest(7, 3, 1), 1, milliseconds(150)).empty());
  EXPECT_EQ(sim.Holding(1, 3), 3);
  // A good frame right after the ignored ones is answered normally, so no rejected bytes are left
  // in front of it.
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 1), kReadAnswer)), 5);
}

TEST(SimRegisters, FramesInOddChunks) {
  SimProcess sim({"--no-line-timing"});
  RawPort port(sim.LinkPath());
  // Byte by byte.
  Bytes request = ReadRequest(2, 3, 16);
  // With 2 ms between bytes the simulator still sees a single frame.
  for (uint8_t b : request) {
    port.Send({b});
    std::this_thread::sleep_for(milliseconds(2));
  }
  EXPECT_EQ(AnswerValue(port.Receive(kReadAnswer)), 300);
  // A stray byte left alone is forgotten before the next frame.
  port.Send({0x01});
  // After 250 ms the lone 0x01 must be gone, or it would be read as the start of the next request
  // and spoil its answer.
  std::this_thread::sleep_for(milliseconds(250));
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 28), kReadAnswer)), 255);
  // Two frames in one chunk: two answers.
  Bytes two = ReadRequest(1, 3, 1);
  Bytes second = ReadRequest(2, 3, 15);
  two.insert(two.end(), second.begin(), second.end());
  // The two answers arrive back to back: the first 7 bytes answer slave 1, register 1 (5), and the
  // rest answer slave 2, register 15 (30).
  Bytes answers = port.Ask(two, 2 * kReadAnswer);
  ASSERT_EQ(answers.size(), 2 * kReadAnswer);
  EXPECT_EQ(AnswerValue(Bytes(answers.begin(), answers.begin() + kReadAnswer)), 5);
  EXPECT_EQ(AnswerValue(Bytes(answers.begin() + kReadAnswer, answers.end())), 30);
}

TEST(SimRegisters, IdentityCarriesTheReleaseAtDataBytes11To18) {
  SimProcess sim({"--no-line-timing", "--release", "r.01.003"});
  RawPort port(sim.LinkPath());
  for (uint8_t slave : {1, 2}) {
    // Function 17 carries no data; its answer is slave, function, byte count 22, 22 data bytes and
    // 2 CRC bytes, 27 bytes in all.
    Bytes answer = port.Ask(WithCrc({slave, 17}), 27);
    ASSERT_EQ(answer.size(), 27u);
    EXPECT_TRUE(CrcOk(answer));
    EXPECT_EQ(answer[2], 22);  // data byte 1, the byte count
    // Data byte 1 sits at index 2, so data bytes 11 to 18 are indexes 12 to 19, and the end
    // iterator is index 20.
    EXPECT_EQ(std::string(answer.begin() + 12, answer.begin() + 20), "r.01.003");
  }
  // Before r.01.004 registers 29 and 30 do not exist.
  for (uint16_t address : {29, 30}) {
    // Under --release r.01.003, registers 29 and 30 are refused with code 2, for reads on slave 1
    // and for writes on slave 2.
    EXPECT_EQ(port.Ask(ReadRequest(1, 3, address), kExceptionAnswer), Exception(1, 3, 2));
    EXPECT_EQ(port.Ask(WriteRequest(2, address, 10), kExceptionAnswer), Exception(2, 6, 2));
  }
  EXPECT_EQ(sim.State()["release"], "r.01.003");
}

TEST(SimRegisters, AnswerWaitsForBothFrameTimes) {
  // 9600 bit/s, 8E1 = 11 bits: request 8 + answer 7 bytes = 17.2 ms, plus
  // 5 ms turnaround.
  SimProcess sim({"--baud", "9600", "--turnaround-ms", "5"});
  RawPort port(sim.LinkPath());
  auto start = std::chrono::steady_clock::now();
  Bytes answer = port.Ask(ReadRequest(1, 3, 1), kReadAnswer);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(AnswerValue(answer), 5);
  // The exact time is about 22.19 ms; a lower bound of 22.1 ms leaves a little slack for rounding.
  EXPECT_GE(took, std::chrono::microseconds(22100));
}

TEST(SimRegisters, ClientsComeAndGoAndMaySetCookedModes) {
  SimProcess sim({"--no-line-timing"});
  // Three clients open and close the same pty in turn, and each one is answered, so a client that
  // leaves does not stall the simulator.
  for (int round = 0; round < 3; ++round) {
    RawPort port(sim.LinkPath());
    EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 16), kReadAnswer)), 300);
  }
  // A client that leaves echo and line editing on: the simulator turns them
  // off again, so its answer is neither echoed back nor held for a newline.
  RawPort port(sim.LinkPath());
  // A second descriptor on the same pty changes the shared terminal settings and then closes,
  // while port stays open and must still get raw answers.
  int fd = open(sim.LinkPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_iflag |= ICRNL;
  tcsetattr(fd, TCSANOW, &t);
  close(fd);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 3, 16), kReadAnswer)), 300);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 3, 13), kReadAnswer)), 100);
}

TEST(SimRegisters, EndsCleanlyAndRemovesItsLink) {
  SimProcess sim({"--no-line-timing"});
  std::string link = sim.LinkPath();
  // Stop sends SIGTERM and returns the wait status; the simulator must exit with status 0 and
  // remove its link.
  int status = sim.Stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(SimRegisters, HelpListsEveryOption) {
  std::string command = std::string(QUORT61_SIM_PATH) + " --help";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) help.append(buffer, n);
  // pclose returns the wait status, so 0 means --help exited normally with status 0.
  EXPECT_EQ(pclose(pipe), 0);
  for (const char* option :
       {"--link", "--state", "--log", "--flash", "--release", "--pin", "--program", "--boot-release", "--baud",
        "--parity", "--no-line-timing", "--turnaround-ms", "--cycle", "--power-cycle-after", "--drop-rate",
        "--corrupt-rate", "--silent", "--silent-after", "--disagree", "--exception", "--slow", "--wrong-echo",
        "--seed"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace quort61::test
