/*
 * Terminal helpers for POSIX. HiddenInput turns echo off for a read, and InterruptCatcher turns
 * ending signals into a flag. HiddenInput installs RestoreTerminalAndDie before it changes the
 * terminal. A signal that arrives mid-read then puts the saved settings back and ends the process
 * by that same signal. Both classes save the previous handlers in file-level arrays and put them
 * back on destruction, so that state is shared by every instance.
 */
#include "platform/terminal.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>

namespace quort61::platform {

namespace {

// The settings a hidden read changed, for the signal handler to put back.
termios savedTerminal{};
// Set just before the terminal changes, so the handler restores settings only while they may be
// altered.
volatile sig_atomic_t terminalHidden = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(kEndingSignals)]{};

// Resetting to the default action and raising again ends the process with the signal's own status,
// after the terminal is back.
extern "C" void RestoreTerminalAndDie(int number) {
  if (terminalHidden) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalHidden = 0;
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

const char* TerminalOutputName() { return "/dev/tty"; }

HiddenInput::HiddenInput() {
  // Without a terminal, or when its settings cannot be read, nothing changes and active_ stays
  // false.
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &action, &previousActions[i]);
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the newline, so the cursor moves on after Enter.
  quiet.c_lflag |= ECHONL;
  terminalHidden = 1;
  // TCSAFLUSH drops input typed before the change, so nothing typed earlier lands in the hidden
  // read.
  active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  // On failure the handlers and settings go back at once, and the destructor does nothing.
  if (!active_) Restore();
}

HiddenInput::~HiddenInput() {
  if (active_) Restore();
}

void HiddenInput::Restore() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  terminalHidden = 0;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

namespace {

// The signal that interrupted, 0 for none.
volatile sig_atomic_t interrupted = 0;
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousCaught[std::size(kCaughtSignals)]{};

extern "C" void OnInterrupt(int number) { interrupted = number; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  // Cleared on each construction, so an interrupt caught by an earlier catcher does not carry
  // over.
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kCaughtSignals); ++i)
    ::sigaction(kCaughtSignals[i], &action, &previousCaught[i]);
}

InterruptCatcher::~InterruptCatcher() {
  for (size_t i = 0; i < std::size(kCaughtSignals); ++i)
    ::sigaction(kCaughtSignals[i], &previousCaught[i], nullptr);
}

bool InterruptCatcher::Interrupted() { return interrupted != 0; }

const char* InterruptCatcher::Cause() {
  switch (interrupted) {
    case 0:
      return "";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      // SIGINT is the only caught signal left here.
      return "Ctrl+C";
  }
}

// The old mask comes back after start returns. Threads created inside keep the blocked mask, so
// the signals reach the thread that called this.
void InterruptCatcher::WithoutInterrupts(const std::function<void()>& start) {
  sigset_t block, saved;
  sigemptyset(&block);
  for (const int number : kCaughtSignals) sigaddset(&block, number);
  ::pthread_sigmask(SIG_BLOCK, &block, &saved);
  start();
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace quort61::platform
