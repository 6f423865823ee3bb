// The test folders of support/temp_dir.h on Windows, where there is no
// mkdtemp: a random name, created or tried again.
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace quort61::test {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("quort61-test." + std::to_string(random() % 1000000000ULL));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

}  // namespace quort61::test
