#pragma once
// The two boot loaders after a power cycle. One command byte at a time;
// processor 2's commands are processor 1's with bit 7 set, except
// synchronise (0xA1) and start firmware (0xA0), which both share.
//
//   0x00 read boot release      0x41 enable         0x40 disable
//   0x02..0x1F erase page n     0x22..0x3F program page n (+512 data bytes)
//   0x42..0x5F read page n      0x6B erase parameters
//
// Erase, program and erase parameters need "enable" first when the boot
// release is 0x13 or later (older loaders have no enable command); without
// it they answer NAK (0x15). Programming clears bits only, as flash does:
// an unerased page reads back as old AND new.
//
// Like a boot loader without a timer, a program command takes exactly the
// next 512 bytes as its page, however long they take and whatever they are
// (command bytes included); only then does it answer.
#include <map>
#include <string>
#include <vector>

#include "device.h"
#include "sim_options.h"

namespace quort61::sim {

struct BootReply {
  Bytes answer;
  size_t requestBytes = 1;  // bytes the command took on the line
  bool leave = false;       // start firmware: back to the register protocol
  bool flashChanged = false;
  bool holdingChanged = false;
  std::string note;
};

class BootLoader {
 public:
  static constexpr uint8_t kSync = 0xA1;
  static constexpr uint8_t kStart = 0xA0;
  static constexpr uint8_t kNak = 0x15;

  BootLoader(const SimOptions& options, Device& device)
      : options_(options), device_(device), nakLeft_(options.bootNak), silentLeft_(options.bootSilent) {}

  // Forget a half-received page and the enables (power cycle).
  void Reset();
  // Bytes from the master; one reply per complete command.
  std::vector<BootReply> Feed(const uint8_t* data, size_t size);

 private:
  BootReply Command(uint8_t byte);
  BootReply FinishPage();
  // Applies a --boot-nak / --boot-silent fault to the reply of `byte`.
  void Fault(uint8_t byte, BootReply& r);

  const SimOptions& options_;
  Device& device_;
  int pageProcessor_ = 0;  // != 0 while page data is coming
  int page_ = 0;
  uint8_t pageCommand_ = 0;
  Bytes pageData_;
  std::map<int, int> nakLeft_;
  std::map<int, int> silentLeft_;
};

}  // namespace quort61::sim
