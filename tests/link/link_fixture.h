#pragma once
// A Link on the in-memory line and the fake clock, with scripted dialogs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/tool_state.h"
#include "link/link.h"
#include "link/memory_port.h"
#include "support/scripted_dialogs.h"

namespace quort61::link::test {

using quort61::test::CallKind;
using quort61::test::ScriptedDialogs;

class LinkFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  ScriptedDialogs dialogs;
  ToolState state;
  MemoryLine line{clock};
  Link link{state, dialogs, clock, [this] { return std::make_unique<MemoryPort>(line); }};

  // Pauses between attempts, in ms; the inter-frame silences (under 10 ms)
  // are left out.
  std::vector<long> Pauses() const {
    std::vector<long> out;
    for (long ms : clock.SleepsMs())
      if (ms >= 10) out.push_back(ms);
    return out;
  }
  // Slave address of every request sent, in order.
  std::vector<int> SlavesAsked() const {
    std::vector<int> out;
    for (const auto& frame : line.written) out.push_back(frame.at(0));
    return out;
  }
  // Texts of the "Communication error" boxes shown.
  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> out;
    for (const auto& call : dialogs.Boxes()) {
      EXPECT_EQ(call.kind, CallKind::Error);
      EXPECT_EQ(call.caption, "Communication error");
      out.push_back(call.text);
    }
    return out;
  }
};

// The answer to a one-register read: byte count 2 (or `count`), value.
inline Answer ReadAnswer(uint8_t slave, uint8_t function, uint16_t value, uint8_t count = 2) {
  return Now(WithCrc({slave, function, count, static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value & 0xFF)}));
}

}  // namespace quort61::link::test
