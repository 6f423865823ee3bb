/*
 * Starts argv[0] as a child with a derived environment, optional stdin text and an optional
 * working directory, and gathers its stdout and stderr until both close or the timeout passes.
 * Environment and argument arrays are built before fork, so the child only redirects descriptors,
 * starts a new session, changes directory and execs. The parent writes the whole input, then polls
 * both output pipes, reaps the child and sets exitCode only for a normal exit within the timeout.
 * PrivatePasswordDir names the password folder given to the child when nothing else sets one.
 */
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quort61::test {

namespace {

void MakePipe(int fds[2]) {
  // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 onto 0, 1 and 2 clears the
  // flag for those copies only.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

std::string PrivatePasswordDir(const std::string& folder) { return folder + "/.quort61-access"; }

ProcessResult RunProcess(const ProcessRequest& request) {
  if (request.argv.empty()) throw std::invalid_argument("RunProcess: empty argv");
  int out[2], err[2], in[2] = {-1, -1};
  MakePipe(out);
  MakePipe(err);
  if (request.input) MakePipe(in);

  // Everything the child needs is prepared before fork().
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // A name that request.environment sets is dropped here and added back below with its new
    // value, so it replaces the old entry instead of doubling it.
    bool drop = request.environment.count(name) != 0;
    for (const auto& u : request.unset) drop = drop || u == name;
    if (!drop) environment.push_back(entry);
  }
  for (const auto& [name, value] : request.environment) environment.push_back(name + "=" + value);
  // The private folder is added only when neither the request nor the test's environment names
  // one; it sits under the child's working directory, or the current one when none is given.
  if (!request.environment.count("QUORT61_PASSWORD_DIR") && !std::getenv("QUORT61_PASSWORD_DIR")) {
    environment.push_back("QUORT61_PASSWORD_DIR=" +
                          PrivatePasswordDir(request.workingDirectory.empty()
                                                 ? std::filesystem::current_path().string()
                                                 : request.workingDirectory));
  }
  std::vector<char*> envp, argv;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The arguments are copied because execve takes non-const char pointers.
  std::vector<std::string> args = request.argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int stdinFd = request.input ? in[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(stdinFd, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // A session of its own: no controlling terminal, like a script under cron.
    ::setsid();
    if (!request.workingDirectory.empty() && ::chdir(request.workingDirectory.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (request.input) {
    ::close(in[0]);
    // Small texts only: a pipe holds 64 KiB.
    const std::string& text = *request.input;
    size_t done = 0;
    while (done < text.size()) {
      // A failed or zero write stops the feeding; the pipe is still closed, so the child sees end
      // of input.
      const ssize_t n = ::write(in[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(in[1]);
  }

  // The parent closed its copies of the write ends, so a read returns 0 once the child side has
  // closed them.
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // At the deadline the child gets SIGKILL and reading stops; waitpid below still reaps it.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // When poll returns 0 the loop goes back to the deadline check, which ends the wait.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // End of file or a read error retires that stream; -1 makes poll skip it from then on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // exitCode stays -1 after a timeout or a death by signal.
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace quort61::test
