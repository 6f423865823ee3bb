/*
 * Finds and stores an image's release text in flash: the mark followed by eight printable
 * characters at the start of page 2.
 */
#include "device.h"

#include <cstring>

namespace quort61::sim {

namespace {
constexpr size_t kMarkLength = sizeof(kReleaseMark) - 1;
constexpr size_t kReleaseLength = 8;
}  // namespace

std::string ReleaseInFlash(const Bytes& flash) {
  // A flash too short to hold mark and text, a missing mark or any character outside printable
  // ASCII gives an empty string.
  if (flash.size() < kReleaseMarkOffset + kMarkLength + kReleaseLength) return {};
  if (std::memcmp(flash.data() + kReleaseMarkOffset, kReleaseMark, kMarkLength) != 0) return {};
  std::string text(flash.begin() + static_cast<long>(kReleaseMarkOffset + kMarkLength),
                   flash.begin() + static_cast<long>(kReleaseMarkOffset + kMarkLength + kReleaseLength));
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return {};
  return text;
}

void PutReleaseInFlash(Bytes& flash, const std::string& release) {
  std::string text = std::string(kReleaseMark) + release;
  // Pads a short release with spaces and cuts a long one to eight characters.
  text.resize(kMarkLength + kReleaseLength, ' ');
  std::memcpy(flash.data() + kReleaseMarkOffset, text.data(), text.size());
}

}  // namespace quort61::sim
