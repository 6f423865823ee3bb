#pragma once
// The optional access password that guards the start of the tool, one file
// per level. A level without a file has no password.
//
// File: one line, CR LF, holding the password's Windows-1252 bytes in
// reverse order, each increased by 99 + level (mod 256). Level 0, "abc":
// bytes 198 197 196 13 10. The file is owner-only (0600) and its time stamps
// lie three years before the moment it was written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/user_dialogs.h"

namespace quort61::access {

// Environment variable naming the password folder.
inline constexpr const char* kPasswordDirVariable = "QUORT61_PASSWORD_DIR";

// Prompts of the two input boxes (level 0); the command line answers them
// from its environment.
inline constexpr const char* kPasswordPrompt = "Enter password";
inline constexpr const char* kNewPasswordPrompt = "Enter new password";
// A new password is typed twice; other levels: "Type level 1 new password again".
inline constexpr const char* kRetypePasswordPrompt = "Type the new password again";

// QUORT61_PASSWORD_DIR when set, else $XDG_CONFIG_HOME/quort61-tool, else
// ~/.config/quort61-tool.
std::string PasswordDirectory();
// PasswordDirectory() + "/erp" + (152 - level) + "st.spe".
std::string PasswordFile(int16_t level);

// UTF-8 text -> Windows-1252 bytes; nothing when a character has no place
// in that set (or the text is not valid UTF-8).
std::optional<std::string> ToWindows1252(std::string_view utf8);

// Byte-level encoding and decoding of the stored line (no line end).
std::string EncodePassword(std::string_view bytes, int16_t level);
std::string DecodePassword(std::string_view line, int16_t level);

// Asks for the password of `level` when its file exists. 0: access granted
// (also when there is no file); 1: refused ("Password not valid" shown), or
// the file exists but cannot be read or is not a regular file (shown). An
// empty file holds the empty password.
int CheckAccessPassword(UserDialogs& dialogs, int16_t level);

// Checks the current password, then asks for the new one: empty (or
// Cancel) removes the file, anything else is asked a second time and stored
// when both entries agree. 0 when done; 1 when the current password was
// refused or the new one not stored (the entries differ, a character
// outside Windows-1252, an encoding holding CR or 26, a file that cannot be
// written or removed: each shown).
int ChangeAccessPassword(UserDialogs& dialogs, int16_t level);

}  // namespace quort61::access
