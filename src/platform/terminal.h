#pragma once
// The console the command line talks to.
namespace quort61::platform {

// True when standard input is a terminal (a console on Windows).
bool StdinIsTerminal();

// Name under which the terminal itself opens for writing, so questions show
// when standard error goes to a file: "/dev/tty", or "CONOUT$" on Windows.
const char* TerminalOutputName();

// Typed characters are not echoed while it lives; the settings come back
// however the read ends, Ctrl+C and the ending signals included.
class HiddenInput {
 public:
  HiddenInput();
  ~HiddenInput();
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  void Restore();
  bool active_ = false;
};

}  // namespace quort61::platform
