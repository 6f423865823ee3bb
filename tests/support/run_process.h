#pragma once
// Runs a program as a child process and collects what it printed.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quort61::test {

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is the program path
  // Added to (or replacing in) the test's own environment.
  std::map<std::string, std::string> environment;
  // Removed from the environment.
  std::vector<std::string> unset;
  std::string workingDirectory;  // empty: the test's own
  // Text fed to stdin, which is then closed; nothing: stdin is /dev/null.
  std::optional<std::string> input;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct ProcessResult {
  int exitCode = -1;       // -1 when killed by a signal or the timeout
  bool timedOut = false;
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const ProcessRequest& request);

// An empty access-password folder for a child run in `folder`, so that a
// password the developer set for the tool never reaches the tests.
std::string PrivatePasswordDir(const std::string& folder);

}  // namespace quort61::test
