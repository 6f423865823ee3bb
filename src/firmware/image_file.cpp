/*
 * Reads the FU1 and FU2 image files, checks them before anything is sent, and runs the two page
 * loops that program and verify a processor. ReadImage does the file work, CheckImage and
 * LoadImage turn its status into a code plus the person's text, and EachPage walks the pages for
 * ProgramMicro and VerifyMicro. Each loop reads its image again, so a file changed after the check
 * is still judged before its pages are sent.
 */
#include "firmware/image_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

#include "platform/files.h"

namespace quort61::firmware {

namespace {

constexpr std::chrono::milliseconds kPageRest{50};

// Builds "path: read: <system message>" from an errno value through the generic category.
std::string Reason(const std::filesystem::path& path, const char* what, int error) {
  return path.string() + ": " + what + ": " +
         std::error_code(error, std::generic_category()).message();
}

// Reads the image of `selector`, or returns the loop's not-found code.
int LoadImage(const PageLoopContext& context, int selector, int notFoundCode, Bytes& image) {
  std::string detail;
  const ImageStatus status = ReadImage(ImagePath(context.directory, selector), image, detail);
  if (status == ImageStatus::Read) return 0;
  if (context.detail) *context.detail = detail;
  if (context.problem) *context.problem = ImageProblemText(selector, status, image.size());
  // For example, selector 2 in the verify loop returns 200 + kVerifyFileNotFound, the 211 of the
  // header.
  return selector * 100 + notFoundCode;
}

// One page loop: `step` for pages 2..31, each followed by the bar, one
// round of pending events and a short rest.
template <typename Step>
int EachPage(const PageLoopContext& context, Step step) {
  // Stops at the first nonzero code, so later pages are not touched and the bar stays at the last
  // page done.
  for (int page = kFirstPage; page <= kLastPage; ++page) {
    if (const int code = step(page); code != 0) return code;
    context.dialogs.SetProgressValue(PageProgress(page));
    context.dialogs.PumpEvents();
    context.clock.SleepFor(kPageRest);
  }
  return 0;
}

}  // namespace

std::filesystem::path ImagePath(const std::filesystem::path& directory, int selector) {
  return directory / ("FU" + std::to_string(selector));
}

ImageStatus ReadImage(const std::filesystem::path& path, Bytes& image, std::string& detail) {
  image.clear();
  detail.clear();
  // Looked at before it is opened: opening a FIFO waits for a writer.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Missing is checked before ec, since a not_found status can come with an error code set.
  if (status.type() == std::filesystem::file_type::not_found) return ImageStatus::Missing;
  if (ec) {
    detail = Reason(path, "open", ec.value());
    return ImageStatus::Unreadable;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    detail = path.string();
    return ImageStatus::NotRegular;
  }
  std::string problem;
  const int fd = platform::OpenForReading(path.string(), problem);
  if (fd < 0) {
    detail = path.string() + ": open: " + problem;
    return ImageStatus::Unreadable;
  }
  // Only kImageSize bytes are requested, so a longer file is read no further than that.
  image.resize(kImageSize);
  size_t got = 0;
  while (got < kImageSize) {
    // read may return fewer bytes than asked; the loop continues from got until the image is full
    // or the file ends.
    const ssize_t n = ::read(fd, image.data() + got, kImageSize - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) break;
    // An interrupted read is tried again rather than treated as an error.
    if (errno == EINTR) continue;
    detail = Reason(path, "read", errno);
    ::close(fd);
    image.clear();
    return ImageStatus::Unreadable;
  }
  ::close(fd);
  // A short file keeps the bytes it had, so ImageProblemText can report its size.
  image.resize(got);
  if (got < kImageSize) {
    detail = path.string();
    return ImageStatus::Short;
  }
  return ImageStatus::Read;
}

std::string ImageProblemText(int selector, ImageStatus status, size_t size) {
  const std::string file =
      "Update file " + std::to_string(selector) + " (FU" + std::to_string(selector) + ")";
  switch (status) {
    case ImageStatus::Read: return {};
    case ImageStatus::Missing: return "Update file " + std::to_string(selector) + " not found.";
    case ImageStatus::NotRegular: return file + " is not a regular file.";
    case ImageStatus::Unreadable: return file + " cannot be read.";
    case ImageStatus::Short:
      return file + " is too short: it holds " + std::to_string(size) + " bytes, " +
             std::to_string(kImageSize) + " are needed.";
  }
  return {};
}

int CheckImage(const std::filesystem::path& directory, int selector, std::string& problem,
               std::string& detail) {
  Bytes image;
  const ImageStatus status = ReadImage(ImagePath(directory, selector), image, detail);
  if (status == ImageStatus::Read) return 0;
  problem = ImageProblemText(selector, status, image.size());
  // Every unusable status gives the program loop's code, selector * 100 + kFileNotFound, even when
  // the verify loop would later meet the same file.
  return selector * 100 + kFileNotFound;
}

Bytes PageSlice(const Bytes& image, int page) {
  // Page 31 covers bytes 15872 to 16383; a 16000-byte image gives it only 128 bytes.
  const size_t from = static_cast<size_t>(page) * kPageSize;
  if (from >= image.size()) return {};
  const size_t to = std::min(image.size(), from + kPageSize);
  return Bytes(image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(to));
}

int PageProgress(int page) {
  // Page 2 gives 0, page 17 gives round(1500 / 29) = 52, and page 31 gives 100.
  return static_cast<int>(std::lround((page - kFirstPage) * 100.0 / (kLastPage - kFirstPage)));
}

int ProgramMicro(const PageLoopContext& context, int selector) {
  context.dialogs.SetProgressText("Programming microprocessor " + std::to_string(selector) +
                                  " of QUORT61...");
  Bytes image;
  if (const int code = LoadImage(context, selector, kFileNotFound, image); code != 0) return code;
  // Each page is erased right before it is programmed.
  return EachPage(context, [&](int page) {
    // Erase and program alternate page by page; a failed erase leaves that page unprogrammed and
    // ends the loop.
    if (const int code = context.port.ErasePage(selector, page); code != 0) return code;
    return context.port.ProgramPage(selector, page, PageSlice(image, page));
  });
}

int VerifyMicro(const PageLoopContext& context, int selector) {
  context.dialogs.SetProgressText("Verify microprocessor " + std::to_string(selector) +
                                  " of QUORT61...");
  Bytes image;
  if (const int code = LoadImage(context, selector, kVerifyFileNotFound, image); code != 0)
    return code;
  return EachPage(context, [&](int page) {
    // ReadPage gets the expected bytes of the page and returns its own code, for example selector
    // * 100 + 12 or + 13.
    return context.port.ReadPage(selector, page, PageSlice(image, page));
  });
}

}  // namespace quort61::firmware
