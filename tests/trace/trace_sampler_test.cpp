// The sampler and the buffer driven through the real link and poll code by
// a device on an in-memory line and a fake clock: no waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "answering_port.h"
#include "support/scripted_dialogs.h"
#include "trace/signal_sets.h"
#include "trace/trace_buffer.h"
#include "trace/trace_sampler.h"

namespace quort61::trace::test {
namespace {

using namespace std::chrono_literals;
using quort61::test::CallKind;
using quort61::test::ScriptedDialogs;

constexpr uint8_t kReadInput = 4;

// Events of the sampler thread, waited for by the test thread.
class EventLog {
 public:
  void Add(const SamplerEvent& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }
  // Waits (real time) until `ready` holds for the events so far.
  bool WaitFor(const std::function<bool(const std::vector<SamplerEvent>&)>& ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 120s, [&] { return ready(events_); });
  }
  std::vector<SamplerEvent> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SamplerEvent> events_;
};

bool Has(const std::vector<SamplerEvent>& events, SamplerEventKind kind) {
  for (const auto& e : events)
    if (e.kind == kind) return true;
  return false;
}

auto RowsAtLeast(size_t n) {
  return [n](const std::vector<SamplerEvent>& events) {
    size_t rows = 0;
    for (const auto& e : events) rows += e.kind == SamplerEventKind::NewRow;
    return rows >= n;
  };
}

class SamplerTest : public ::testing::Test {
 protected:
  // The program `program` page on display, the trace running.
  void Start(int program) {
    link = FakeLink(state, dialogs, clock, device);
    buffer.SetSignals(TraceSignalsOf(program));
    sampler = std::make_unique<TraceSampler>(state, *link, buffer, clock);
    sampler->SetEventHandler([this](const SamplerEvent& e) { log.Add(e); });
    state.traceRunning = true;
    sampler->Start();
  }

  ToolState state;
  ScriptedDialogs dialogs;
  FakeClock clock;
  FakeDevice device;
  std::unique_ptr<link::Link> link;
  TraceBuffer buffer;
  std::unique_ptr<TraceSampler> sampler;
  EventLog log;
};

TEST_F(SamplerTest, FillsRow99999ThenStopsWithTheCountAt99999) {
  // ESPE clear, status 110: program 4's row 1 0 0 0 0 110.
  device.value = [](uint8_t, uint8_t, uint16_t address) -> uint16_t {
    return address == 9 ? 0x2000 : 110;
  };
  // The first 99000 rows as a loaded file left them; the sampler goes on
  // from there.
  constexpr int32_t kPreloaded = 99000;
  constexpr int64_t kPolls = kTraceRows - kPreloaded;
  link = FakeLink(state, dialogs, clock, device);
  buffer.SetSignals(TraceSignalsOf(4));
  buffer.Load(std::vector<int16_t>(static_cast<size_t>(kPreloaded) * 6, 0), kPreloaded, 6, "");
  sampler = std::make_unique<TraceSampler>(state, *link, buffer, clock);
  sampler->SetEventHandler([this](const SamplerEvent& e) { log.Add(e); });
  state.traceRunning = true;
  sampler->Start();
  ASSERT_TRUE(log.WaitFor([](const auto& e) { return Has(e, SamplerEventKind::BufferFull); }));
  sampler->Stop();

  EXPECT_FALSE(state.traceRunning);
  EXPECT_EQ(buffer.RowCount(), kLastTraceRow);
  const SamplerStats stats = sampler->Stats();
  EXPECT_EQ(stats.polls, kPolls);  // the last of them filled row 99999
  EXPECT_EQ(stats.rows, kPolls - 1);
  EXPECT_EQ(stats.skippedTicks, 0);
  EXPECT_EQ(state.elapsedMs, stats.ticks * 100);
  const TraceSnapshot last = buffer.Snapshot(kLastTraceRow - 1, 5);
  ASSERT_EQ(last.rows, 1);
  const std::vector<int16_t> expected{1, 0, 0, 0, 0, 110};
  EXPECT_EQ(last.cells, expected);
  // Once full, no further poll happened.
  EXPECT_EQ(device.requests, 4 * kPolls);
  const std::vector<SamplerEvent> events = log.Events();
  ASSERT_EQ(events.size(), static_cast<size_t>(kPolls));
  EXPECT_EQ(events.back().kind, SamplerEventKind::BufferFull);
  EXPECT_EQ(events.back().rowCount, kLastTraceRow);
}

TEST_F(SamplerTest, TicksKeepTheirScheduleAndAreSkippedWhileAPollRuns) {
  device.value = [](uint8_t, uint8_t, uint16_t) -> uint16_t { return 0; };
  Start(3);
  ASSERT_TRUE(log.WaitFor(RowsAtLeast(5)));
  // Each poll takes 4 exchanges with their quiet time, yet polls start
  // exactly 100 ms apart.
  sampler->SetEventHandler(nullptr);
  std::vector<SamplerEvent> fast = log.Events();
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(fast[i].pollStarted - fast[i - 1].pollStarted, std::chrono::milliseconds(100));
    EXPECT_GT(fast[i].pollEnded, fast[i].pollStarted);
  }
  sampler->Stop();
  EXPECT_EQ(sampler->Stats().skippedTicks, 0);
}

TEST_F(SamplerTest, ASlowLinkSkipsTicksButElapsedTimeStillCountsThem) {
  device.value = [](uint8_t, uint8_t, uint16_t) -> uint16_t { return 0; };
  // 4 answers of 30 ms: each poll runs past the next tick.
  device.answerTime = 30ms;
  Start(3);
  ASSERT_TRUE(log.WaitFor(RowsAtLeast(6)));
  sampler->SetEventHandler(nullptr);
  sampler->Stop();
  const std::vector<SamplerEvent> events = log.Events();
  for (size_t i = 1; i < 6; ++i)
    EXPECT_EQ(events[i].pollStarted - events[i - 1].pollStarted, std::chrono::milliseconds(200));
  const SamplerStats stats = sampler->Stats();
  EXPECT_GE(stats.skippedTicks, stats.polls - 1);
  EXPECT_LE(stats.skippedTicks, stats.polls);
  EXPECT_EQ(state.elapsedMs, stats.ticks * 100);
  EXPECT_EQ(stats.ticks, stats.polls + stats.skippedTicks);
}

TEST_F(SamplerTest, ALinkFailureStopsTheTraceOnceAndKeepsTheRows) {
  device.value = [](uint8_t, uint8_t, uint16_t address) -> uint16_t {
    return address == 9 ? 0x0100 : 130;
  };
  device.silentAfter = 40;  // ten polls of program 3, then silence
  Start(3);
  ASSERT_TRUE(log.WaitFor([](const auto& e) { return Has(e, SamplerEventKind::LinkFailed); }));
  sampler->Stop();

  EXPECT_FALSE(state.traceRunning);
  EXPECT_FALSE(state.sampleBusy);
  EXPECT_EQ(buffer.RowCount(), 10);
  const auto errors = dialogs.Of(CallKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Communication error");
  size_t failures = 0;
  for (const auto& e : log.Events()) failures += e.kind == SamplerEventKind::LinkFailed;
  EXPECT_EQ(failures, 1u);
  EXPECT_EQ(log.Events().back().error, link::kTimeout);
  // The rows taken are whole: A1 set, status Muting.
  const TraceSnapshot rows = buffer.Snapshot(0, 10);
  EXPECT_EQ(rows.Cell(9, 0), 1);
  EXPECT_EQ(rows.Cell(9, 9), 130);
}

TEST_F(SamplerTest, StopJoinsAndNoHandlerCallFollowsIt) {
  device.value = [](uint8_t, uint8_t, uint16_t) -> uint16_t { return 0; };
  Start(1);
  ASSERT_TRUE(log.WaitFor(RowsAtLeast(3)));
  std::atomic<int> late{0};
  sampler->SetEventHandler([&late](const SamplerEvent&) { ++late; });
  sampler->Stop();
  const int afterStop = late;
  sampler->Stop();  // twice is fine
  EXPECT_EQ(late, afterStop);
  EXPECT_FALSE(sampler->Running());
  EXPECT_FALSE(state.sampleBusy);
}

// Program 3 rows where every cell follows from the status value c, so a row
// torn between two writers shows.
uint16_t Register9For(uint16_t c) {
  return static_cast<uint16_t>(((c & 0x3F) << 8) | (((c >> 6) & 1) << 1) | (((c >> 7) & 1) << 5));
}

bool RowIsWhole(const TraceSnapshot& s, int32_t row) {
  const auto c = static_cast<uint16_t>(s.Cell(row, 9));
  const int expected[9] = {c & 1, (c >> 1) & 1, (c >> 2) & 1, (c >> 3) & 1, (c >> 4) & 1,
                           (c >> 5) & 1, (c >> 7) & 1, (c >> 6) & 1, 0};
  for (int32_t column = 0; column < 9; ++column)
    if (s.Cell(row, column) != expected[column]) return false;
  return true;
}

TEST_F(SamplerTest, ClearAndLoadHammeredWhileTheSamplerFillsRows) {
  // The count moves on with each poll; both processors give the same value.
  std::atomic<uint16_t> counter{0};
  device.value = [&counter](uint8_t slave, uint8_t function, uint16_t address) -> uint16_t {
    if (function == kReadInput && address == 9 && slave == 1) ++counter;
    const uint16_t c = counter;
    return address == 9 ? Register9For(c) : c;
  };
  Start(3);
  ASSERT_TRUE(log.WaitFor(RowsAtLeast(1)));

  // A loaded file of 50 whole rows.
  const int32_t loadedRows = 50;
  std::vector<int16_t> file;
  for (int32_t r = 0; r < loadedRows; ++r) {
    const auto c = static_cast<uint16_t>(5000 + r);
    const uint16_t bits = Register9For(c);
    for (int bit : {8, 9, 10, 11, 12, 13, 5, 1, 7}) file.push_back(static_cast<int16_t>((bits >> bit) & 1));
    file.push_back(static_cast<int16_t>(c));
  }

  TraceSnapshot snapshot;
  int64_t rowsSeen = 0;
  // Until the sampler has filled a few thousand rows meanwhile.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  const int64_t target = sampler->Stats().rows + 3000;
  for (int round = 0; round < 200 || sampler->Stats().rows < target; ++round) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
    if (round % 2 == 0)
      buffer.Clear();
    else
      buffer.Load(file, loadedRows, 10, "10:00:00");
    for (int look = 0; look < 5; ++look) {
      buffer.SnapshotInto(0, kTraceRows, snapshot);
      ASSERT_EQ(snapshot.rows, snapshot.rowCount);
      for (int32_t r = 0; r < snapshot.rows; ++r) ASSERT_TRUE(RowIsWhole(snapshot, r)) << "row " << r;
      rowsSeen += snapshot.rows;
    }
  }
  sampler->Stop();
  EXPECT_GT(rowsSeen, 0);
}

TEST(TraceBufferTest, SnapshotsClampToTheFilledRowsAndLoadKeepsOtherCells) {
  TraceBuffer buffer;
  buffer.SetSignals(TraceSignalsOf(0));
  ASSERT_EQ(buffer.SignalCount(), 27);
  TraceRow row{};
  for (int c = 0; c < kTraceColumns; ++c) row[static_cast<size_t>(c)] = static_cast<int16_t>(c + 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(buffer.AppendRow(0, row), AppendResult::Added);
  // A row read for another page than the one on display is dropped.
  EXPECT_EQ(buffer.AppendRow(1, row), AppendResult::Dropped);

  struct Case {
    int32_t first, count, expectFirst, expectRows;
  };
  for (const Case& c : {Case{0, 10, 0, 3}, Case{1, 1, 1, 1}, Case{-5, 2, 0, 2}, Case{2, 0, 2, 0},
                        Case{7, 3, 3, 0}, Case{1, kTraceRows, 1, 2}}) {
    const TraceSnapshot s = buffer.Snapshot(c.first, c.count);
    EXPECT_EQ(s.rowCount, 3);
    EXPECT_EQ(s.first, c.expectFirst) << c.first << "," << c.count;
    EXPECT_EQ(s.rows, c.expectRows) << c.first << "," << c.count;
    EXPECT_EQ(s.cells.size(), static_cast<size_t>(s.rows) * 27);
  }
  EXPECT_EQ(buffer.Snapshot(0, 3).Cell(2, 26), 27);

  // Loading 2 rows of 8 columns: the rest of row 0 and all of row 2 stay.
  const std::vector<int16_t> loaded(16, -7);
  buffer.Load(loaded, 2, 8, "12:34:56");
  EXPECT_EQ(buffer.RowCount(), 2);
  EXPECT_EQ(buffer.StartTime(), "12:34:56");
  const TraceSnapshot s = buffer.Snapshot(0, 2);
  EXPECT_EQ(s.Cell(0, 7), -7);
  EXPECT_EQ(s.Cell(0, 8), 9);

  buffer.Clear();
  EXPECT_EQ(buffer.RowCount(), 0);
  EXPECT_EQ(buffer.StartTime(), "12:34:56");
  // Counting 3 rows without writing any shows what the clear left.
  buffer.Load({}, 3, 0, "");
  for (int16_t cell : buffer.Snapshot(0, 3).cells) EXPECT_EQ(cell, 0);
}

}  // namespace
}  // namespace quort61::trace::test
