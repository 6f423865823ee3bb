#pragma once
// One limit rule for every benchmark of the line: the least time the frames
// that really went over it can take. Each frame's bits at the line's
// character size (11 bits for 8E1), the 3.5-character silence (at least
// 1.75 ms) before every request, and the device's turnaround before every
// answer. What a run takes beyond that is the tool's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/link.h"
#include "platform/serial_port.h"

namespace quort61::bench {

struct LineTraffic {
  int64_t requests = 0;  // frames written
  int64_t bytes = 0;     // written and read
};

std::chrono::nanoseconds LineFloor(const link::LineSettings& settings, const LineTraffic& traffic,
                                   std::chrono::nanoseconds turnaround);

// Real tty ports (PosixSerialPort) that add what passes through them to
// `traffic`, which must outlive the link.
link::PortFactory CountingPorts(LineTraffic& traffic);

// Counters of a run from the time of each iteration, all of which carry the
// same traffic: measured_ms (mean) and floor_ms per iteration, ratio (mean
// over floor), median_ratio (the median iteration over the floor, which a
// busy machine's odd late wake-up does not move) and beyond_us, the mean
// time per exchange above the floor.
void ReportAgainstFloor(benchmark::State& st, const std::vector<std::chrono::nanoseconds>& iterations,
                        const LineTraffic& traffic, std::chrono::nanoseconds floor);

}  // namespace quort61::bench
