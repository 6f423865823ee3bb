#include <windows.h>

#include <thread>

#include "platform/terminal.h"

namespace quort61::platform {

namespace {

DWORD gSavedMode = 0;
volatile LONG gModeChanged = 0;

void RestoreConsole() {
  if (InterlockedExchange(&gModeChanged, 0) != 0)
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), gSavedMode);
}

// Ctrl+C, Ctrl+Break and closing the window: the console's line mode back
// first, then the default handler ends the process.
BOOL WINAPI RestoreOnEnd(DWORD) {
  RestoreConsole();
  return FALSE;
}

}  // namespace

struct KeyReader::State {
  std::function<void(const char*, size_t)> onKeys;
  bool running = false;
  HANDLE stop = nullptr;
  std::thread reader;

  void Read() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
      HANDLE waits[2] = {input, stop};
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (woke != WAIT_OBJECT_0) return;
      INPUT_RECORD records[16];
      DWORD n = 0;
      if (!ReadConsoleInputA(input, records, 16, &n)) return;
      // Arrow and function keys carry no character here.
      char keys[16];
      size_t count = 0;
      for (DWORD i = 0; i < n; ++i) {
        const auto& record = records[i];
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.AsciiChar != 0)
          keys[count++] = record.Event.KeyEvent.uChar.AsciiChar;
      }
      if (count > 0) onKeys(keys, count);
    }
  }
};

KeyReader::KeyReader() : state_(std::make_unique<State>()) {}

KeyReader::~KeyReader() { Stop(); }

void KeyReader::Start(std::function<void(const char*, size_t)> onKeys) {
  State& s = *state_;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (s.running || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &gSavedMode)) return;
  s.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!s.stop) return;
  s.onKeys = std::move(onKeys);
  SetConsoleCtrlHandler(RestoreOnEnd, TRUE);
  InterlockedExchange(&gModeChanged, 1);
  // No line editing and no echo; Ctrl+C still ends the program.
  SetConsoleMode(input, gSavedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  s.running = true;
  s.reader = std::thread([&s] { s.Read(); });
}

void KeyReader::Stop() {
  State& s = *state_;
  if (!s.running) return;
  SetEvent(s.stop);
  s.reader.join();
  CloseHandle(s.stop);
  s.stop = nullptr;
  // Keys pressed late are not answers to what follows.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  RestoreConsole();
  SetConsoleCtrlHandler(RestoreOnEnd, FALSE);
  s.running = false;
}

}  // namespace quort61::platform
