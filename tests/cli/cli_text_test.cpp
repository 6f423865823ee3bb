// Texts the command line makes for a person: the commands close to a
// mistyped one, and a progress line fitted to the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_app.h"
#include "terminal_dialogs.h"

namespace quort61::cli {
namespace {

TEST(SimilarCommands, SlipsAndBeginningsFindTheCommand) {
  const std::vector<std::string> names = {"release", "read",  "compare",         "write",
                                          "set-pin", "set",   "show",            "program",
                                          "trace",   "trace-show", "firmware-update", "save-as"};
  struct Case {
    const char* typed;
    std::vector<std::string> similar;
  };
  const Case cases[] = {
      {"relase", {"release"}},             // a letter left out
      {"relaese", {"release"}},            // two letters swapped
      {"WRITE", {"write"}},                // any case
      {"setpin", {"set-pin"}},             // the hyphen left out
      {"firmware", {"firmware-update"}},   // the start of a longer name
      {"traec", {"trace"}},
      {"sho", {"show"}},
      {"rad", {"read"}},
      {"frobnicate", {}},
      {"x", {}},
      {"st", {"set"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimilarCommands(c.typed, names), c.similar) << c.typed;
}

TEST(FitToColumns, CutsToOneColumnLessThanTheTerminal) {
  struct Case {
    const char* text;
    int columns;
    const char* fitted;
  };
  const Case cases[] = {
      {"Trace program 1: 2.0 s", 80, "Trace program 1: 2.0 s"},
      {"Trace program 1: 2.0 s", 23, "Trace program 1: 2.0 s"},  // 22 characters fit in 23
      {"Trace program 1: 2.0 s", 22, "Trace program 1: 2.0\u2026"},
      {"abcdef", 2, "\u2026"},
      {"abcdef", 1, ""},
      {"two\rlines\nhere", 0, "two lines here"},  // not a terminal: breaks only
      {"two\rlines", 40, "two lines"},
      // Characters, not bytes: ö and ß count once.
      {"Größe 1234567", 8, "Größe \u2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
}

}  // namespace
}  // namespace quort61::cli
