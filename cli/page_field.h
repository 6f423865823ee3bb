#pragma once
// A value typed for one field of a program page, checked the way the page's
// own controls check it: number fields take the nearest limit for an entry
// outside their limits (or longer than 11 characters) and otherwise keep the
// text as typed; choice fields take an entry of their list (index or text);
// check boxes take 0 or 1.
#include <string>
#include <string_view>

namespace quort61::cli {

struct PageEntry {
  enum class Outcome {
    Accepted,     // `value` is the text as typed (or the list index)
    Limited,      // `value` is the limit that replaced the entry
    NotOnPage,    // the page of this program has no such field
    NotAllowed,   // not an entry of the list / not 0 or 1
  };
  Outcome outcome;
  std::string value;
};

// `program` 1..4 is the page's program (Online: the device's program).
PageEntry CheckPageEntry(int program, std::string_view name, const std::string& typed);

// Limit texts as the page shows them: "0" for zero, else the parameter's
// decimals ("0.01", "10.0", "300").
std::string LimitText(double limit, int decimals);

}  // namespace quort61::cli
