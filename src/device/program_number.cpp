/*
 * Reports a program number outside 0..4, naming its source (`where`) and the offending text, and
 * says that nothing has been transferred.
 */
#include "device/program_number.h"

#include "common/text.h"

namespace quort61::device {

void ShowInvalidProgram(UserDialogs& dialogs, const std::string& caption,
                        const std::string& where, const std::string& programText) {
  dialogs.ShowError(caption, where + " program " + programText + " is not a valid program (0÷4)." +
                                 kCr2 + "Nothing has been transferred.");
}

}  // namespace quort61::device
