// Each fault option of quort61-sim, seen from the master's side.
#include <gtest/gtest.h>

#include "raw_port.h"
#include "support/sim_process.h"

namespace quort61::test {
namespace {

using std::chrono::milliseconds;

// A one-register read answer is slave, function, byte count, two data bytes and two CRC bytes; a
// write answer echoes the 8-byte request.
constexpr size_t kReadAnswer = 7;
constexpr size_t kWriteAnswer = 8;
// How long to wait where silence is expected; asking for one byte makes any stray byte fail the
// check.
const milliseconds kNoAnswer(120);

// Rate 1 drops every answer, yet the write is still applied.
TEST(SimFaults, DropRateOneLeavesEveryAnswerOutButStillWrites) {
  SimProcess sim({"--no-line-timing", "--drop-rate", "1"});
  RawPort port(sim.LinkPath());
  EXPECT_TRUE(port.Ask(ReadRequest(1, 3, 1), 1, kNoAnswer).empty());
  EXPECT_TRUE(port.Ask(WriteRequest(2, 13, 40), 1, kNoAnswer).empty());
  EXPECT_EQ(sim.Holding(2, 13), 40);  // lost on the way back, done all the same
}

TEST(SimFaults, CorruptRateOneSpoilsTheCrcOnly) {
  SimProcess sim({"--no-line-timing", "--corrupt-rate", "1"});
  RawPort port(sim.LinkPath());
  // The answer is still complete: the header and the value 0x012C = 300 are right, and only the
  // two CRC bytes are spoiled.
  Bytes answer = port.Ask(ReadRequest(1, 3, 16), kReadAnswer);
  ASSERT_EQ(answer.size(), kReadAnswer);
  EXPECT_FALSE(CrcOk(answer));
  EXPECT_EQ((Bytes{answer.begin(), answer.begin() + 5}), (Bytes{1, 3, 2, 0x01, 0x2C}));
}

// Each of the 16 reads adds 'A' for an answer or '.' for none, so two runs with seed 42 must give
// the same string, and both marks must appear at rate 0.5.
TEST(SimFaults, RandomFaultsRepeatWithTheSameSeed) {
  auto pattern = [](const char* seed) {
    SimProcess sim({"--no-line-timing", "--drop-rate", "0.5", "--seed", seed});
    RawPort port(sim.LinkPath());
    std::string answered;
    for (int i = 0; i < 16; ++i) {
      port.Flush();  // a late answer must not count for the next request
      answered += port.Ask(ReadRequest(1, 3, 1), kReadAnswer, milliseconds(150)).empty() ? '.' : 'A';
    }
    return answered;
  };
  std::string first = pattern("42");
  EXPECT_EQ(pattern("42"), first);
  EXPECT_NE(first.find('A'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos);
}

// Processor 1 answers normally; processor 2 answers nothing and also ignores the write, so its
// holding 1 keeps 5.
TEST(SimFaults, SilentProcessorNeverAnswersNorChanges) {
  SimProcess sim({"--no-line-timing", "--silent", "2"});
  RawPort port(sim.LinkPath());
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 1), kReadAnswer)), 5);
  EXPECT_TRUE(port.Ask(ReadRequest(2, 3, 1), 1, kNoAnswer).empty());
  EXPECT_TRUE(port.Ask(WriteRequest(2, 1, 9), 1, kNoAnswer).empty());
  EXPECT_EQ(sim.Holding(2, 1), 5);
}

// Processor 1 gets the first value of each pair and processor 2 the second.
TEST(SimFaults, DisagreeGivesEachProcessorItsValue) {
  // Plain 5 is both tables; i9 only the input register 9.
  SimProcess sim({"--no-line-timing", "--disagree", "5=1,7", "--disagree", "i9=389,261"});
  RawPort port(sim.LinkPath());
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 5), kReadAnswer)), 1);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 3, 5), kReadAnswer)), 7);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 4, 9), kReadAnswer)), 389);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 4, 9), kReadAnswer)), 261);
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(2, 3, 9), kReadAnswer)), 0);  // holding 9 untouched
}

// The answers are exceptions: the function code with its high bit set (0x83, 0x86, 0x91) followed
// by the configured code. The refused write leaves holding 28 at 255.
TEST(SimFaults, ExceptionOptionAnswersReadsWritesAndIdentity) {
  SimProcess sim({"--no-line-timing", "--exception", "h28=4", "--exception", "id=6"});
  RawPort port(sim.LinkPath());
  EXPECT_EQ(port.Ask(ReadRequest(1, 3, 28), 5), WithCrc({1, 0x83, 4}));
  EXPECT_EQ(port.Ask(WriteRequest(2, 28, 207), 5), WithCrc({2, 0x86, 4}));
  EXPECT_EQ(sim.Holding(2, 28), 255);
  EXPECT_EQ(port.Ask(WithCrc({1, 17}), 5), WithCrc({1, 0x91, 6}));
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 27), kReadAnswer)), 10);  // its neighbour answers
}

TEST(SimFaults, SlowAnswersLate) {
  SimProcess sim({"--no-line-timing", "--slow", "150"});
  RawPort port(sim.LinkPath());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AnswerValue(port.Ask(ReadRequest(1, 3, 1), kReadAnswer)), 5);
  // The elapsed time covers at least the configured 150 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(150));
}

TEST(SimFaults, WrongEchoStoresTheValueButEchoesAnother) {
  SimProcess sim({"--no-line-timing", "--wrong-echo", "14"});
  RawPort port(sim.LinkPath());
  // The echo carries 26 while 25 is stored; register 15 is not affected and echoes correctly.
  EXPECT_EQ(port.Ask(WriteRequest(1, 14, 25), kWriteAnswer), WriteRequest(1, 14, 26));
  EXPECT_EQ(sim.Holding(1, 14), 25);
  Bytes other = WriteRequest(1, 15, 25);
  EXPECT_EQ(port.Ask(other, kWriteAnswer), other);
}

TEST(SimFaults, SilentAfterAnswersThatManyRequestsThenNothing) {
  SimProcess sim({"--no-line-timing", "--silent-after", "3"});
  RawPort port(sim.LinkPath());
  // Three writes use up the allowance. Every request after them, to either processor, goes
  // unanswered and changes nothing.
  for (uint16_t address : {1, 5, 6}) {
    Bytes request = WriteRequest(1, address, 9);
    EXPECT_EQ(port.Ask(request, kWriteAnswer), request);
  }
  EXPECT_TRUE(port.Ask(WriteRequest(1, 7, 9), 1, kNoAnswer).empty());
  EXPECT_TRUE(port.Ask(ReadRequest(2, 3, 1), 1, kNoAnswer).empty());
  EXPECT_EQ(sim.Holding(1, 6), 9);
  EXPECT_EQ(sim.Holding(1, 7), 4);  // the device died before this write
}

}  // namespace
}  // namespace quort61::test
