#include "pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quort61::sim {

PtyLine::~PtyLine() {
  if (!link_.empty()) {
    std::error_code ec;
    // Only our own link: another simulator may have taken the name since.
    if (std::filesystem::is_symlink(link_, ec) && std::filesystem::read_symlink(link_, ec) == slaveName_)
      std::filesystem::remove(link_, ec);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyLine::Open(const std::string& linkPath, std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  slaveName_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    error = "cannot open " + slaveName_ + ": " + std::strerror(errno);
    return false;
  }
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &t);

  std::error_code ec;
  if (std::filesystem::is_symlink(linkPath, ec)) std::filesystem::remove(linkPath, ec);
  if (symlink(slaveName_.c_str(), linkPath.c_str()) != 0) {
    error = "cannot create the link " + linkPath + ": " + std::strerror(errno);
    return false;
  }
  link_ = linkPath;
  return true;
}

void PtyLine::KeepRaw() {
  // A client may re-apply its own settings. Speed, parity and size mean
  // nothing on a pty, but echo, line editing or output processing would
  // garble frames, so those are switched off again.
  termios t{};
  if (tcgetattr(slave_, &t) != 0) return;
  bool cooked = (t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) || (t.c_oflag & OPOST) ||
                (t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK | IGNBRK | BRKINT));
  if (!cooked) return;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK | IGNBRK | BRKINT);
  tcsetattr(slave_, TCSANOW, &t);
}

size_t PtyLine::Read(uint8_t* buffer, size_t size) {
  KeepRaw();
  for (;;) {
    ssize_t n = read(master_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    return 0;  // EAGAIN, or EIO while no slave is open (cannot happen: we hold one)
  }
}

bool PtyLine::Write(const std::vector<uint8_t>& bytes, bool dropStale) {
  KeepRaw();
  if (dropStale) DropUnread();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // full: nobody is reading
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The slave's input queue holds what the master wrote and no client read.
void PtyLine::DropUnread() { tcflush(slave_, TCIFLUSH); }

}  // namespace quort61::sim
