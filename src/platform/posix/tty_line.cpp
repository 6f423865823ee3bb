#include "platform/posix/tty_line.h"

#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
// The kernel's own termios layout; glibc's <termios.h> cannot be included
// alongside it, which is why this file holds nothing else.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace quort61::link {
namespace {

struct StandardRate {
  int32_t baud;
  unsigned code;
};

constexpr StandardRate kRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
#if defined(B460800)
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000},
#endif
};

template <typename Termios>
void SetRawFlags(Termios& t, const LineSettings& s) {
  t.c_iflag &= ~static_cast<decltype(t.c_iflag)>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                  IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<decltype(t.c_oflag)>(OPOST);
  t.c_lflag &= ~static_cast<decltype(t.c_lflag)>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<decltype(t.c_cflag)>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (s.parity != Parity::None) t.c_cflag |= PARENB;
  if (s.parity == Parity::Odd) t.c_cflag |= PARODD;
  if (s.stopBits == 2) t.c_cflag |= CSTOPB;
  // Reads never block; waiting is done with poll().
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

}  // namespace

#if defined(__linux__)

int ApplyTtyLine(int fd, const LineSettings& s) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  SetRawFlags(t, s);
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  unsigned code = BOTHER;
  for (const auto& rate : kRates)
    if (rate.baud == s.baud) code = rate.code;
  t.c_cflag |= code;
  t.c_ispeed = static_cast<speed_t>(s.baud);
  t.c_ospeed = static_cast<speed_t>(s.baud);
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;

  // A driver that cannot make the rate keeps the nearest it can; more than
  // 3 % off and the device would not understand a byte.
  struct termios2 back {};
  if (ioctl(fd, TCGETS2, &back) != 0) return errno;
  if (back.c_ospeed != 0 &&
      std::labs(static_cast<long>(back.c_ospeed) - s.baud) * 100 > 3L * s.baud)
    return EINVAL;
  return 0;
}

#else

int ApplyTtyLine(int fd, const LineSettings& s) {
  termios t {};
  if (tcgetattr(fd, &t) != 0) return errno;
  SetRawFlags(t, s);
  const StandardRate* nearest = &kRates[0];
  for (const auto& rate : kRates)
    if (std::labs(rate.baud - s.baud) < std::labs(nearest->baud - s.baud)) nearest = &rate;
  if (cfsetispeed(&t, nearest->code) != 0 || cfsetospeed(&t, nearest->code) != 0) return errno;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
  return 0;
}

#endif

}  // namespace quort61::link
