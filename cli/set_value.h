#pragma once
// What `quort61 set KEY VALUE` accepts before the page's own field rules run:
// a script's typo is refused, not turned into a limit or a 0.
#include <optional>
#include <string>

#include "config/parameter_set.h"

namespace quort61::cli {

// A key as given to `set`, any case: "muting_max_time" (the current page),
// "PROG2_MUTING_MAX_TIME" or "online_muting_max_time".
struct KeyParts {
  std::string prefix;  // "", "ONLINE_" or "PROG1_" .. "PROG4_"
  std::string name;    // one of the 28 parameter names
};
// Nothing when the name is not a parameter (or the prefix is not one of the
// above, as "PROG0_": the test program has no parameters).
std::optional<KeyParts> SplitKey(const std::string& key);

// "" when `typed` is a plain decimal number (-digits[.digits], a comma
// taken as the point; at most 11 characters) no finer than the field's
// resolution; else why not, naming the field's format or resolution.
std::string NumberRefusal(const config::Parameter& parameter, const std::string& typed);

}  // namespace quort61::cli
