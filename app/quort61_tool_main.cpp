// Entry of `quort61-tool`, the desktop tool.
#include <cstring>
#include <iostream>

#include "quort61_version.h"
#include "start_up.h"

namespace {

// Answered before Qt starts: no display is needed, and no settings file is
// created in the current directory.
constexpr const char* kHelp =
    "Usage: quort61-tool [--help] [--version] [Qt options]\n"
    "\n"
    "QUORT61-Tool: configures and diagnoses the QUORT61 safety muting controller on a serial\n"
    "line. It works in the current directory: it asks for the access password when one is set,\n"
    "creates QUORT61-Tool.ini and QUORT61-Tool.cfg there when the settings file is missing, and\n"
    "opens on the program saved in the configuration file.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  Qt's own options (-platform NAME, -style NAME, ...) are taken as Qt takes them.\n"
    "\n"
    "Environment:\n"
    "  QUORT61_COMn          device path of COMn (n = 1 .. 8); unset: /dev/ttyS{n-1}\n"
    "  QUORT61_FRAME_LOG     file that receives every frame on the line (PIN values masked)\n"
    "  QUORT61_PASSWORD_DIR  folder of the access password file (erp152st.spe); unset:\n"
    "                        $XDG_CONFIG_HOME/quort61-tool, else ~/.config/quort61-tool\n"
    "\n"
    "The command line `quort61` runs the same commands from a terminal or a script;\n"
    "`man quort61-tool` describes the window, its keys and its files.\n";

}  // namespace

int main(int argc, char** argv) {
  // Every argument is checked before Qt sees any, so --help or --version anywhere, even after Qt's
  // options, answers without a display. Whichever of the two comes first wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kHelp;
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      // The version comes from the same constant that quort61-sim prints.
      std::cout << "quort61-tool " << quort61::kVersion << '\n';
      return 0;
    }
  }
  // Every other argument, Qt's options included, goes to RunTool unchanged.
  return quort61::ui::RunTool(argc, argv);
}
