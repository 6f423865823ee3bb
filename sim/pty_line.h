#pragma once
// The simulator's end of the line: a pseudo-terminal whose slave side is
// reached through a symlink. The simulator keeps its own descriptor on the
// slave side, so clients can open and close the port as often as they like
// without the master ever seeing a hang-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quort61::sim {

class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Creates the pty (raw mode) and the symlink, replacing a stale link.
  // False with `error` set on failure.
  bool Open(const std::string& linkPath, std::string& error);
  int MasterFd() const { return master_; }
  const std::string& SlaveName() const { return slaveName_; }

  // Whatever the master has to read; 0 when nothing is waiting.
  size_t Read(uint8_t* buffer, size_t size);
  // Sends one answer. With `dropStale`, bytes the client has not read yet
  // (an answer it gave up on) go first, so it never takes them for this one.
  bool Write(const std::vector<uint8_t>& bytes, bool dropStale);

 private:
  void KeepRaw();
  void DropUnread();

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::string link_;
};

}  // namespace quort61::sim
