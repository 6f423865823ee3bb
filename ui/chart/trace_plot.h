#pragma once
// `quort61 trace-plot FILE.csv OUT.png|OUT.svg [--program N] [--from S --to S] [--dpi N]`:
// a saved trace drawn offscreen by the trace window's own painter, legend
// and chart at the window's scale, for commissioning reports.
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace quort61::chart {

struct TracePlotOptions {
  std::string input;
  std::string output;
  int program = -1;  // -1: the page whose signal names the file carries
  std::optional<double> from;  // seconds
  std::optional<double> to;
  int dpi = 96;  // 144 draws it as a 144 DPI screen shows the window
};

inline constexpr const char* kTracePlotHelp =
    "Draw a saved trace as a PNG or SVG picture, as the trace window shows it";
// The command's arguments and options, on its subcommand.
void AddTracePlotOptions(CLI::App& command, TracePlotOptions& options);

// 0 when the picture was written, 1 with the reason on `err`.
int RunTracePlot(const TracePlotOptions& options, std::ostream& err);

}  // namespace quort61::chart
