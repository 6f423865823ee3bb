#pragma once
// Message texts use a single CR (13) as line break.
#include <string>

namespace quort61 {

inline constexpr char kCr = '\r';
inline const std::string kCr1(1, '\r');
inline const std::string kCr2(2, '\r');

}  // namespace quort61
