#pragma once
// The console the command line talks to.
#include <cstddef>
#include <functional>
#include <memory>

namespace quort61::platform {

// True when standard input / standard error is a terminal (a console on
// Windows).
bool StdinIsTerminal();
bool StderrIsTerminal();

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

// Ctrl+C sets Interrupted() instead of ending the program while it lives;
// so do SIGTERM and SIGHUP on POSIX (a kill, a closed terminal).
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  static bool Interrupted();
  // What interrupted: "Ctrl+C", "SIGTERM" or "SIGHUP"; "" when nothing did.
  static const char* Cause();
  // Runs `start` so that threads it creates never take the interrupt
  // themselves (POSIX: with the caught signals blocked, which they inherit).
  static void WithoutInterrupts(const std::function<void()>& start);
};

// Reads single key presses from the terminal, without Enter and without
// echo, on a thread of its own between Start and Stop. The terminal comes
// back however the program ends (Ctrl+C and the ending signals included).
// Without a terminal on standard input it reads nothing.
class KeyReader {
 public:
  KeyReader();
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // `onKeys` runs on the reader's thread with the bytes of one read: an
  // arrow key comes whole, as its escape sequence, on a POSIX terminal.
  void Start(std::function<void(const char*, size_t)> onKeys);
  // Joins the thread; keys pressed late are dropped, not kept for the next
  // read.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quort61::platform
