#pragma once
// Helpers shared by the firmware tests.
#include <algorithm>
#include <functional>
#include <string>

#include "support/scripted_dialogs.h"

namespace quort61::firmware::test {

// Scripted dialogs that can act when a progress text appears, as a person
// pressing a key or switching the device off and on at that moment would.
class HookedDialogs : public quort61::test::ScriptedDialogs {
 public:
  void SetProgressText(const std::string& text) override {
    ScriptedDialogs::SetProgressText(text);
    if (onText) onText(text);
  }
  std::function<void(const std::string&)> onText;
};

// A 16384-byte image: "RELEASE=" + `release` at the start of page 2 (where
// the simulator looks for it), the rest a pattern of its own per `seed`.
inline std::string ReleaseImage(const std::string& release, int seed) {
  std::string image(16384, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 3 + i / 512) % 253);
  const std::string mark = "RELEASE=" + release;
  std::copy(mark.begin(), mark.end(), image.begin() + 1024);
  return image;
}

}  // namespace quort61::firmware::test
