// The test folder on POSIX systems, made by mkdtemp; the rest of
// support/temp_dir.h is in test_files.cpp.
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace quort61::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quort61-test.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

}  // namespace quort61::test
