#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace quort61::platform {

namespace {

DWORD savedMode = 0;
volatile LONG hidden = 0;

// Ctrl+C, Ctrl+Break and closing the window end the process: put the echo
// back first, then let the default handler end it.
BOOL WINAPI RestoreOnEnd(DWORD) {
  if (InterlockedExchange(&hidden, 0) != 0)
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
  return FALSE;
}

}  // namespace

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

const char* TerminalOutputName() { return "CONOUT$"; }

HiddenInput::HiddenInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &savedMode)) return;
  SetConsoleCtrlHandler(RestoreOnEnd, TRUE);
  InterlockedExchange(&hidden, 1);
  active_ = SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  if (!active_) {
    InterlockedExchange(&hidden, 0);
    SetConsoleCtrlHandler(RestoreOnEnd, FALSE);
  }
}

HiddenInput::~HiddenInput() {
  if (active_) Restore();
}

void HiddenInput::Restore() {
  if (InterlockedExchange(&hidden, 0) != 0)
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
  SetConsoleCtrlHandler(RestoreOnEnd, FALSE);
  // The typed line's end was not echoed either.
  std::fputc('\n', stderr);
}

namespace {

volatile LONG interrupted = 0;

// Ctrl+C and Ctrl+Break are taken; closing the window still ends the program.
BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  InterlockedExchange(&interrupted, 0);
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
}

InterruptCatcher::~InterruptCatcher() { SetConsoleCtrlHandler(OnInterrupt, FALSE); }

bool InterruptCatcher::Interrupted() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

const char* InterruptCatcher::Cause() { return Interrupted() ? "Ctrl+C" : ""; }

// Console control events come on a thread of their own anyway.
void InterruptCatcher::WithoutInterrupts(const std::function<void()>& start) { start(); }

}  // namespace quort61::platform
