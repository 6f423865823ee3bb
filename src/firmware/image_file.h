#pragma once
// The firmware image files FU1 and FU2 and the two page loops that carry an
// image into a processor and check it afterwards.
//
// An image is raw bytes without header: page n is file bytes n * 512 to
// n * 512 + 511. Only pages 2 to 31 (bytes 1024 to 16383) are sent; a
// complete image is 16384 bytes, and bytes after 16383 are ignored.
#include <filesystem>
#include <string>

#include "common/clock.h"
#include "common/user_dialogs.h"
#include "firmware/boot_port.h"

namespace quort61::firmware {

// Bytes of a complete image; nothing beyond is ever used.
inline constexpr size_t kImageSize = 16384;

enum class ImageStatus { Read, Missing, NotRegular, Unreadable, Short };

// "FU1" or "FU2" in `directory`.
std::filesystem::path ImagePath(const std::filesystem::path& directory, int selector);

// Reads the first kImageSize bytes of `path` into `image`. Only a regular
// file is opened (a FIFO or a device would block or never end). Short: the
// file holds fewer than kImageSize bytes, all of them in `image`.
// Unreadable (no permission, an I/O error) comes with the system's reason
// in `detail`.
ImageStatus ReadImage(const std::filesystem::path& path, Bytes& image, std::string& detail);

// Why image `selector` cannot be used, for the person ("Update file 1 (FU1)
// is too short: ..."); `size` is the bytes read of a short one.
std::string ImageProblemText(int selector, ImageStatus status, size_t size);

// Checks that image `selector` is there and complete, before anything is
// sent: 0, or selector * 100 + 1 with `problem` (the text for the person)
// and `detail` (the path or the system's reason) set.
int CheckImage(const std::filesystem::path& directory, int selector, std::string& problem,
               std::string& detail);

// Page n of `image` by position: 512 bytes, fewer when the image ends
// inside the page, none when it ends before it.
Bytes PageSlice(const Bytes& image, int page);

// Progress after page n of 2..31: (n - 2) * 100 / 29 rounded, 0 .. 100.
int PageProgress(int page);

// Where the loops find the images, and what they tell the person.
struct PageLoopContext {
  BootPort& port;
  UserDialogs& dialogs;
  Clock& clock;
  std::filesystem::path directory;
  // Set to the system's reason when an image exists but cannot be read.
  std::string* detail = nullptr;
  // Set to the problem's text when an image is there but cannot be used.
  std::string* problem = nullptr;
};

// Erases and programs pages 2..31 of processor `selector` from its image:
// 0, selector * 100 + 1 (file not found, unreadable or short; nothing is
// sent then), or the first code of ErasePage / ProgramPage.
int ProgramMicro(const PageLoopContext& context, int selector);

// Reads back pages 2..31 against the image: 0, selector * 100 + 11 (file
// not found, unreadable or short), or a code of ReadPage (+12, +13).
int VerifyMicro(const PageLoopContext& context, int selector);

}  // namespace quort61::firmware
