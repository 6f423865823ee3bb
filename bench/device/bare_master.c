/* The least a master on this machine can do: replays the frames of a frame
 * log (QUORT61_FRAME_LOG) on a serial line with nothing but open, termios,
 * write, poll, read and clock_nanosleep, keeping only the protocol's
 * silence of 3.5 characters (at least 1.75 ms) after every answer. No code
 * of the tool is linked in, so what the tool takes beyond this is its own.
 *
 *   bare_master LOG PORT BAUD [RUNS]
 *
 * The line is 8 data bits, even parity, one stop bit. Each run sleeps a
 * silence, then sends each request and reads its answer, which must be the
 * logged answer byte for byte; it prints the nanoseconds from the start of
 * the first silence to the last answer's arrival (as the tool's in-process
 * figure counts). Before the program ends it waits out the last silence,
 * as a master closing the line must. Exit 0 when every answer matched. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFrames = 512, kMaxFrame = 260 };

struct Exchange {
  unsigned char request[kMaxFrame];
  size_t requestSize;
  unsigned char answer[kMaxFrame];
  size_t answerSize;
};

static struct Exchange exchanges[kMaxFrames];
static size_t exchangeCount;

static int64_t Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void SleepUntil(int64_t due) {
  const struct timespec t = {(time_t)(due / 1000000000), (long)(due % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
  }
}

/* "<ms> TX 01 03 ..." and "<ms> RX ..." lines; notes ("--") are skipped. */
static size_t ParseHex(const char* text, unsigned char* out) {
  size_t n = 0;
  unsigned value;
  int used;
  while (n < kMaxFrame && sscanf(text, " %2x%n", &value, &used) == 1) {
    out[n++] = (unsigned char)value;
    text += used;
  }
  return n;
}

static int ReadLog(const char* path) {
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  char line[4096];
  char kind[8];
  int at;
  while (fgets(line, sizeof line, file)) {
    if (sscanf(line, "%*s %7s %n", kind, &at) != 1) continue;
    if (strcmp(kind, "TX") == 0) {
      if (exchangeCount == kMaxFrames) break;
      struct Exchange* e = &exchanges[exchangeCount++];
      e->requestSize = ParseHex(line + at, e->request);
      e->answerSize = 0;
    } else if (strcmp(kind, "RX") == 0 && exchangeCount > 0) {
      struct Exchange* e = &exchanges[exchangeCount - 1];
      e->answerSize = ParseHex(line + at, e->answer);
    }
  }
  fclose(file);
  return exchangeCount > 0 ? 0 : -1;
}

static speed_t SpeedCode(long baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

static int OpenLine(const char* path, long baud) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return -1;
  cfmakeraw(&t);
  t.c_cflag |= PARENB | CREAD | CLOCAL;
  t.c_cflag &= ~(tcflag_t)(PARODD | CSTOPB | CRTSCTS);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetspeed(&t, SpeedCode(baud)) != 0) return -1;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    /* A pseudo-terminal keeps no parity bit, and the C library calls that
     * an invalid argument; the rate and character size must still hold. */
    struct termios back;
    if (errno != EINVAL || tcgetattr(fd, &back) != 0 || cfgetospeed(&back) != SpeedCode(baud) ||
        (back.c_cflag & CSIZE) != CS8)
      return -1;
  }
  return fd;
}

/* One exchange: the request out, then its whole answer in. */
static int Exchange(int fd, const struct Exchange* e, int64_t* arrival) {
  if (write(fd, e->request, e->requestSize) != (ssize_t)e->requestSize) return -1;
  unsigned char answer[kMaxFrame];
  size_t have = 0;
  while (have < e->answerSize) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return -1;
    const ssize_t n = read(fd, answer + have, e->answerSize - have);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
    if (n > 0) have += (size_t)n;
  }
  *arrival = Now();
  return memcmp(answer, e->answer, have) == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s LOG PORT BAUD [RUNS]\n", argv[0]);
    return 2;
  }
  const long baud = strtol(argv[3], NULL, 10);
  const int runs = argc > 4 ? atoi(argv[4]) : 1;
  if (ReadLog(argv[1]) != 0 || SpeedCode(baud) == 0) {
    fprintf(stderr, "%s: no frames in %s, or baud %ld not supported\n", argv[0], argv[1], baud);
    return 2;
  }
  /* As the tool does: a silence ends on time, not up to 50 us late. */
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  const int fd = OpenLine(argv[2], baud);
  if (fd < 0) {
    perror(argv[2]);
    return 1;
  }
  const double bitNs = 1e9 / (double)baud;
  const double characterNs = 11 * bitNs; /* 8E1 */
  const int64_t silence = 3.5 * characterNs > 1.75e6 ? (int64_t)(3.5 * characterNs) : 1750000;

  int64_t last = Now();
  for (int run = 0; run < runs; ++run) {
    const int64_t start = last;
    int64_t arrival = start;
    for (size_t i = 0; i < exchangeCount; ++i) {
      SleepUntil(arrival + silence);
      if (Exchange(fd, &exchanges[i], &arrival) != 0) {
        fprintf(stderr, "%s: exchange %zu failed\n", argv[0], i + 1);
        return 1;
      }
    }
    last = arrival;
    printf("%lld\n", (long long)(arrival - start));
  }
  SleepUntil(last + silence);
  close(fd);
  return 0;
}
