#pragma once
// The register protocol as the two processors answer it: functions 3, 4, 6
// and 17, Modbus exceptions 1 (function), 2 (address) and 3 (quantity), and
// the fault options that make a processor misbehave on purpose.
#include <random>
#include <string>

#include "device.h"
#include "sim_options.h"

namespace quort61::sim {

struct Reply {
  Bytes answer;              // empty: nothing goes back
  double extraDelayMs = 0;   // on top of the line timing (--slow)
  bool holdingChanged = false;
  bool secret = false;       // carries the PIN: log it masked
  std::string note;          // why nothing or something odd went back
};

class RtuSlave {
 public:
  RtuSlave(const SimOptions& options, Device& device, std::mt19937& random)
      : options_(options), device_(device), random_(random) {}

  // One complete request frame (address .. CRC). `seconds` since power-on
  // feeds the live signals.
  Reply Handle(const Bytes& frame, double seconds);

  long RequestsSeen() const { return requestsSeen_; }

 private:
  Reply Answer(int processor, const Bytes& frame, double seconds);
  Reply ReadRegisters(int processor, bool holding, const Bytes& frame, double seconds);
  Reply WriteRegister(int processor, const Bytes& frame, bool broadcast);
  Reply Identity(int processor);
  const RegisterFault* FindFault(const std::vector<RegisterFault>& faults, Table table, int address) const;
  bool Chance(double p);

  const SimOptions& options_;
  Device& device_;
  std::mt19937& random_;
  long requestsSeen_ = 0;
};

// Adds the CRC, low byte first.
Bytes WithCrc(Bytes frame);
bool CrcOk(const Bytes& frame);

}  // namespace quort61::sim
