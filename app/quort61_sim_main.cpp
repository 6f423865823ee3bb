// quort61-sim: a simulated QUORT61 on a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <iostream>
#include <stdexcept>
#include <string>

#include "quort61_version.h"
#include "sim_options.h"
#include "simulator.h"

namespace {

using quort61::sim::RegisterFault;
using quort61::sim::Table;

// "9", "h9", "i9" or "id": the register and the table it belongs to.
RegisterFault ParseRegister(const std::string& text) {
  // Returns the table and address named by a register text. "id" returns at once with only the
  // table set. An "h" or "i" prefix picks the holding or input table and is cut off. A bare number
  // keeps the table a RegisterFault starts with. Example: "h9" gives Holding and address 9.
  RegisterFault f;
  std::string number = text;
  if (text == "id") {
    f.table = Table::Identity;
    return f;
  }
  if (!text.empty() && (text[0] == 'h' || text[0] == 'i')) {
    f.table = text[0] == 'h' ? Table::Holding : Table::Input;
    number = text.substr(1);
  }
  size_t used = 0;
  // std::stoi reads decimal here and throws on text without digits or beyond int range. The check
  // below also rejects trailing text such as "9x" and addresses outside 0 .. 0xFFFF. The catch in
  // main turns each of these into exit 2.
  f.address = std::stoi(number, &used);
  if (used != number.size() || f.address < 0 || f.address > 0xFFFF) throw std::invalid_argument(text);
  return f;
}

int ParseValue(const std::string& text) {
  size_t used = 0;
  // Base 0 lets the text choose its base: "0x13" is 19, "19" is 19, and a leading zero means
  // octal, so "010" is 8.
  int value = std::stoi(text, &used, 0);
  if (used != text.size() || value < 0 || value > 0xFFFF) throw std::invalid_argument(text);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  quort61::sim::SimOptions o;
  std::vector<std::string> disagree, exceptions, bootNak, bootSilent;
  // The default is text, parsed by ParseValue below the same way as a value given on the command
  // line.
  std::string bootRelease = "0x13";
  bool noLineTiming = false;
  uint32_t seed = 0;

  CLI::App app{"Simulated QUORT61: both processors as Modbus RTU slaves 1 and 2 on a pseudo-terminal,\n"
               "with live signals, PIN, boot loaders and fault injection. Serves until SIGTERM or SIGINT;\n"
               "SIGUSR1 cycles the power.",
               "quort61-sim"};
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", std::string("quort61-sim ") + quort61::kVersion,
                       "Print the version and exit");
  // --link is the only required option; without it parse throws a usage error.
  app.add_option("--link", o.link, "Make PATH a symlink to the pty (point QUORT61_COM1 at it)")->required();
  app.add_option("--state", o.state, "Write the registers as JSON to FILE on every change");
  app.add_option("--log", o.log, "Append each request and answer to FILE (the PIN masked)");
  app.add_option("--flash", o.flash, "Keep flash pages in DIR/flash1.bin and DIR/flash2.bin");
  app.add_option("--release", o.release, "Firmware release text of both processors")->capture_default_str();
  app.add_option("--pin", o.pin, "Device PIN, 0 = not protected")->check(CLI::Range(0, 65535))->capture_default_str();
  app.add_option("--program", o.program, "Current program, 0 .. 4")->check(CLI::Range(0, 65535))->capture_default_str();
  app.add_option("--boot-release", bootRelease, "Boot loader release byte (0x13 = 1.3)")->capture_default_str();
  app.add_option("--baud", o.baud, "Line speed the answers are timed for")->check(CLI::Range(300, 1000000))->capture_default_str();
  app.add_option("--parity", o.parity, "Parity code: 0 none/2 stop, 1 odd, 2 even, 3 none/1 stop")->check(CLI::Range(0, 3))->capture_default_str();
  app.add_flag("--no-line-timing", noLineTiming, "Answer at once instead of after the frame times");
  app.add_option("--turnaround-ms", o.turnaroundMs, "Device turnaround before an answer")->check(CLI::NonNegativeNumber)->capture_default_str();
  app.add_option("--cycle", o.cycleSeconds, "Seconds for one object to pass the muting sensors")->check(CLI::PositiveNumber)->capture_default_str();
  app.add_option("--power-cycle-after", o.powerCycleAfter, "Cycle the power once after S seconds")->check(CLI::NonNegativeNumber);
  app.add_option("--off-time", o.offSeconds, "Seconds the device stays dark in a power cycle")->check(CLI::NonNegativeNumber)->capture_default_str();
  app.add_option("--boot-window", o.bootWindowSeconds, "Seconds the boot loaders wait for 0xA1 after power-on")->check(CLI::NonNegativeNumber)->capture_default_str();
  app.add_option("--drop-rate", o.dropRate, "Fault: leave this share of answers out (0 .. 1)")->check(CLI::Range(0.0, 1.0));
  app.add_option("--corrupt-rate", o.corruptRate, "Fault: send this share of answers with a bad CRC")->check(CLI::Range(0.0, 1.0));
  app.add_option("--silent", o.silent, "Fault: processor 1 or 2 never answers")->check(CLI::Range(1, 2));
  app.add_option("--silent-after", o.silentAfter, "Fault: answer N requests, then nothing")->check(CLI::NonNegativeNumber);
  app.add_option("--disagree", disagree, "Fault: REG=V1,V2 reads V1 from processor 1 and V2 from 2 (REG: 9, h9 or i9)");
  app.add_option("--exception", exceptions, "Fault: REG=CODE answers REG with exception CODE (REG: 9, h9, i9 or id)");
  app.add_option("--slow", o.slowMs, "Fault: answer MS milliseconds late")->check(CLI::NonNegativeNumber);
  app.add_option("--wrong-echo", o.wrongEcho, "Fault: the echo of a write to REG carries value + 1");
  app.add_option("--boot-nak", bootNak, "Fault: the first N boot commands BYTE answer NAK (BYTE=N, e.g. 0xA2=6)");
  app.add_option("--boot-silent", bootSilent, "Fault: the first N boot commands BYTE get no answer (BYTE=N)");
  app.add_option("--seed", seed, "Seed of the random faults, for repeatable runs");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end well; every usage error is 2, whatever
    // CLI11's own code for it.
    return app.exit(e) == 0 ? 0 : 2;
  }

  try {
    // The flag names what to switch off, while the option keeps the positive sense.
    o.lineTiming = !noLineTiming;
    // Only a seed given on the command line replaces the default in SimOptions, so a run without
    // --seed keeps it.
    if (app.count("--seed")) o.seed = seed;
    o.bootRelease = ParseValue(bootRelease);
    // ParseValue allows up to 0xFFFF, but the boot release must fit in one byte.
    if (o.bootRelease > 0xFF) throw std::invalid_argument(bootRelease);
    for (const std::string& d : disagree) {
      auto eq = d.find('='), comma = d.find(',');
      // The form is REG=V1,V2 with the comma after the '='. Example: "h9=1,2" has eq 2 and comma
      // 4, so the register is "h9", V1 is the single character "1" between them, and V2 is the
      // rest, "2".
      if (eq == std::string::npos || comma == std::string::npos || comma < eq) throw std::invalid_argument(d);
      RegisterFault f = ParseRegister(d.substr(0, eq));
      f.v1 = ParseValue(d.substr(eq + 1, comma - eq - 1));
      f.v2 = ParseValue(d.substr(comma + 1));
      o.disagree.push_back(f);
    }
    for (const std::string& e : exceptions) {
      auto eq = e.find('=');
      if (eq == std::string::npos) throw std::invalid_argument(e);
      RegisterFault f = ParseRegister(e.substr(0, eq));
      f.v1 = ParseValue(e.substr(eq + 1));
      // Exception codes are one byte, so a value above 0xFF is refused.
      if (f.v1 > 0xFF) throw std::invalid_argument(e);
      o.exceptions.push_back(f);
    }
    // Both boot fault lists share one parser: each pair points at the texts and at the table they
    // fill.
    for (auto [texts, faults] : {std::pair{&bootNak, &o.bootNak}, std::pair{&bootSilent, &o.bootSilent}}) {
      for (const std::string& t : *texts) {
        auto eq = t.find('=');
        if (eq == std::string::npos) throw std::invalid_argument(t);
        // The byte before '=' is the boot command and the number after it is a count. Repeated
        // entries for one byte add up, so "0xA2=3" given twice leaves 6.
        const int byte = ParseValue(t.substr(0, eq));
        if (byte > 0xFF) throw std::invalid_argument(t);
        (*faults)[byte] += ParseValue(t.substr(eq + 1));
      }
    }
  } catch (const std::exception& e) {
    // Any exception from the parsing above, including std::stoi's own, ends like a usage error,
    // with a message and exit 2, before the simulator starts.
    std::cerr << "quort61-sim: option value not understood: " << e.what() << "\n";
    return 2;
  }
  // The value Run returns becomes the exit status.
  return quort61::sim::Simulator(o).Run();
}
