#pragma once
// Colours are kept as the 0x00BBGGRR values the tool has always used.
#include <QColor>
#include <cstdint>

namespace quort61::ui {

inline QColor FromColorRef(uint32_t colorRef) {
  return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

inline constexpr uint32_t kWindowGrey = 0xF0F0F0;
inline constexpr uint32_t kStatusGrey = 0xE1E1E1;
inline constexpr uint32_t kAcceptedBlue = 0xFFF4E3;  // light blue: value accepted
inline constexpr uint32_t kLimitedRed = 0x9696FF;    // light red: replaced by a limit
inline constexpr uint32_t kDescriptionWhite = 0xF9F9F9;
inline constexpr uint32_t kTitleRed = 0x0000FF;
inline constexpr uint32_t kBlack = 0x000000;

}  // namespace quort61::ui
