#include "config/text_cache.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "config/text_file.h"
#include "platform/file_stamp.h"

namespace quort61::config {

namespace {

// File systems stamp times from a clock that moves in steps (the kernel's
// tick, up to 10 ms on Linux, 15.6 ms on Windows) or round them to whole
// seconds (two on FAT). Times that fall on a 10 ms mark are taken for the
// coarse kind.
constexpr int64_t kFineStepNs = 50'000'000;
constexpr int64_t kCoarseStepNs = 2'000'000'000 + kFineStepNs;

struct Kept {
  platform::FileStamp stamp;
  bool settled = false;  // the file's last change was a step older than the read
  std::shared_ptr<const ItemText> items;
};

std::mutex keptMutex;
std::map<std::string, Kept>& KeptTexts() {
  static std::map<std::string, Kept> kept;
  return kept;
}
std::atomic<uint64_t> reads{0};

// An edit made after `lookedAtNs` gets a time stamp of its own, unlike
// the one the file shows now, only when that one is older by a step.
bool Settled(const platform::FileStamp& stamp, int64_t lookedAtNs) {
  const int64_t latest = std::max(stamp.modifiedNs, stamp.changedNs);
  const int64_t step = latest % 10'000'000 == 0 ? kCoarseStepNs : kFineStepNs;
  return latest < lookedAtNs - step;
}

}  // namespace

ItemText::ItemText(std::string text) : text_(std::move(text)) {
  ForEachLine(text_, [this](std::string_view line) {
    if (const auto item = AsItemLine(line)) first_.try_emplace(item->key, item->value);
    return false;
  });
}

std::optional<std::string_view> ItemText::Find(std::string_view key) const {
  const auto found = first_.find(key);
  if (found == first_.end()) return std::nullopt;
  return found->second;
}

FileText ReadFileText(const std::string& path) {
  const int64_t lookedAt = platform::FileClockNowNs();
  platform::FileStamp stamp;
  if (!platform::StampFile(path, stamp) || !stamp.regular) {
    std::lock_guard lock(keptMutex);
    KeptTexts().erase(path);
    return {TextStatus::Missing, nullptr, {}};
  }
  {
    std::lock_guard lock(keptMutex);
    const auto found = KeptTexts().find(path);
    if (found != KeptTexts().end() && found->second.settled && found->second.stamp == stamp)
      return {TextStatus::Ok, found->second.items, {}};
  }
  // Read after the look: should the file change in between, the next look
  // sees other times than the kept ones, and reads it again.
  std::string text;
  FileText result;
  ++reads;
  if (!ReadWholeFile(path, text, result.error)) {
    std::lock_guard lock(keptMutex);
    KeptTexts().erase(path);
    result.status = TextStatus::Failed;
    return result;
  }
  result.status = TextStatus::Ok;
  result.items = std::make_shared<const ItemText>(std::move(text));
  std::lock_guard lock(keptMutex);
  KeptTexts()[path] = Kept{stamp, Settled(stamp, lookedAt), result.items};
  return result;
}

void FileWritten(const std::string& path) {
  std::lock_guard lock(keptMutex);
  KeptTexts().erase(path);
}

uint64_t FileTextReads() { return reads.load(); }

}  // namespace quort61::config
