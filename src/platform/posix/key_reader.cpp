/*
 * Reads keys from a terminal one at a time, without Enter or echo, on a background thread that
 * passes each batch of bytes to a callback. Start saves the terminal's settings, switches it out
 * of line mode, and installs exit and signal handlers that put the settings back. Stop wakes the
 * thread through a pipe and joins it. It then drops unread input and restores the terminal and the
 * previous signal actions. A second Start while running does nothing.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/terminal.h"

namespace quort61::platform {

namespace {

// The terminal as it was before the keys were read without Enter. Kept
// where a signal handler and an exit handler can reach it.
termios gSavedTerminal{};
// Set just before the terminal is changed, so a signal that arrives in between still restores it.
// Cleared after a restore, so later calls do nothing.
volatile sig_atomic_t gTerminalChanged = 0;

void RestoreTerminal() {
  if (gTerminalChanged) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    gTerminalChanged = 0;
  }
}

constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Restores the terminal, then re-raises the signal with its default action, so the process ends as
// that signal would have ended it.
void RestoreAndDie(int signal) {
  RestoreTerminal();
  static const char kNewline = '\n';
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, &kNewline, 1);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

struct KeyReader::State {
  std::function<void(const char*, size_t)> onKeys;
  bool running = false;
  std::array<int, 2> stop{-1, -1};
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  std::thread reader;

  void Read() {
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on the pipe's read end, written by Stop, ends the thread before more keys are
      // handled.
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        char keys[64];
        const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
        if (n == 0) return;  // end of input
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN) continue;
          return;
        }
        onKeys(keys, static_cast<size_t>(n));
      } else if (fds[0].revents != 0) {
        return;  // the terminal went away
      }
    }
  }
};

KeyReader::KeyReader() : state_(std::make_unique<State>()) {}

KeyReader::~KeyReader() { Stop(); }

void KeyReader::Start(std::function<void(const char*, size_t)> onKeys) {
  State& s = *state_;
  // Returns early when already running or when stdin is not a terminal; running stays false, so
  // Stop then returns at once.
  if (s.running || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
    return;
  if (::pipe2(s.stop.data(), O_CLOEXEC) != 0) return;
  s.onKeys = std::move(onKeys);
  static const bool atExit = std::atexit(RestoreTerminal) == 0;
  (void)atExit;
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(kEndingSignals[i], &action, &s.previous[i]);
  }
  termios raw = gSavedTerminal;
  // No line editing and no echo; Ctrl+C still raises SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With VMIN 1 and VTIME 0, a read returns as soon as one byte has arrived.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gTerminalChanged = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  s.running = true;
  s.reader = std::thread([&s] { s.Read(); });
}

void KeyReader::Stop() {
  State& s = *state_;
  if (!s.running) return;
  const char stop = 0;
  [[maybe_unused]] ssize_t ignored = ::write(s.stop[1], &stop, 1);
  // The thread is joined before the pipe is closed, because it still polls the pipe's read end
  // until it returns.
  s.reader.join();
  ::close(s.stop[0]);
  ::close(s.stop[1]);
  ::tcflush(STDIN_FILENO, TCIFLUSH);  // keys pressed late are not answers to what follows
  RestoreTerminal();
  for (size_t i = 0; i < kEndingSignals.size(); ++i)
    ::sigaction(kEndingSignals[i], &s.previous[i], nullptr);
  s.running = false;
}

}  // namespace quort61::platform
