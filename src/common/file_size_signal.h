#pragma once
// A file-size limit (ulimit -f) must not kill the tool in the middle of a
// write: with SIGXFSZ ignored the write fails with EFBIG instead, and the
// caller's "could not be written" path runs.
namespace quort61 {

// Ignores SIGXFSZ for the whole process; cheap to call again.
void IgnoreFileSizeSignal();

}  // namespace quort61
