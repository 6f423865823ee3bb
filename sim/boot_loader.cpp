/*
 * Simulates a device's boot loader byte by byte for two processors. Feed treats each byte as a
 * command, except while a page write is pending: then it collects bytes until a full page is in
 * and finishes it. Command and FinishPage build BootReply values, and Fault may then silence a
 * reply or turn it into a NAK, using per-byte counters. Write enable is kept per processor, and
 * Reset clears it along with any half-received page.
 */
#include "boot_loader.h"

#include <algorithm>

namespace quort61::sim {

namespace {
constexpr int kFirstPage = 2;
}  // namespace

void BootLoader::Reset() {
  pageProcessor_ = 0;
  pageData_.clear();
  // Write enable is dropped on every processor, so after a reset, releases 0x13 and later refuse
  // writes until 0x41 is sent.
  for (auto& cpu : device_.cpu) cpu.writeEnabled = false;
}

std::vector<BootReply> BootLoader::Feed(const uint8_t* data, size_t size) {
  std::vector<BootReply> replies;
  for (size_t i = 0; i < size; ++i) {
    if (pageProcessor_ != 0) {
      // pageData_ is always shorter than a page here, because FinishPage clears it, so take is at
      // least 1 and i += take - 1 never goes backwards.
      size_t take = std::min(size - i, static_cast<size_t>(kPageSize) - pageData_.size());
      pageData_.insert(pageData_.end(), data + i, data + i + take);
      i += take - 1;
      if (pageData_.size() == static_cast<size_t>(kPageSize)) {
        // The page's command byte is kept so a fault set for it applies to the reply that comes at
        // the end of the data.
        const uint8_t command = pageCommand_;
        BootReply r = FinishPage();
        Fault(command, r);
        replies.push_back(r);
      }
      continue;
    }
    BootReply r = Command(data[i]);
    // Fault is applied only to replies with an answer, so a page-start command, which answers
    // nothing yet, spends no fault count.
    if (!r.answer.empty()) Fault(data[i], r);
    if (!r.answer.empty() || !r.note.empty() || r.leave) replies.push_back(r);
    // After the start command, the remaining bytes of this chunk are not handled.
    if (r.leave) break;
  }
  return replies;
}

void BootLoader::Fault(uint8_t byte, BootReply& r) {
  // A silence count for the byte takes precedence over a NAK count for it. Each count is spent by
  // one reply.
  if (auto it = silentLeft_.find(byte); it != silentLeft_.end() && it->second > 0) {
    --it->second;
    r.answer.clear();
    r.note += (r.note.empty() ? "" : "; ") + std::string("fault: no answer");
  } else if (auto nak = nakLeft_.find(byte); nak != nakLeft_.end() && nak->second > 0) {
    --nak->second;
    r.answer = {kNak};
    r.note += (r.note.empty() ? "" : "; ") + std::string("fault: NAK");
  }
}

BootReply BootLoader::Command(uint8_t byte) {
  BootReply r;
  if (byte == kSync) {
    r.answer = {kSync};
    return r;
  }
  if (byte == kStart) {
    r.leave = true;
    r.note = "start firmware";
    return r;
  }
  // The high bit selects processor 2 and the low seven bits are the command: 0xA1 is 0x21 for
  // processor 2.
  int processor = (byte & 0x80) ? 2 : 1;
  uint8_t command = byte & 0x7F;
  Processor& cpu = device_.Cpu(processor);
  // From boot release 0x13 on, erasing, programming and resetting parameters need a prior 0x41 on
  // that processor.
  bool needsEnable = options_.bootRelease >= 0x13 && !cpu.writeEnabled;
  auto echoUnlessLocked = [&](const char* what) {
    if (needsEnable) {
      r.answer = {kNak};
      r.note = std::string(what) + " refused: not enabled";
      return false;
    }
    r.answer = {byte};
    return true;
  };
  if (command == 0x00) {
    r.answer = {static_cast<uint8_t>(options_.bootRelease)};
  } else if (command == 0x41) {
    cpu.writeEnabled = true;
    r.answer = {byte};
  } else if (command == 0x40) {
    cpu.writeEnabled = false;
    r.answer = {byte};
  } else if (command >= kFirstPage && command < kFlashPages) {
    if (echoUnlessLocked("erase")) {
      // Erasing fills the page with 0xFF, the state that programming can only clear bits from.
      std::fill_n(cpu.flash.begin() + command * kPageSize, kPageSize, 0xFF);
      r.flashChanged = true;
    }
  } else if (command >= 0x20 + kFirstPage && command < 0x20 + kFlashPages) {
    // The echo follows the data; a locked loader swallows the data too.
    pageProcessor_ = processor;
    page_ = command - 0x20;
    pageCommand_ = byte;
    pageData_.clear();
  } else if (command >= 0x40 + kFirstPage && command < 0x40 + kFlashPages) {
    int page = command - 0x40;
    r.answer.assign(cpu.flash.begin() + page * kPageSize, cpu.flash.begin() + (page + 1) * kPageSize);
  } else if (command == 0x6B) {
    if (echoUnlessLocked("erase parameters")) {
      HoldingRegisters defaults = DefaultParameters();
      for (int a = 0; a < kHoldingCount; ++a) {
        // Only parameter registers go back to their defaults, and holdingChanged is set only if
        // one of them actually differed.
        if (!IsParameterRegister(a)) continue;
        auto& slot = cpu.holding[static_cast<size_t>(a)];
        r.holdingChanged = r.holdingChanged || slot != defaults[static_cast<size_t>(a)];
        slot = defaults[static_cast<size_t>(a)];
      }
    }
  } else {
    r.note = "unknown boot command, ignored";
  }
  return r;
}

BootReply BootLoader::FinishPage() {
  BootReply r;
  Processor& cpu = device_.Cpu(pageProcessor_);
  r.requestBytes = 1 + kPageSize;
  if (options_.bootRelease >= 0x13 && !cpu.writeEnabled) {
    r.answer = {kNak};
    r.note = "program refused: not enabled";
  } else {
    auto at = cpu.flash.begin() + page_ * kPageSize;
    // Programming ANDs the data into flash, so it can only clear bits: 0xF0 programmed with 0x0F
    // gives 0x00, which is why pages are erased first.
    for (size_t i = 0; i < pageData_.size(); ++i) at[static_cast<long>(i)] &= pageData_[i];
    r.answer = {pageCommand_};
    r.flashChanged = true;
  }
  pageProcessor_ = 0;
  pageData_.clear();
  return r;
}

}  // namespace quort61::sim
