// Cutting the master's byte stream into request frames.
#include "request_splitter.h"

#include <gtest/gtest.h>

namespace quort61::sim {
namespace {

using Clock = RequestSplitter::Clock;
using std::chrono::milliseconds;
using Frame = std::vector<uint8_t>;

const Frame kRead = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
const Frame kIdentity = {0x02, 0x11, 0xC0, 0xDC};

// Collects every frame that Next yields at `now`, stopping at the first empty result.
std::vector<Frame> Drain(RequestSplitter& s, Clock::time_point now) {
  std::vector<Frame> frames;
  while (auto f = s.Next(now)) frames.push_back(*f);
  return frames;
}

TEST(RequestSplitter, LengthComesFromTheFunctionWhateverTheChunks) {
  Frame stream = kRead;
  stream.insert(stream.end(), kIdentity.begin(), kIdentity.end());
  stream.insert(stream.end(), kRead.begin(), kRead.end());
  const std::vector<Frame> expected = {kRead, kIdentity, kRead};
  // Chunks of 1 byte, 3 bytes and the whole stream at once, each 1 ms after the last; this stays
  // well under the 5 ms silence, so only the function byte can tell where a frame ends.
  for (size_t chunk : {size_t{1}, size_t{3}, stream.size()}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    RequestSplitter s(milliseconds(5), milliseconds(100));
    Clock::time_point t{};
    std::vector<Frame> frames;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      s.Feed(stream.data() + at, std::min(chunk, stream.size() - at), t);
      for (auto& f : Drain(s, t)) frames.push_back(f);
      t += milliseconds(1);
    }
    EXPECT_EQ(frames, expected);
  }
}

TEST(RequestSplitter, UnknownFunctionEndsWithSilence) {
  RequestSplitter s(milliseconds(5), milliseconds(100));
  const Frame unknown = {0x01, 0x10, 0x00, 0x05, 0x00, 0x01, 0x02, 0x00, 0x07, 0xAA, 0xBB};
  Clock::time_point t{};
  s.Feed(unknown.data(), 6, t);
  // Function 0x10 has no length the splitter knows, so the frame ends only after 5 ms of silence;
  // the last bytes arrive at t+2, which gives a deadline of t+7.
  s.Feed(unknown.data() + 6, unknown.size() - 6, t + milliseconds(2));
  EXPECT_TRUE(Drain(s, t + milliseconds(4)).empty());
  ASSERT_TRUE(s.Deadline());
  EXPECT_EQ(*s.Deadline(), t + milliseconds(7));
  EXPECT_EQ(Drain(s, t + milliseconds(7)), std::vector<Frame>{unknown});
}

TEST(RequestSplitter, StalePartialFrameIsDroppedNotJoinedToTheNext) {
  RequestSplitter s(milliseconds(5), milliseconds(100));
  Clock::time_point t{};
  s.Feed(kRead.data(), 5, t);
  // At 50 ms the five bytes are still held, since that is under the 100 ms limit.
  EXPECT_TRUE(Drain(s, t + milliseconds(50)).empty());
  // At 150 ms the partial frame is older than 100 ms and is dropped, so the new frame comes out
  // alone and nothing stays pending.
  s.Feed(kRead.data(), kRead.size(), t + milliseconds(150));
  EXPECT_EQ(Drain(s, t + milliseconds(150)), std::vector<Frame>{kRead});
  EXPECT_EQ(s.Pending(), 0u);
}

}  // namespace
}  // namespace quort61::sim
