#pragma once
// The `quort61` command line: one menu command per run, in the current
// directory, with the same settings and configuration files as the desktop
// tool.
#include <string>
#include <vector>

namespace quort61::cli {

// Exit status: 0 done (compare: EQUAL), 1 failed, refused or cancelled
// (compare: DIFFERENT), 2 usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunQuort61(int argc, char** argv);

// The command names closest to a mistyped `word` (a slip of a key or two,
// or the start of a name); empty when none is close.
std::vector<std::string> SimilarCommands(const std::string& word,
                                         const std::vector<std::string>& names);

}  // namespace quort61::cli
