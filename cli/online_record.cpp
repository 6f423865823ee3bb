/*
 * Stores, loads and checks the record that ties the Online values of a configuration file to the
 * device and port they were read from. The record is a text file of KEY=value lines, written in
 * one step by SaveOnlineRecord and parsed back by LoadOnlineRecord. ReadDeviceIdentity gathers
 * what DeviceMismatch compares against the record. OnlineValuesPrint hashes the current ONLINE_
 * keys so that OnlineRecordMismatch can tell whether they still match what was read. Each mismatch
 * function returns the first reason found, or an empty string when there is none.
 */
#include "online_record.h"

#include <cstdint>
#include <cstdio>

#include "common/lenient_number.h"
#include "config/config_file.h"
#include "config/parameter_set.h"
#include "config/text_file.h"
#include "device/program_number.h"
#include "device/register_conversions.h"

namespace quort61::cli {

std::string OnlineRecordPath() { return config::InCurrentDirectory(kOnlineRecordName); }

std::optional<OnlineRecord> LoadOnlineRecord(const std::string& path) {
  std::string bytes, error;
  // A missing or unreadable file is treated the same as no record.
  if (!config::FileExists(path) || !config::ReadWholeFile(path, bytes, error)) return std::nullopt;
  OnlineRecord record;
  // One bit per required key: CFG_FILE 1, PROGRAM 2, PORT 4, VALUES 8, IDENTITY1 16, IDENTITY2 32,
  // so all six give 63. MODIFIED has no bit and stays false when absent.
  int seen = 0;
  for (const std::string& line : config::SplitLines(bytes)) {
    const auto equals = line.find('=');
    // Lines without '=' are skipped. Keys match with exact case, and a repeated key keeps its last
    // value. The value is everything after the first '=', so it may itself hold '='.
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "CFG_FILE") record.configFile = value, seen |= 1;
    if (key == "PROGRAM") record.program = static_cast<int>(LeadingDigits(value)), seen |= 2;
    if (key == "PORT") record.port = static_cast<int>(LeadingDigits(value)), seen |= 4;
    if (key == "VALUES") record.values = value, seen |= 8;
    if (key == "MODIFIED") record.modified = value == "1";
    if (key == "IDENTITY1") record.identity1 = value, seen |= 16;
    if (key == "IDENTITY2") record.identity2 = value, seen |= 32;
  }
  // A record without the device's identity cannot guard a write.
  if (seen != 63) return std::nullopt;
  return record;
}

bool SaveOnlineRecord(const std::string& path, const OnlineRecord& record, std::string& error) {
  // Each field is one line of the file, so a line break in the path would split it and the record
  // would load back differently.
  if (record.configFile.find_first_of("\r\n") != std::string::npos) {
    error = "the configuration file's path holds a line break";
    return false;
  }
  const std::string text = "CFG_FILE=" + record.configFile + "\nPROGRAM=" +
                           std::to_string(record.program) + "\nPORT=" +
                           std::to_string(record.port) + "\nVALUES=" + record.values +
                           "\nMODIFIED=" + (record.modified ? "1" : "0") +
                           "\nIDENTITY1=" + record.identity1 + "\nIDENTITY2=" + record.identity2 +
                           "\n";
  return config::WriteFileAtomically(path, text, error);
}

namespace {

constexpr uint8_t kReportIdentity = 17;
constexpr uint16_t kIdentityAnswerSize = 23;
constexpr uint8_t kIdentityByteCount = 22;

std::string Hex(const link::Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

bool ReadDeviceIdentity(link::Link& link, ToolState& state, DeviceIdentity& device) {
  // Opens the port and checks that both processors report one release.
  std::string release;
  if (link.ReadDeviceIdentity(link::kBothProcessors, release) != 0) return false;
  // Each processor is asked on its own. Its first answer byte must be the count 22, or the link
  // reports a bad count for that processor.
  for (const uint8_t slave : {1, 2}) {
    link::Bytes answer;
    link::LinkError code = link.Transact(slave, kReportIdentity, {}, answer, kIdentityAnswerSize,
                                         state.serial.timeout);
    if (code == 0 && answer[0] != kIdentityByteCount)
      code = slave == 1 ? link::kBadCountMicro1 : link::kBadCountMicro2;
    if (code != 0) {
      link.ReportLinkError(code);
      return false;
    }
    (slave == 1 ? device.identity1 : device.identity2) = Hex(answer);
  }
  std::string program;
  if (link.ReadHoldingRegister(link::kBothProcessors, device::kProgramRegister, program) != 0)
    return false;
  device.program = static_cast<int>(LeadingDigits(program));
  return true;
}

std::string DeviceMismatch(const OnlineRecord& record, const DeviceIdentity& device,
                           const std::string& portName) {
  std::string why;
  // Identity is checked before the program, and only one reason is given.
  if (device.identity1 != record.identity1 || device.identity2 != record.identity2)
    why = "Its identity answer (which carries the release) differs from the one read.";
  else if (device.program != record.program)
    why = "It runs program " + std::to_string(device.program) + "; the Online values are those of program " +
          std::to_string(record.program) + ".";
  if (why.empty()) return {};
  return "The device on " + portName + " is not the one read: run `quort61 --online read` first.\n" +
         why;
}

// The result of remove is ignored, so a missing record is not an error.
void RemoveOnlineRecord(const std::string& path) { std::remove(path.c_str()); }

std::string OnlineValuesPrint(ToolState& state, UserDialogs& dialogs) {
  // FNV-1a, 64 bits: stable across builds, unlike std::hash.
  uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](const std::string& text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  // Each parameter adds "NAME=value\n" in the order of config::Parameters(), so a changed value
  // gives another print.
  for (const auto& parameter : config::Parameters()) {
    add(std::string(parameter.name) + "=" +
        config::ReadItem(state, dialogs, state.configFile,
                         config::ParameterKey(config::kOnline, parameter.name)) +
        "\n");
  }
  char text[17];
  // The 64 bits print as 16 zero-padded hex digits; text holds those digits and the terminating
  // zero.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string OnlineRecordMismatch(const std::optional<OnlineRecord>& record, ToolState& state,
                                 UserDialogs& dialogs, int port) {
  // The checks run in order (file, port, program, values), and the first that fails gives the
  // reason.
  if (!record) return "No Online values have been read from QUORT61.";
  if (record->configFile != state.configFile)
    return "The Online values were read into " + record->configFile + ", not into " +
           state.configFile + ".";
  if (record->port != port)
    return "The Online values were read through COM" + std::to_string(record->port) +
           ", not through COM" + std::to_string(port) + ".";
  // A record from a program without a parameter set is refused here, even when the file still
  // matches.
  if (!device::HasParameterSet(record->program))
    return "QUORT61 ran program " + std::to_string(record->program) +
           " (test program), which has no Online values.";
  if (OnlineValuesPrint(state, dialogs) != record->values)
    return "The Online values in " + state.configFile +
           " have changed since they were read (another read or another tool).";
  return {};
}

}  // namespace quort61::cli
