/*
 * Implements the per-level start password. ToWindows1252 turns the entered UTF-8 into the bytes
 * that are stored, EncodePassword and DecodePassword convert between those bytes and the file
 * line, and PasswordFile picks the file for a level. CheckAccessPassword decodes the stored line
 * and compares it with the entry. ChangeAccessPassword runs that check first, then validates,
 * confirms and writes the new password, or removes the file for an empty entry.
 */
#include "access/access_password.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/text.h"
#include "platform/files.h"

namespace quort61::access {

namespace {

constexpr const char* kCaption = "PASSWORD";
constexpr const char* kVerifyCaption = "Password verify";
constexpr const char* kSettingCaption = "Password setting";
constexpr char kEndOfFile = 26;

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 where the byte is
// unassigned.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Below 0x80 and from 0xA0 to 0xFF a code point maps to the byte of the same value. Anything else
// is looked up in the table, where a hit at index i gives byte 0x80 + i. The zero test skips
// unassigned slots; code point 0 already took the first branch.
std::optional<char> Windows1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// Example: level 2 with word " password" gives "Enter level 2 password"; level 0 uses the fixed
// prompt.
std::string LevelPrompt(int16_t level, const char* levelZero, const char* word,
                        const char* start = "Enter level ") {
  if (level == 0) return levelZero;
  return start + std::to_string(level) + word;
}

// The same month and day three years before now, same time of day.
std::time_t ThreeYearsBack() {
  std::tm local = platform::LocalTime(std::time(nullptr));
  local.tm_year -= 3;
  // -1 lets mktime choose daylight saving for the earlier date. mktime also normalises a February
  // 29 that does not exist three years back into March 1.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Written through a temporary file in the same folder, so a failure never
// leaves half a password behind.
bool WritePasswordFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder.string() + kCr1 + ec.message();
    return false;
  }
  std::string reason;
  if (platform::ReplaceFileContents(path, bytes, {true, ThreeYearsBack()}, reason)) return true;
  error = path + kCr1 + reason;
  return false;
}

}  // namespace

std::string PasswordDirectory() {
  // An empty variable counts as unset.
  if (const char* dir = std::getenv(kPasswordDirVariable); dir && *dir) return dir;
  return platform::DefaultPasswordFolder();
}

std::string PasswordFile(int16_t level) {
  // Level 0 gives erp152st.spe, level 2 gives erp150st.spe.
  return PasswordDirectory() + "/erp" + std::to_string(152 - level) + "st.spe";
}

// Decodes UTF-8 by hand. The lead byte sets the length and the payload bits, and each continuation
// must look like 10xxxxxx. A lead from 0x80 to 0xC1 is refused. Example: "é" as C3 A9 gives 0x03,
// then (0x03 << 6) | 0x29 = 0xE9, kept as byte E9.
std::optional<std::string> ToWindows1252(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC2) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused.
    if (i + length > utf8.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    const auto byte = Windows1252Byte(c);
    if (!byte) return std::nullopt;
    out += *byte;
    i += length;
  }
  return out;
}

std::string EncodePassword(std::string_view bytes, int16_t level) {
  std::string out(bytes.rbegin(), bytes.rend());
  // Example at level 1: "ab" is reversed to "ba", then each byte gains 100, so 98 becomes 198 and
  // 97 becomes 197. The mask wraps: at level 0, byte 200 becomes 43.
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) + 99 + level) & 0xFF);
  return out;
}

std::string DecodePassword(std::string_view line, int16_t level) {
  std::string out(line.rbegin(), line.rend());
  // Exact inverse of EncodePassword for any level, because the shift is undone modulo 256.
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) - 99 - level) & 0xFF);
  return out;
}

int CheckAccessPassword(UserDialogs& dialogs, int16_t level) {
  const std::string path = PasswordFile(level);
  std::error_code ec;
  // A missing file grants access. When the existence check itself fails, ec is set and the read
  // below decides.
  if (!std::filesystem::exists(path, ec) && !ec) return 0;
  // An empty file holds an empty password. Anything but a regular file (a
  // FIFO would block the start) is refused without being read.
  std::string line, reason;
  if (!platform::ReadWholeFile(path, line, reason)) {
    // A password that cannot be checked must not open the tool.
    dialogs.ShowError(kVerifyCaption, "Password file cannot be read", path + kCr1 + reason);
    return 1;
  }
  // Only the first line counts: it ends at the first CR or byte 26, and a file with neither is
  // used whole.
  line = line.substr(0, line.find_first_of(std::string{kCr, kEndOfFile}));
  const std::string stored = DecodePassword(line, level);

  const std::string entry = dialogs.InputBox(
      LevelPrompt(level, kPasswordPrompt, " password"), kCaption, std::string(), true);
  const auto entryBytes = ToWindows1252(entry);
  // An entry that has no Windows-1252 form never matches.
  if (entryBytes && *entryBytes == stored) return 0;
  dialogs.ShowError(kVerifyCaption, "Password not valid");
  return 1;
}

int ChangeAccessPassword(UserDialogs& dialogs, int16_t level) {
  // The current password must pass first; with no file it passes at once.
  if (CheckAccessPassword(dialogs, level) != 0) return 1;
  const std::string path = PasswordFile(level);
  const std::string entry = dialogs.InputBox(
      LevelPrompt(level, kNewPasswordPrompt, " new password"), kCaption, std::string(), true);

  if (entry.empty()) {
    std::error_code ec;
    // Removing a file that does not exist leaves ec clear, so that also counts as success.
    std::filesystem::remove(path, ec);
    if (ec) {
      dialogs.ShowError(kSettingCaption, "Password file cannot be deleted",
                        path + kCr1 + ec.message());
      return 1;
    }
    return 0;
  }

  const auto bytes = ToWindows1252(entry);
  if (!bytes) {
    dialogs.ShowError(kSettingCaption,
                      "Password not accepted." + kCr2 +
                          "Use only letters, digits and signs of the Western European "
                          "(Windows-1252) character set.");
    return 1;
  }
  const std::string encoded = EncodePassword(*bytes, level);
  // The encoded line is checked, not the entry, because CR or 26 in it would cut the line short
  // when it is read back. Example at level 0: byte 170 encodes to 13 (170 + 99 = 269, minus 256)
  // and byte 183 to 26.
  if (encoded.find_first_of(std::string{kCr, kEndOfFile}) != std::string::npos) {
    dialogs.ShowError(kSettingCaption, "Password not accepted." + kCr2 +
                                           "The password holds a character that cannot be "
                                           "stored (at level 0: \xC2\xAA or \xC2\xB7).");
    return 1;
  }
  // A typo here would lock the user out behind a password nobody knows.
  const std::string again = dialogs.InputBox(
      LevelPrompt(level, kRetypePasswordPrompt, " new password again", "Type level "), kCaption,
      std::string(), true);
  // Compared as typed, before conversion.
  if (again != entry) {
    dialogs.ShowError(kSettingCaption,
                      "The two entries of the new password differ: nothing is stored.");
    return 1;
  }
  std::string error;
  // CR LF is added after encoding, so the line end is stored as is.
  if (!WritePasswordFile(path, encoded + "\r\n", error)) {
    dialogs.ShowError(kSettingCaption, "Password file cannot be written", error);
    return 1;
  }
  return 0;
}

}  // namespace quort61::access
