// Register operations: retries, pauses and the two-processor comparison.
#include <gtest/gtest.h>

#include "link/link_fixture.h"

namespace quort61::link::test {
namespace {

// Function code of a holding-register read, carried by every Ok and BadCount answer below.
constexpr uint8_t kHolding = 3;

struct ReadCase {
  const char* name;
  // Target 1 or 2 asks one processor and 12 asks both; 3 is not a valid target in these cases.
  LinkTarget target;
  const char* address;
  std::vector<Answer> answers;  // in the order the requests go out
  LinkError expected;
  std::string value;            // on success
  std::vector<int> slaves;      // slave of every request
  std::vector<long> pauses;     // ms between attempts
  std::vector<std::string> boxes;
};

Answer Ok(uint8_t slave, uint16_t value) { return ReadAnswer(slave, kHolding, value); }
// The same holding answer with value 7 but with 3 passed as a fourth argument; the cases show the
// link reporting it as a bad byte count.
Answer BadCount(uint8_t slave) { return ReadAnswer(slave, kHolding, 7, 3); }

// Concatenates the attempt the given number of times, e.g. Repeat(5, {Ok(1, 4), BadCount(2)})
// gives ten answers for five two-processor attempts.
std::vector<Answer> Repeat(int times, std::vector<Answer> attempt) {
  std::vector<Answer> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), attempt.begin(), attempt.end());
  return out;
}

class ReadRetries : public LinkFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRetries, RetryPausesAndReportedOutcome) {
  const ReadCase& c = GetParam();
  for (const auto& a : c.answers) line.answers.push_back(a);
  // A sentinel: any failure must leave the caller's value untouched.
  std::string value = "unchanged";
  EXPECT_EQ(link.ReadHoldingRegister(c.target, c.address, value), c.expected);
  EXPECT_EQ(value, c.expected == kLinkOk ? c.value : "unchanged");
  EXPECT_EQ(SlavesAsked(), c.slaves);
  EXPECT_EQ(Pauses(), c.pauses);
  EXPECT_EQ(ErrorTexts(), c.boxes);
  // The port is reported open only after a success; every failing case here, a timeout included,
  // leaves it not open.
  EXPECT_EQ(link.IsOpen(), c.expected == kLinkOk);
}

// Five attempts have four 540 ms pauses between them, and none follows the last.
const std::vector<long> k540x4{540, 540, 540, 540};

// Worked cases: in signalsBit7, 0x0185 and 0x0105 differ only in 0x80, so register 9 agrees and
// returns P1's 0x0185 = 389. In mismatchThenError, the 4/5 disagreement pauses 54 ms. P1's bad
// count then pauses 540 ms and P2 is not asked, so the slaves run 1, 2, 1, 1, 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRetries,
    ::testing::Values(
        ReadCase{"one", 1, "7", {Ok(1, 20)}, kLinkOk, "20", {1}, {}, {}},
        ReadCase{"two", 2, "7", {Ok(2, 65535)}, kLinkOk, "65535", {2}, {}, {}},
        ReadCase{"timeoutThenAnswer", 1, "7", {Silence(), Ok(1, 5)}, kLinkOk, "5", {1, 1}, {540}, {}},
        ReadCase{"fiveTimeouts", 1, "7", {}, kTimeout, "", {1, 1, 1, 1, 1}, k540x4,
                 {"Timeout: replay not received"}},
        ReadCase{"badCountOne", 1, "7", Repeat(5, {BadCount(1)}), kBadCountMicro1, "",
                 {1, 1, 1, 1, 1}, k540x4, {"Received bad bytes count from Microprocessor 1"}},
        ReadCase{"badCountTwo", 2, "7", Repeat(5, {BadCount(2)}), kBadCountMicro2, "",
                 {2, 2, 2, 2, 2}, k540x4, {"Received bad bytes count from Microprocessor 2"}},
        // Only the last attempt's own failure is shown.
        ReadCase{"lastFailureWins", 1, "7",
                 {Silence(), Silence(), Silence(), Silence(), BadCount(1)}, kBadCountMicro1, "",
                 {1, 1, 1, 1, 1}, k540x4, {"Received bad bytes count from Microprocessor 1"}},
        ReadCase{"both", 12, "7", {Ok(1, 110), Ok(2, 110)}, kLinkOk, "110", {1, 2}, {}, {}},
        // Register 9 leaves bit 7 out of the comparison and keeps P1's value.
        ReadCase{"signalsBit7", 12, "9", {Ok(1, 0x0185), Ok(2, 0x0105)}, kLinkOk, "389", {1, 2}, {}, {}},
        ReadCase{"bit7ElsewhereDiffers", 12, "10", Repeat(5, {Ok(1, 0x0185), Ok(2, 0x0105)}),
                 kMicrosDisagree, "", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {54, 54, 54, 54},
                 {"Received different values from Microprocessor 1 and 2"}},
        ReadCase{"signalsOtherBitDiffers", 12, "9", Repeat(5, {Ok(1, 0x0185), Ok(2, 0x0184)}),
                 kMicrosDisagree, "", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {108, 108, 108, 108},
                 {"Received different values from Microprocessor 1 and 2"}},
        // "09" is not the text "9".
        ReadCase{"signalsByOtherText", 12, "09", {Ok(1, 0x0185), Ok(2, 0x0105), Ok(1, 3), Ok(2, 3)},
                 kLinkOk, "3", {1, 2, 1, 2}, {54}, {}},
        // A failure at processor 2 asks processor 1 again.
        ReadCase{"secondFailsThenAgree", 12, "7", {Ok(1, 4), Silence(), Ok(1, 4), Ok(2, 4)},
                 kLinkOk, "4", {1, 2, 1, 2}, {540}, {}},
        ReadCase{"mismatchThenError", 12, "7", {Ok(1, 4), Ok(2, 5), BadCount(1), Ok(1, 6), Ok(2, 6)},
                 kLinkOk, "6", {1, 2, 1, 1, 2}, {54, 540}, {}},
        ReadCase{"badCountAtTwoOfBoth", 12, "7", Repeat(5, {Ok(1, 4), BadCount(2)}),
                 kBadCountMicro2, "", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, k540x4,
                 {"Received bad bytes count from Microprocessor 2"}},
        ReadCase{"noTarget", 3, "7", {}, kNoValidTarget, "", {}, {},
                 {"Reached maximum number of communication attempts"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  LinkTarget target;
  size_t stopAfterRequests;  // stop asked once this many requests went out
  std::vector<int> slaves;
};

class StoppedRead : public LinkFixture, public ::testing::WithParamInterface<StopCase> {};

// A silent device: the stop takes effect at the next attempt, and nothing
// is shown, nor is the port closed.
TEST_P(StoppedRead, EndsBetweenAttemptsWithoutABox) {
  const StopCase& c = GetParam();
  std::string value = "unchanged";
  // With stopAfterRequests 0 the stop already holds before anything is written, so no slave is
  // asked at all.
  const StopAsked stop = [&] { return line.written.size() >= c.stopAfterRequests; };
  EXPECT_EQ(link.ReadHoldingRegister(c.target, "7", value, stop), kCancelled);
  EXPECT_EQ(SlavesAsked(), c.slaves);
  EXPECT_EQ(value, "unchanged");
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_TRUE(link.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppedRead,
    ::testing::Values(StopCase{"beforeTheFirst", 1, 0, {}},
                      StopCase{"afterTheFirst", 1, 1, {1}},
                      StopCase{"afterTheThird", 2, 3, {2, 2, 2}},
                      // Processor 2 is not asked once processor 1's read was stopped.
                      StopCase{"bothAfterTheFirst", 12, 1, {1}},
                      // Even the last attempt's failure is not shown.
                      StopCase{"bothAfterTheLast", 12, 5, {1, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFixture, AStopCutsThePauseBetweenAttemptsShort) {
  const auto start = clock.Now();
  // The first attempt times out after 1 s; the stop comes 100 ms into the
  // 540 ms pause.
  const StopAsked stop = [&] { return clock.Now() - start >= std::chrono::milliseconds(1100); };
  std::string value;
  EXPECT_EQ(link.ReadInputRegister(1, "7", value, stop), kCancelled);
  EXPECT_EQ(SlavesAsked(), std::vector<int>{1});
  // Had the full 540 ms pause run, the clock would read at least 1540 ms; under 1150 ms shows the
  // pause ended soon after the stop.
  EXPECT_LT(clock.Now() - start, std::chrono::milliseconds(1150));
}

TEST_F(LinkFixture, AStopAskedAfterASuccessKeepsTheValue) {
  line.answers.push_back(Ok(1, 42));
  std::string value;
  // The stop holds as soon as the first request is written, yet that attempt's answer arrived, so
  // the success and its value are kept.
  EXPECT_EQ(link.ReadHoldingRegister(1, "7", value, [&] { return !line.written.empty(); }), kLinkOk);
  EXPECT_EQ(value, "42");
}

TEST_F(LinkFixture, ReadInputRegisterUsesFunction4) {
  line.answers.push_back(ReadAnswer(1, 4, 130));
  std::string value;
  ASSERT_EQ(link.ReadInputRegister(1, "7", value), kLinkOk);
  EXPECT_EQ(value, "130");
  // Slave 1, function 4, address 0x0007 and a trailing word 1, followed by the CRC.
  EXPECT_EQ(line.written.at(0), WithCrc({1, 4, 0, 7, 0, 1}));
}

TEST_F(LinkFixture, NoTargetStillOpensThePort) {
  std::string value;
  EXPECT_EQ(link.ReadInputRegister(3, "7", value), kNoValidTarget);
  // Even an invalid target opens the port once; only the sending is skipped.
  EXPECT_EQ(line.openedPaths.size(), 1u);
  EXPECT_TRUE(line.written.empty());
}

TEST(RegisterWord, LowSixteenBitsHighByteFirst) {
  // Worked values: 70000 - 65536 = 4464 = 0x1170, and -1 wraps to 0xFFFF. A leading space or sign
  // is accepted and parsing stops at the first non-digit, so " 12x" and "12.9" give 12. Text with
  // no digits gives 0.
  const std::pair<const char*, std::array<uint8_t, 2>> cases[] = {
      {"389", {0x01, 0x85}},     {"65535", {0xFF, 0xFF}},       {"65536", {0x00, 0x00}},
      {"-1", {0xFF, 0xFF}},      {"70000", {0x11, 0x70}},       {"-65536", {0x00, 0x00}},
      {" 12x", {0x00, 0x0C}},    {"12.9", {0x00, 0x0C}},        {"abc", {0x00, 0x00}},
      {"", {0x00, 0x00}},        {"+2", {0x00, 0x02}},
      // Far beyond any integer type: still its low 16 bits (10^20 mod 65536).
      {"100000000000000000000", {0x00, 0x00}},
      {"100000000000000000001", {0x00, 0x01}},
  };
  for (const auto& [text, word] : cases) EXPECT_EQ(RegisterWord(text), word) << text;
}

struct WriteCase {
  const char* name;
  LinkTarget target;
  std::vector<Answer> answers;
  LinkError expected;
  std::vector<int> slaves;
  std::vector<std::string> boxes;
};

// Echo of a write of register 4 = 1 with the address or value changed.
Answer Echo(uint8_t slave, uint8_t addressLow = 4, uint8_t valueLow = 1) {
  return Now(WithCrc({slave, 6, 0, addressLow, 0, valueLow}));
}

class WriteEcho : public LinkFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteEcho, EachProcessorsEchoIsChecked) {
  const WriteCase& c = GetParam();
  for (const auto& a : c.answers) line.answers.push_back(a);
  EXPECT_EQ(link.WriteRegister(c.target, "4", "1"), c.expected);
  EXPECT_EQ(SlavesAsked(), c.slaves);
  EXPECT_EQ(ErrorTexts(), c.boxes);
  EXPECT_TRUE(Pauses().empty());  // writes are never retried
  // With the slave byte and the two CRC bytes stripped, every request to either processor carries
  // function 6, address 4 and value 1.
  for (const auto& frame : line.written) EXPECT_EQ(Bytes(frame.begin() + 1, frame.end() - 2), (Bytes{6, 0, 4, 0, 1}));
}

// Checking stops at the first processor that fails, and the address is judged before the value. In
// the exception case the answer's function byte 0x86 is 6 with bit 7 set, and the returned code is
// its exception byte 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteEcho,
    ::testing::Values(
        WriteCase{"both", 12, {Echo(1), Echo(2)}, kLinkOk, {1, 2}, {}},
        WriteCase{"onlyTwo", 2, {Echo(2)}, kLinkOk, {2}, {}},
        // Processor 2 is left alone when processor 1 fails.
        WriteCase{"valueAtOne", 12, {Echo(1, 4, 2), Echo(2)}, kBadEchoValueMicro1, {1},
                  {"Received bad register value from Microprocessor 1"}},
        WriteCase{"addressAtOne", 12, {Echo(1, 5, 1)}, kBadEchoAddressMicro1, {1},
                  {"Received bad register address from Microprocessor 1"}},
        WriteCase{"addressBeforeValue", 12, {Echo(1, 5, 2)}, kBadEchoAddressMicro1, {1},
                  {"Received bad register address from Microprocessor 1"}},
        WriteCase{"addressAtTwo", 12, {Echo(1), Echo(2, 5, 1)}, kBadEchoAddressMicro2, {1, 2},
                  {"Received bad register address from Microprocessor 2"}},
        WriteCase{"valueAtTwo", 12, {Echo(1), Echo(2, 4, 0)}, kBadEchoValueMicro2, {1, 2},
                  {"Received bad register value from Microprocessor 2"}},
        WriteCase{"timeoutOnce", 12, {}, kTimeout, {1}, {"Timeout: replay not received"}},
        WriteCase{"exception", 1, {Now(WithCrc({1, 0x86, 3}))}, 3, {1},
                  {"Received command exception 3:\r\rIllegal data value"}},
        // Writing nothing is not reported as done.
        WriteCase{"noTarget", 0, {}, kNoValidTarget, {},
                  {"Reached maximum number of communication attempts"}}),
    [](const auto& info) { return std::string(info.param.name); });

// 65536 and -1 go out as their low 16 bits, 0x0000 and 0xFFFF, matching RegisterWord.
TEST_F(LinkFixture, WriteSendsTheLowSixteenBitsOfTheValue) {
  line.answers.push_back(Now(WithCrc({1, 6, 0, 20, 0x00, 0x00})));
  line.answers.push_back(Now(WithCrc({1, 6, 0, 20, 0xFF, 0xFF})));
  EXPECT_EQ(link.WriteRegister(1, "20", "65536"), kLinkOk);
  EXPECT_EQ(link.WriteRegister(1, "20", "-1"), kLinkOk);
  EXPECT_EQ(line.written.at(0), WithCrc({1, 6, 0, 20, 0x00, 0x00}));
  EXPECT_EQ(line.written.at(1), WithCrc({1, 6, 0, 20, 0xFF, 0xFF}));
}

// Identity answer: byte count, 9 other bytes, the release, 5 more bytes.
Answer Identity(uint8_t slave, const std::string& release, uint8_t count = 22) {
  // The 9 bytes after the count plus an 8-character release plus 5 bytes give 9 + 8 + 5 = 22, the
  // default count; 21 or 23 makes the count bad.
  Bytes frame{slave, 17, count, 'Q', '6', '1', 0, 0, 0, 0, 0, 0};
  frame.insert(frame.end(), release.begin(), release.end());
  frame.insert(frame.end(), {1, 2, 3, 4, 5});
  const auto crc = FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());
  return Now(frame);
}

TEST_F(LinkFixture, IdentityOfBothGivesTheCommonRelease) {
  line.answers.push_back(Identity(1, "r.01.004"));
  line.answers.push_back(Identity(2, "r.01.004"));
  std::string release;
  ASSERT_EQ(link.ReadDeviceIdentity(12, release), kLinkOk);
  EXPECT_EQ(release, "r.01.004");
  // Each processor gets only the two-byte identity request followed by its CRC.
  EXPECT_EQ(line.written, (std::vector<Bytes>{WithCrc({1, 17}), WithCrc({2, 17})}));
}

struct IdentityCase {
  const char* name;
  LinkTarget target;
  std::vector<Answer> answers;
  LinkError expected;
  std::vector<int> slaves;
};

class IdentityFailures : public LinkFixture, public ::testing::WithParamInterface<IdentityCase> {};

// Identity reads are not retried: there are no pauses, and a timeout at processor 1 never reaches
// processor 2.
TEST_P(IdentityFailures, ShownAtOnceWithoutRetry) {
  const IdentityCase& c = GetParam();
  for (const auto& a : c.answers) line.answers.push_back(a);
  std::string release = "unchanged";
  EXPECT_EQ(link.ReadDeviceIdentity(c.target, release), c.expected);
  EXPECT_EQ(release, "unchanged");
  EXPECT_EQ(SlavesAsked(), c.slaves);
  EXPECT_TRUE(Pauses().empty());
  // Exactly one box, whose text is what LinkErrorText gives for that code on COM1.
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{LinkErrorText(c.expected, "COM1")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityFailures,
    ::testing::Values(
        IdentityCase{"countAtOne", 12, {Identity(1, "r.01.004", 21)}, kBadCountMicro1, {1}},
        IdentityCase{"countAtTwo", 2, {Identity(2, "r.01.004", 23)}, kBadCountMicro2, {2}},
        IdentityCase{"differ", 12, {Identity(1, "r.01.004"), Identity(2, "r.01.003")},
                     kMicrosDisagree, {1, 2}},
        IdentityCase{"timeout", 12, {}, kTimeout, {1}},
        IdentityCase{"noTarget", 5, {}, kNoValidTarget, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quort61::link::test
