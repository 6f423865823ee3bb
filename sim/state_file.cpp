/*
 * Serialises the mode, both processors' holding registers and releases into a JSON state file, and
 * loads and saves the per-processor flash images. WriteAtomically backs both the state file and
 * the flash files.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace quort61::sim {

namespace {

// The temporary is path + ".tmp" in the same folder, so the rename stays on one file system. The
// stream closes at the end of the inner block, before the rename. A failed write leaves the target
// untouched and may leave the .tmp file behind.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      error = "cannot write " + temporary;
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temporary + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool WriteStateFile(const std::string& path, const std::string& mode, const Device& device,
                    const std::string& flashDir, std::string& error) {
  nlohmann::json state;
  state["mode"] = mode;
  // The top-level release is processor 1's.
  state["release"] = device.Cpu(1).release;
  nlohmann::json processors = nlohmann::json::array();
  for (const Processor& cpu : device.cpu) {
    nlohmann::json holding = nlohmann::json::object();
    // Every address from 0 to kHoldingCount - 1 gets a decimal string key, whether or not it is in
    // use.
    for (int a = 0; a < kHoldingCount; ++a) holding[std::to_string(a)] = cpu.holding[static_cast<size_t>(a)];
    processors.push_back({{"holding", holding}, {"release", cpu.release}});
  }
  state["processors"] = processors;
  if (!flashDir.empty()) state["flash"] = {{"files", {FlashFile(flashDir, 1), FlashFile(flashDir, 2)}}};
  // dump(1) indents one space per level.
  return WriteAtomically(path, state.dump(1) + "\n", error);
}

std::string FlashFile(const std::string& dir, int processor) {
  return dir + "/flash" + std::to_string(processor) + ".bin";
}

bool LoadFlash(const std::string& path, Bytes& flash) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The image always ends up at kFlashSize. A shorter file (an empty one too) is padded with 0xFF,
  // and a longer one is cut.
  bytes.resize(kFlashSize, 0xFF);
  flash = std::move(bytes);
  return true;
}

bool SaveFlash(const std::string& path, const Bytes& flash, std::string& error) {
  return WriteAtomically(path, std::string(flash.begin(), flash.end()), error);
}

}  // namespace quort61::sim
