/*
 * Plays a serial device on the master side of a pseudo-terminal. The constructor opens and unlocks
 * the pair and keeps the slave's path for the link to open. Serve starts a thread that runs Run,
 * and Stop joins that thread. Run cuts complete request frames out of the master's input and
 * records each one under the mutex, so Requests can copy them from the test thread. It then writes
 * back whatever the handler returns.
 */
#include "link/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace quort61::link::test {

// Only the function code at index 1 decides the length, so a buffer holding just [1, 3] already
// gives 8; the caller must still check that the buffer has that many bytes.
size_t RequestLength(const Bytes& buffer) {
  if (buffer.size() < 2) return 0;
  switch (buffer[1]) {
    case 3: case 4: case 6: return 8;
    case 17: return 4;
    default: return 0;
  }
}

PtyDevice::PtyDevice() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// Stop joins the responder first so it no longer touches master_ when it is closed; after a
// hang-up master_ is already -1.
PtyDevice::~PtyDevice() {
  Stop();
  if (master_ >= 0) ::close(master_);
}

void PtyDevice::Serve(Handler handler, int hangUpAt) {
  handler_ = std::move(handler);
  hangUpAt_ = hangUpAt;
  thread_ = std::thread([this] { Run(); });
}

void PtyDevice::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<Bytes> PtyDevice::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void PtyDevice::Run() {
  Bytes buffer;
  while (!stop_) {
    pollfd pfd{master_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 10);
    if (ready <= 0) continue;
    if (!(pfd.revents & POLLIN)) {
      // No slave open right now: the master reports a hang-up until one is.
      ::usleep(1000);
      continue;
    }
    uint8_t chunk[512];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n <= 0) continue;
    buffer.insert(buffer.end(), chunk, chunk + n);
    for (size_t length = RequestLength(buffer); length > 0 && buffer.size() >= length;
         length = RequestLength(buffer)) {
      const Bytes request(buffer.begin(), buffer.begin() + static_cast<long>(length));
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(length));
      size_t count;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        count = requests_.size();
      }
      // Counting is 1-based: with hangUpAt_ 1 the first request is still recorded, then the master
      // is closed and the thread ends without answering.
      if (hangUpAt_ != 0 && static_cast<int>(count) == hangUpAt_) {
        ::close(master_);
        master_ = -1;
        return;
      }
      const Bytes answer = handler_(request);
      if (!answer.empty()) {
        [[maybe_unused]] const ssize_t w = ::write(master_, answer.data(), answer.size());
      }
    }
    if (buffer.size() >= 2 && RequestLength(buffer) == 0) buffer.clear();  // unknown request
  }
}

}  // namespace quort61::link::test
