/*
 * Answers one request frame as processor 1 or 2 would. Handle filters CRC, address, broadcast and
 * silence faults, Answer dispatches by function, and the reader, writer and identity methods build
 * the reply with its CRC. Values come from the shared Device, while holding register 0 and the
 * input table are computed live by the signal model. Fault options inject exceptions, disagreeing
 * values, wrong echoes, delays, dropped and corrupted answers.
 */
#include "rtu_slave.h"

#include "link/crc.h"
#include "signal_model.h"

namespace quort61::sim {

namespace {

constexpr uint8_t kIllegalFunction = 1;
constexpr uint8_t kIllegalAddress = 2;
constexpr uint8_t kIllegalValue = 3;
constexpr int kMaxQuantity = 125;
constexpr size_t kIdentityBytes = 22;

// Big-endian word at `at`: bytes 0x01 0x2C give 300.
int Word(const Bytes& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

void PutWord(Bytes& b, int value) {
  b.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Slave address, function with bit 7 set, code and CRC: processor 1, function 3, code 2 gives 01
// 83 02 plus CRC.
Reply Exception(int processor, uint8_t function, uint8_t code) {
  Reply r;
  r.answer = WithCrc({static_cast<uint8_t>(processor), static_cast<uint8_t>(function | 0x80), code});
  return r;
}

}  // namespace

Bytes WithCrc(Bytes frame) {
  auto crc = link::FrameCrc(frame.data(), frame.size());
  frame.insert(frame.end(), crc.begin(), crc.end());
  return frame;
}

bool CrcOk(const Bytes& frame) {
  // Fewer than four bytes leave no room for address, function and CRC.
  if (frame.size() < 4) return false;
  auto crc = link::FrameCrc(frame.data(), frame.size() - 2);
  return crc[0] == frame[frame.size() - 2] && crc[1] == frame[frame.size() - 1];
}

bool RtuSlave::Chance(double p) {
  if (p <= 0) return false;
  if (p >= 1) return true;
  // The shared generator is drawn from only for probabilities strictly between 0 and 1, so 0 and 1
  // leave its sequence untouched.
  return std::uniform_real_distribution<double>(0, 1)(random_) < p;
}

const RegisterFault* RtuSlave::FindFault(const std::vector<RegisterFault>& faults, Table table,
                                         int address) const {
  for (const auto& f : faults) {
    // A Both fault matches the holding and input tables but never identity; an identity fault
    // matches whatever its address, so the first identity entry in the list wins.
    bool tableMatches = f.table == table || (f.table == Table::Both && table != Table::Identity);
    if (tableMatches && (table == Table::Identity || f.address == address)) return &f;
  }
  return nullptr;
}

Reply RtuSlave::Handle(const Bytes& frame, double seconds) {
  Reply r;
  if (!CrcOk(frame)) {
    r.note = "bad CRC, ignored";
    return r;
  }
  int slave = frame[0];
  if (slave == 0) {
    // A broadcast write goes to both processors with exception faults skipped, and its answer is
    // cleared because broadcasts get none; any other broadcast is dropped.
    if (frame[1] == 6 && frame.size() == 8) {
      Reply w = WriteRegister(1, frame, true);
      Reply w2 = WriteRegister(2, frame, true);
      w.holdingChanged = w.holdingChanged || w2.holdingChanged;
      w.answer.clear();
      w.note = "broadcast, no answer";
      return w;
    }
    r.note = "broadcast of a read, ignored";
    return r;
  }
  if (slave != 1 && slave != 2) {
    r.note = "for another slave, ignored";
    return r;
  }
  // Counted only for good-CRC requests to processor 1 or 2; with silentAfter 2 the first two are
  // answered and none after.
  ++requestsSeen_;
  if (options_.silentAfter >= 0 && requestsSeen_ > options_.silentAfter) {
    r.note = "gone silent";
    return r;
  }
  if (options_.silent == slave) {
    r.note = "processor silent";
    return r;
  }
  r = Answer(slave, frame, seconds);
  r.extraDelayMs += options_.slowMs;
  // Dropping is tried first; corruption is drawn only for an answer that survived, and flips bits
  // of the last CRC byte so the master sees a bad CRC.
  if (!r.answer.empty() && Chance(options_.dropRate)) {
    r.answer.clear();
    r.note = "answer dropped";
  } else if (!r.answer.empty() && Chance(options_.corruptRate)) {
    r.answer.back() ^= 0x5A;
    r.note = "CRC corrupted";
  }
  return r;
}

Reply RtuSlave::Answer(int processor, const Bytes& frame, double seconds) {
  uint8_t function = frame[1];
  // A known function with the wrong frame length is also answered as an illegal function.
  bool known = (function == 3 || function == 4 || function == 6) ? frame.size() == 8
               : function == 17                                   ? frame.size() == 4
                                                                  : false;
  if (!known) return Exception(processor, function, kIllegalFunction);
  switch (function) {
    case 3: return ReadRegisters(processor, true, frame, seconds);
    case 4: return ReadRegisters(processor, false, frame, seconds);
    case 6: return WriteRegister(processor, frame, false);
    default: return Identity(processor);
  }
}

Reply RtuSlave::ReadRegisters(int processor, bool holding, const Bytes& frame, double seconds) {
  uint8_t function = frame[1];
  int first = Word(frame, 2), count = Word(frame, 4);
  // A quantity of 0 or above 125 gives exception 3 before any address is checked.
  if (count < 1 || count > kMaxQuantity) return Exception(processor, function, kIllegalValue);
  const Processor& cpu = device_.Cpu(processor);
  Table table = holding ? Table::Holding : Table::Input;
  // Signals are computed once, so every register in one read reflects the same instant.
  Signals signals = EvaluateSignals(seconds, processor, cpu.holding, options_.cycleSeconds);
  Reply r;
  Bytes answer{static_cast<uint8_t>(processor), function, static_cast<uint8_t>(2 * count)};
  for (int address = first; address < first + count; ++address) {
    bool exists = holding ? HasHoldingRegister(address, cpu.release) : address >= 0 && address < kInputCount;
    // Any missing address in the range fails the whole read; holding registers 29 and 30 do so on
    // a release before r.01.004.
    if (!exists) return Exception(processor, function, kIllegalAddress);
    if (const RegisterFault* f = FindFault(options_.exceptions, table, address))
      return Exception(processor, function, static_cast<uint8_t>(f->v1));
    int value;
    // A disagree fault makes the processors differ: v1 for processor 1, v2 for processor 2.
    if (const RegisterFault* f = FindFault(options_.disagree, table, address))
      value = processor == 1 ? f->v1 : f->v2;
    else if (holding)
      value = address == 0 ? signals.outputs : cpu.holding[static_cast<size_t>(address)];
    else
      value = InputRegister(signals, address);
    // Any read covering register 2 marks the whole reply secret.
    if (holding && address == kPinRegister) r.secret = true;
    PutWord(answer, value);
  }
  r.answer = WithCrc(std::move(answer));
  return r;
}

Reply RtuSlave::WriteRegister(int processor, const Bytes& frame, bool broadcast) {
  int address = Word(frame, 2), value = Word(frame, 4);
  Processor& cpu = device_.Cpu(processor);
  Reply r;
  r.secret = address == kPinRegister;
  if (!IsWritableRegister(address, cpu.release)) return Exception(processor, 6, kIllegalAddress);
  // Broadcast writes ignore exception faults.
  if (!broadcast) {
    if (const RegisterFault* f = FindFault(options_.exceptions, Table::Holding, address)) {
      Reply e = Exception(processor, 6, static_cast<uint8_t>(f->v1));
      // The fault exception keeps the secret flag, so a refused PIN write is still masked.
      e.secret = r.secret;
      return e;
    }
  }
  uint16_t& slot = cpu.holding[static_cast<size_t>(address)];
  // Writing the value already stored reports no change.
  r.holdingChanged = slot != value;
  slot = static_cast<uint16_t>(value);
  int echoed = value;
  // A wrongEcho register is stored correctly but echoed one higher, 0xFFFF wrapping to 0.
  for (int reg : options_.wrongEcho)
    if (reg == address) echoed = (value + 1) & 0xFFFF;
  Bytes answer{static_cast<uint8_t>(processor), 6};
  PutWord(answer, address);
  PutWord(answer, echoed);
  r.answer = WithCrc(std::move(answer));
  return r;
}

Reply RtuSlave::Identity(int processor) {
  if (const RegisterFault* f = FindFault(options_.exceptions, Table::Identity, 0))
    return Exception(processor, 17, static_cast<uint8_t>(f->v1));
  const Processor& cpu = device_.Cpu(processor);
  // 22 bytes: device code, run indicator, "QUORT61", the release at
  // offsets 9 .. 16 (data bytes 11 .. 18 counting the byte count as 1), the
  // processor and a serial number.
  Bytes data;
  data.push_back(0x61);
  data.push_back(0xFF);
  for (char c : std::string("QUORT61")) data.push_back(static_cast<uint8_t>(c));
  std::string release = cpu.release;
  // Padded or cut to eight bytes so the data stays at 22 bytes: 2 + 7 + 8 + 1 + 4.
  release.resize(8, ' ');
  for (char c : release) data.push_back(static_cast<uint8_t>(c));
  data.push_back(static_cast<uint8_t>(processor));
  for (uint8_t b : {0x00, 0x00, 0xEE, 0x49}) data.push_back(b);  // serial 61001
  // Appended byte by byte: g++ 12 sees a false out-of-bounds in insert().
  Bytes answer{static_cast<uint8_t>(processor), 17, static_cast<uint8_t>(kIdentityBytes)};
  for (uint8_t b : data) answer.push_back(b);
  Reply r;
  r.answer = WithCrc(std::move(answer));
  return r;
}

}  // namespace quort61::sim
