// Frames on the wire and the checks of one exchange, byte by byte.
#include <gtest/gtest.h>

#include <limits>

#include "common/text.h"
#include "link/link_fixture.h"
#include "platform/serial.h"

namespace quort61::link::test {
namespace {

class Transact : public LinkFixture {
 protected:
  void SetUp() override { ASSERT_EQ(link.OpenLinkPort(1, 115200, 2), kLinkOk); }
  // Read-holding exchange with slave 1 for register 0: 3 data bytes due.
  LinkError Exchange(Bytes& reply, float limit = 1.0f) {
    return link.Transact(1, 3, {0x00, 0x00, 0x00, 0x01}, reply, 3, limit);
  }
};

TEST(FrameCrc, KnownVectorGoesLowByteFirst) {
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(Crc16(frame, sizeof frame), 0x0A84);
  EXPECT_EQ(FrameCrc(frame, sizeof frame), (std::array<uint8_t, 2>{0x84, 0x0A}));
}

TEST_F(Transact, SendsTheFrameWithCrcAndReturnsOnlyTheData) {
  line.answers.push_back(Now(WithCrc({0x01, 0x03, 0x02, 0x01, 0x85})));
  Bytes reply;
  EXPECT_EQ(Exchange(reply), kLinkOk);
  EXPECT_EQ(line.written, (std::vector<Bytes>{{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}}));
  EXPECT_EQ(reply, (Bytes{0x02, 0x01, 0x85}));
}

struct AnswerCase {
  const char* name;
  Bytes answer;  // arrives in one chunk
  LinkError expected;
};

class TransactChecks : public Transact, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TransactChecks, FirstFailingCheckGivesTheCode) {
  line.answers.push_back(Now(GetParam().answer));
  Bytes reply{0xEE};
  EXPECT_EQ(Exchange(reply), GetParam().expected);
  if (GetParam().expected != kLinkOk) {
    EXPECT_EQ(reply, Bytes{0xEE});
  }
  // Recognised the moment it arrived: the fake clock never reached the limit.
  EXPECT_LT(clock.Now() - Clock::TimePoint{}, 1s);
}

Bytes Corrupt(Bytes frame) {
  frame.back() ^= 0xFF;
  return frame;
}
Bytes Append(Bytes frame, uint8_t extra) {
  frame.push_back(extra);
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    InTheirOrder, TransactChecks,
    ::testing::Values(
        AnswerCase{"good", WithCrc({1, 3, 2, 0, 7}), kLinkOk},
        AnswerCase{"badCrc", Corrupt(WithCrc({1, 3, 2, 0, 7})), kBadChecksum},
        AnswerCase{"badCrcBeatsBadSlave", Corrupt(WithCrc({2, 3, 2, 0, 7})), kBadChecksum},
        AnswerCase{"badSlave", WithCrc({2, 3, 2, 0, 7}), kBadSlaveAddress},
        AnswerCase{"badSlaveBeatsBadFunction", WithCrc({2, 4, 2, 0, 7}), kBadSlaveAddress},
        AnswerCase{"badFunction", WithCrc({1, 4, 2, 0, 7}), kBadFunctionCode},
        // The CRC covers all but the last two bytes, so one byte too many
        // normally fails the CRC first...
        AnswerCase{"oneByteTooMany", Append(WithCrc({1, 3, 2, 0, 7}), 0x55), kBadChecksum},
        // ...except a trailing 00, which the CRC cannot tell from its own
        // high byte, and a frame whose own CRC sits at the end.
        AnswerCase{"oneZeroTooMany", Append(WithCrc({1, 3, 2, 0, 7}), 0x00), kBadByteCount},
        AnswerCase{"tooLongButSound", WithCrc({1, 3, 2, 0, 7, 9}), kBadByteCount},
        AnswerCase{"exception2", WithCrc({1, 0x83, 2}), 2},
        AnswerCase{"exception6", WithCrc({1, 0x83, 6}), 6},
        AnswerCase{"exception0", WithCrc({1, 0x83, 0}), kUnknownException},
        AnswerCase{"exception7", WithCrc({1, 0x83, 7}), kUnknownException},
        AnswerCase{"exceptionFromOtherSlave", WithCrc({2, 0x83, 2}), kBadSlaveAddress},
        AnswerCase{"exceptionTooLong", WithCrc({1, 0x83, 2, 0}), kBadByteCount}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transact, ExceptionIsTakenFromItsFirstChunkWithoutWaitingForMore) {
  // 3 bytes now, the rest later: the exception byte shortens the wait.
  const Bytes frame = WithCrc({1, 0x83, 2});
  line.answers.push_back({{0ms, Bytes(frame.begin(), frame.begin() + 3)},
                          {5ms, Bytes(frame.begin() + 3, frame.end())}});
  Bytes reply;
  EXPECT_EQ(Exchange(reply), 2);
  EXPECT_EQ(clock.Now() - Clock::TimePoint{}, 5ms);
}

TEST_F(Transact, AnswerSplitInChunksIsCollected) {
  const Bytes frame = WithCrc({1, 3, 2, 0x12, 0x34});
  Answer answer;
  for (size_t i = 0; i < frame.size(); ++i) answer.push_back({std::chrono::milliseconds(i), {frame[i]}});
  line.answers.push_back(answer);
  Bytes reply;
  EXPECT_EQ(Exchange(reply), kLinkOk);
  EXPECT_EQ(reply, (Bytes{2, 0x12, 0x34}));
}

TEST_F(Transact, TimeLimit) {
  Bytes reply;
  // Nobody answers: the wait ends at the limit, on the clock.
  EXPECT_EQ(Exchange(reply, 0.25f), kTimeout);
  EXPECT_EQ(clock.Now() - Clock::TimePoint{}, 250ms);
  // A whole answer that lands after the limit is still too late.
  line.answers.push_back(At(300ms, WithCrc({1, 3, 2, 0, 7})));
  EXPECT_EQ(Exchange(reply, 0.25f), kTimeout);
  // A limit that is not a number must not wait for ever.
  EXPECT_EQ(Exchange(reply, std::numeric_limits<float>::quiet_NaN()), kTimeout);
}

TEST_F(Transact, BroadcastReturnsRightAfterSending) {
  Bytes reply;
  const int waitingBefore = line.waitingCalls;
  EXPECT_EQ(link.Transact(0, 6, {0, 4, 0, 1}, reply, 4, 1.0f), kLinkOk);
  EXPECT_EQ(line.written.size(), 1u);
  EXPECT_EQ(line.waitingCalls - waitingBefore, 1);  // only the look for stale bytes
  EXPECT_EQ(line.readCalls, 0);
  // No silence follows a broadcast: not even closing waits.
  link.CloseLinkPort();
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(Transact, StaleBytesAreDiscardedBeforeSending) {
  line.stale = WithCrc({1, 3, 2, 0x00, 0x01});  // a late answer to an earlier request
  line.answers.push_back(Now(WithCrc({1, 3, 2, 0x00, 0x02})));
  Bytes reply;
  EXPECT_EQ(Exchange(reply), kLinkOk);
  EXPECT_EQ(line.discards, 1);
  EXPECT_EQ(reply, (Bytes{2, 0x00, 0x02}));
}

TEST_F(Transact, BytesThatCameDuringTheSilenceAreDiscardedToo) {
  Answer chatty = At(2ms, WithCrc({1, 3, 2, 0x00, 0x01}));
  chatty.push_back({3ms, {0x55}});  // a stray byte after the answer
  line.answers.push_back(chatty);
  line.answers.push_back(Now(WithCrc({1, 3, 2, 0x00, 0x02})));
  Bytes reply;
  ASSERT_EQ(Exchange(reply), kLinkOk);
  EXPECT_EQ(Exchange(reply), kLinkOk);
  EXPECT_EQ(line.discards, 1);
  EXPECT_EQ(reply, (Bytes{2, 0x00, 0x02}));
}

TEST_F(Transact, LostLineIsPortNotAvailableWithTheReason) {
  line.hungUp = true;
  Bytes reply;
  EXPECT_EQ(Exchange(reply), kPortNotAvailable);
  EXPECT_NE(link.LastFailureDetail().find(platform::DefaultPortPath(1)), std::string::npos);
  EXPECT_NE(link.LastFailureDetail().find("Input/output error"), std::string::npos);
}

struct QuietCase {
  int32_t baud;
  int16_t parity;
  std::chrono::nanoseconds quiet;
};

class QuietTime : public LinkFixture, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietTime, NoFrameLeavesBeforeItHasPassedSinceTheAnswer) {
  ASSERT_EQ(link.OpenLinkPort(1, GetParam().baud, GetParam().parity), kLinkOk);
  line.answers.push_back(At(2ms, WithCrc({1, 3, 2, 0, 7})));
  line.answers.push_back(Now(WithCrc({1, 3, 2, 0, 8})));
  Bytes reply;
  ASSERT_EQ(link.Transact(1, 3, {0, 0, 0, 1}, reply, 3, 1.0f), kLinkOk);
  const auto arrival = line.writtenAt[0] + 2ms;
  // What the caller does meanwhile is part of the silence, not added to it.
  clock.Advance(300us);
  ASSERT_EQ(link.Transact(1, 3, {0, 0, 0, 1}, reply, 3, 1.0f), kLinkOk);
  ASSERT_EQ(line.writtenAt.size(), 2u);
  EXPECT_EQ(line.writtenAt[1] - arrival, GetParam().quiet);
  EXPECT_EQ(clock.sleeps, std::vector<Clock::Duration>{GetParam().quiet - 300us});

  // Closing waits it out too: another program may send as soon as it opens
  // the line.
  const auto second = clock.Now();
  link.CloseLinkPort();
  EXPECT_EQ(clock.Now() - second, GetParam().quiet);
}

// 3.5 characters of 11 bits (10 for code 3), never under 1.75 ms.
INSTANTIATE_TEST_SUITE_P(Rates, QuietTime,
                         ::testing::Values(QuietCase{115200, 2, 1750us},
                                           QuietCase{1000000, 3, 1750us},
                                           QuietCase{19200, 2, 2005208ns},
                                           QuietCase{9600, 3, 3645833ns},
                                           QuietCase{300, 0, 128333333ns}));

TEST(LinkErrorText, EveryCodeHasItsText) {
  const std::string cr2 = kCr2;
  const std::pair<LinkError, std::string> cases[] = {
      {1, "Received command exception 1:" + cr2 + "Illegal function code"},
      {2, "Received command exception 2:" + cr2 + "Illegal data address"},
      {3, "Received command exception 3:" + cr2 + "Illegal data value"},
      {4, "Received command exception 4:" + cr2 + "Slave device failure"},
      {5, "Received command exception 5:" + cr2 + "Acknowledge"},
      {6, "Received command exception 6:" + cr2 + "Slave device busy"},
      {15, "Received unknown command exception"},
      {0x80, "Parameter not valid"},
      {0x81, "COM4 port not available"},
      {0x82, "Timeout: replay not received"},
      {0x83, "Received unknown command exception"},
      {0x84, "Received bad checksum"},
      {0x85, "Received bad slave address"},
      {0x86, "Received bad function code"},
      {0x87, "Received bad number of bytes"},
      {0xA0, "Reached maximum number of communication attempts"},
      {0xA1, "Received bad bytes count from Microprocessor 1"},
      {0xA2, "Received bad bytes count from Microprocessor 2"},
      {0xA3, "Received different values from Microprocessor 1 and 2"},
      {0xA4, "Received bad register address from Microprocessor 1"},
      {0xA5, "Received bad register address from Microprocessor 2"},
      {0xA6, "Received bad register value from Microprocessor 1"},
      {0xA7, "Received bad register value from Microprocessor 2"},
      {0xA8, "Received unknown command exception"},
      {7, "Received unknown command exception"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(LinkErrorText(code, "COM4"), text) << code;
}

}  // namespace
}  // namespace quort61::link::test
