#pragma once
// Everything the simulator can be told on its command line.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quort61::sim {

// Which register table a fault applies to.
enum class Table { Both, Holding, Input, Identity };

struct RegisterFault {
  Table table = Table::Both;
  int address = 0;
  int v1 = 0;  // --disagree: processor 1's value; --exception: the code
  int v2 = 0;  // --disagree: processor 2's value
};

struct SimOptions {
  std::string link;   // symlink to the slave side of the pty
  std::string state;  // JSON state file, "" = none
  std::string log;    // request/answer log, "" = none
  std::string flash;  // folder of the flash files, "" = flash kept in memory

  std::string release = "r.01.004";
  int pin = 0;
  int program = 3;
  int bootRelease = 0x13;

  // Line timing: bits per character follow the parity code (0 none + 2 stop,
  // 1 odd, 2 even, 3 none + 1 stop).
  int baud = 115200;
  int parity = 2;
  bool lineTiming = true;
  double turnaroundMs = 1.0;

  double cycleSeconds = 6.0;         // one object through the muting sensors
  double powerCycleAfter = -1;       // seconds; < 0 = never
  double offSeconds = 0.3;           // how long a power cycle keeps it dark
  double bootWindowSeconds = 1.0;    // boot loaders listen this long after power-on

  // Faults.
  double dropRate = 0;
  double corruptRate = 0;
  int silent = 0;  // 1 or 2: that processor never answers
  std::vector<RegisterFault> disagree;
  std::vector<RegisterFault> exceptions;
  double slowMs = 0;
  std::vector<int> wrongEcho;
  long silentAfter = -1;  // answer this many requests, then nothing
  // Boot loader command byte -> how many of its first commands fail: with
  // NAK (0x15) in place of the echo, or with no answer at all. A program
  // command fails after its page data.
  std::map<int, int> bootNak;
  std::map<int, int> bootSilent;
  std::optional<uint32_t> seed;

  int BitsPerChar() const { return parity == 3 ? 10 : 11; }
};

}  // namespace quort61::sim
