/*
 * Runs the trace-plot command: reads a saved trace's first lines to find the page its signal names
 * belong to, parses the whole file with that page's column count, picks a view from --from and
 * --to or the Zoom all span, and copies one row per output pixel column through the same ChartRows
 * path the trace window uses before exporting PNG or SVG. Each failing step writes a "trace-plot:"
 * message to err and returns 1. A Qt GUI application on the offscreen platform is made only when
 * none runs yet.
 */
#include "trace_plot.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "chart_export.h"
#include "trace/signal_sets.h"
#include "trace/trace_file.h"

namespace quort61::chart {

namespace {

// Line 2 of a file's `bytes`, as the reader splits it.
std::string NamesLineOf(const std::string& bytes) {
  // Names joined behind TIME(s) with semicolons: names A and B give "TIME(s);A;B".
  std::string line = "TIME(s)";
  for (const std::string& name : trace::TraceNamesOf(bytes)) line += ";" + name;
  return line;
}

// The offscreen platform unless the caller already runs Qt: the picture
// needs fonts, not a display.
std::unique_ptr<QGuiApplication> OffscreenApplication() {
  // When an application already exists, the null pointer owns nothing and that application serves
  // the drawing.
  if (QCoreApplication::instance()) return nullptr;
  // Static because QGuiApplication keeps referring to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "quort61";
  static char* argv[] = {name, nullptr};
  // Set before the application is built, as it chooses its platform when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

void AddTracePlotOptions(CLI::App& app, TracePlotOptions& options) {
  CLI::App* command = &app;
  command->add_option("FILE", options.input, "Trace file (.csv)")->required();
  command->add_option("OUT", options.output, "Picture to write: .png or .svg")
      ->required()
      ->check([](const std::string& path) {
        // CLI11 treats an empty string from a check as a pass, any other text as the error.
        return IsPicturePath(path) ? std::string() : "OUT must end in .png or .svg";
      });
  command
      ->add_option("--program", options.program,
                   "Page whose signals the columns are, 0 .. 4 (default: the page the file's "
                   "names belong to)")
      ->check(CLI::Range(0, 4));
  command->add_option("--from", options.from, "Left edge, seconds (default: the start)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--to", options.to, "Right edge, seconds (default: the whole trace)")
      ->check(CLI::NonNegativeNumber);
  command
      ->add_option("--dpi", options.dpi,
                   "Resolution, dots per inch (default 96; 144 or 192 for sharper prints, "
                   "drawn as a screen of that resolution shows the window)")
      ->check(CLI::Range(48, 960));
}

int RunTracePlot(const TracePlotOptions& options, std::ostream& err) {
  std::ifstream in(options.input, std::ios::binary);
  if (!in) {
    err << "trace-plot: cannot read " << options.input << "\n";
    return 1;
  }
  // The names come from the first two lines; the reader takes the rest.
  std::string head(2 * trace::kMaxTraceLine + 8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  in.close();
  // An explicit --program wins; otherwise the names choose, and a negative result means no page
  // matched.
  const int program =
      options.program >= 0 ? options.program : trace::ProgramOfNames(NamesLineOf(head));
  if (program < 0) {
    err << "trace-plot: the signals of " << options.input
        << " belong to no page; choose one with --program N\n";
    return 1;
  }
  const std::vector<std::string> names = trace::TraceSignalsOf(program).names;
  const int columns = static_cast<int>(names.size());
  trace::ParsedTrace parsed;
  if (std::string error; !trace::ReadTraceFile(options.input, columns, parsed, error)) {
    err << "trace-plot: " << options.input << " cannot be read: " << error << "\n";
    return 1;
  }
  // Rows past what the reader keeps are reported but not fatal.
  if (parsed.ignoredLines > 0)
    err << "trace-plot: " << parsed.ignoredLines << " lines after the first " << parsed.rows
        << " were not read\n";

  const ChartGeometry geometry = PageChartGeometry(program);
  ChartView view;
  // Either option alone selects an explicit window; the other takes a default.
  if (options.from || options.to) {
    const double from = options.from.value_or(0);
    // A missing --to covers the Zoom all span after --from, at least one second.
    const double to = options.to.value_or(from + std::max(1, ZoomAllSpan(parsed.rows)));
    if (to <= from) {
      err << "trace-plot: --to must be later than --from\n";
      return 1;
    }
    // --from 2 --to 12.4: span round(10.4) = 10, centre 20 + 50 = 70, so the left edge is sample
    // 20, 2.0 s.
    view.span = static_cast<int>(std::clamp<double>(std::round(to - from), 1, kMaxSpan));
    view.centre = static_cast<int32_t>(std::llround(from * kSamplesPerSecond)) + 5 * view.span;
  } else {
    // As "Zoom all" shows it on the page.
    view.span = std::clamp(ZoomAllSpan(parsed.rows), geometry.minSpan, kMaxSpan);
    view.centre = 5 * view.span;
  }

  // Kept alive until return, as fonts and painting need the application.
  const std::unique_ptr<QGuiApplication> app = OffscreenApplication();
  ChartPicture picture;
  picture.geometry = geometry;
  picture.view = view;
  // Scaled first to the dialog font's units, then by the DPI ratio; 144 DPI scales by 1.5.
  ScalePicture(picture, DialogFontScale());
  // The layout is sized on the offscreen screen, which is 96 DPI, then
  // drawn at the resolution asked for.
  ScalePictureBy(picture, options.dpi / 96.0);
  // Every legend entry shows the reset colour: a saved file carries no live state.
  for (const std::string& name : names) picture.legend.push_back({name, kIndicatorResetColour});
  // The parsed cells move into the source; parsed.cells is not used after this.
  const MemoryRows source(parsed.rows, columns, std::move(parsed.cells));
  ChartRows rows;
  // One sample per pixel column of the chart after scaling, so a higher DPI reads more rows.
  CopyRows(ColumnSamples(view, geometry.w, picture.chartPixels.width()), columns, source, rows);
  std::string error;
  if (!ExportPicture(picture, rows, options.output, error)) {
    err << "trace-plot: cannot write " << options.output << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace quort61::chart
