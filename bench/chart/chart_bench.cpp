// The trace chart drawn offscreen by its painter at the window's scale:
// a full redraw of the 27 signals of the test page over a full buffer
// (99999 rows) at spans 1, 100 and 10000, and the live refresh of one new
// row as the 54 ms chart timer draws it. Each is printed as a share of its
// budget: the full redraw against a 16.7 ms frame, the refresh's CPU time
// against the 54 ms tick.
//
//   QT_QPA_PLATFORM=offscreen build/bench/chart/chart_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "chart_painter.h"
#include "chart_rows.h"

namespace {

using namespace quort61::chart;

constexpr double kFrameMs = 1000.0 / 60;
constexpr double kTickMs = 54;
constexpr int32_t kFullRows = 99999;
constexpr int kSignals = 27;

// Rows held in memory whose count can grow, as the sampler fills them.
class GrowingRows : public RowSource {
 public:
  GrowingRows() : cells_(static_cast<size_t>(kFullRows + 1) * kSignals) {
    // Logic signals switching every few seconds at their own pace, three
    // status values walking through the operating states.
    const int16_t states[] = {10, 20, 100, 110, 130, 150, 160, 205};
    for (int32_t row = 0; row <= kFullRows; ++row)
      for (int signal = 0; signal < kSignals; ++signal) {
        int16_t value = 0;
        if (signal < 24) value = static_cast<int16_t>((row / (20 + 7 * signal)) % 2);
        else value = states[(row / (30 + 11 * signal)) % 8];
        cells_[static_cast<size_t>(row) * kSignals + signal] = value;
      }
  }
  int32_t RowCount() const override { return rows; }
  bool ReadRow(int32_t row, int16_t* cells, int count) const override {
    if (row < 0 || row >= rows) return false;
    std::copy_n(&cells_[static_cast<size_t>(row) * kSignals], count, cells);
    return true;
  }
  int32_t rows = kFullRows;

 private:
  std::vector<int16_t> cells_;
};

struct Setup {
  Setup() {
    static int argc = 1;
    static char name[] = "chart_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    const UnitScale scale = DialogFontScale();
    image = QImage(scale.X(geometry.w), scale.Y(geometry.h), QImage::Format_RGB32);
  }
  std::unique_ptr<QGuiApplication> app;
  ChartGeometry geometry = PageChartGeometry(0);
  QImage image;
  GrowingRows source;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_FullRedraw(benchmark::State& st) {
  Setup& setup = Shared();
  setup.source.rows = kFullRows;
  const int span = static_cast<int>(st.range(0));
  // The middle of the trace, every column on filled rows.
  const ChartView view = Clamped({kFullRows / 2, span});
  const ChartPainter painter(setup.geometry, setup.image.size());
  ChartRows rows;
  for (auto _ : st) {
    CopyRows(painter.Samples(view), kSignals, setup.source, rows);
    QPainter p(&setup.image);
    painter.DrawFull(p, view, rows);
  }
  st.counters["frame_share_%"] = benchmark::Counter(
      static_cast<double>(st.iterations()) * kFrameMs / 100000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["px_wide"] = setup.image.width();
}

void BM_LiveRefresh(benchmark::State& st) {
  Setup& setup = Shared();
  const int span = static_cast<int>(st.range(0));
  // The newest sample in view, as during the first minutes of a trace.
  const ChartView view{5 * span, span};
  const ChartPainter painter(setup.geometry, setup.image.size());
  {
    setup.source.rows = 1;
    ChartRows rows;
    CopyRows(painter.Samples(view), kSignals, setup.source, rows);
    QPainter p(&setup.image);
    painter.DrawFull(p, view, rows);
  }
  ChartRows newest;
  std::vector<int16_t> indicators(kSignals);
  int32_t drawn = 1;
  for (auto _ : st) {
    st.PauseTiming();
    setup.source.rows = drawn + 1 > 10 * span ? 1 : drawn + 1;
    if (setup.source.rows == 1) drawn = 0;
    st.ResumeTiming();
    const int32_t count = setup.source.rows;
    setup.source.ReadRow(count - 1, indicators.data(), kSignals);
    std::vector<int64_t> samples = painter.Samples(view);
    std::erase_if(samples, [&](int64_t s) { return s < drawn || s >= count; });
    CopyRows(samples, kSignals, setup.source, newest);
    QPainter p(&setup.image);
    benchmark::DoNotOptimize(painter.DrawSamples(p, view, newest, drawn, count - 1));
    drawn = count;
  }
  st.counters["tick_share_%"] = benchmark::Counter(
      static_cast<double>(st.iterations()) * kTickMs / 100000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveRefresh)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
