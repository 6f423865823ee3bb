#pragma once
// The page's entry rules for its three kinds of parameter field, and the
// store that writes an entry through the item store.
//
// Number fields take the nearest limit for an empty entry, one outside their
// limits or one longer than 11 characters (the box then turns light red and
// keeps the typed text) and otherwise store the number as typed (light
// blue), a decimal comma written as a point. Text that is not wholly a number
// ("12abc") stores the number taken from it ("12"), in light red. Choice fields store the list position, flag fields "1" or "0".
// Every store shows the field's help text first, sets pageModified only when
// the file changed, and refreshes pageTitle.
#include <string>
#include <string_view>

#include "common/tool_state.h"
#include "common/user_dialogs.h"

namespace quort61::session {

// Limit texts of a number field as the page shows them: "0" for zero, else
// with the parameter's decimals ("0.01", "10.0", "300").
std::string LimitText(double limit, int decimals);

// The entry limits of field `name` on the page of `program` (1..4).
struct FieldLimits {
  bool shown = false;    // the page has this field
  std::string minText;   // number fields: limit texts; lists: "0" and the last index
  std::string maxText;
};
FieldLimits PageFieldLimits(int program, std::string_view name);

// What a number field's entry stores.
struct NumberEntry {
  bool limited;        // a limit or the number read replaced the entry (light red); else light blue
  std::string stored;  // the text written to the file
};
NumberEntry CheckNumberEntry(const std::string& typed, const std::string& minText,
                             const std::string& maxText);

// The stores. `key` carries the page's prefix.
NumberEntry StoreNumberField(ToolState& state, UserDialogs& dialogs, const std::string& key,
                             const std::string& typed, const std::string& minText,
                             const std::string& maxText, const std::string& helpText);
void StoreChoiceField(ToolState& state, UserDialogs& dialogs, const std::string& key, int index,
                      const std::string& helpText);
void StoreFlagField(ToolState& state, UserDialogs& dialogs, const std::string& key, bool ticked,
                    const std::string& helpText);

// Step buttons of a number field (16-bit integers): up walks 1 .. 10, 20 ..
// 100, 200 .. 1000, ... and stops at the maximum; down walks back and stops
// at the minimum. StepUp("15", "300") == "16", StepDown("15", "0") == "5".
std::string StepUp(const std::string& text, const std::string& maxText);
std::string StepDown(const std::string& text, const std::string& minText);

// A value for field `name` of the page of `program`, checked as that field
// checks it: numbers as CheckNumberEntry with the page's limits; lists take
// an index or an entry text of the page's list; flags 0 or 1.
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
PageEntry CheckPageEntry(int program, std::string_view name, const std::string& typed);

// CheckPageEntry, then the field's store under `prefix` + `name` when the
// entry was Accepted or Limited.
PageEntry StorePageEntry(ToolState& state, UserDialogs& dialogs, const std::string& prefix,
                         int program, std::string_view name, const std::string& typed,
                         const std::string& helpText);

}  // namespace quort61::session
