// An output file that appears whole or not at all: written to a temporary
// file beside its destination ("OUT.partial-PID-XXXXXX") and renamed over it
// at the end. The temporary file is removed on failure, when the object goes
// away uncommitted, and on SIGINT, SIGTERM and SIGHUP (the signal then takes
// its usual course); one left by a killed run is removed by the next run
// into the same destination. The destination must be a regular file or
// missing: a symbolic link is followed (the link stays, its target gets the
// file), an existing file is replaced only when the user may write to it, and
// the new file keeps its permission bits.
// At most four pending outputs at a time; main thread.
#pragma once

#include <string>

#include "base/error.h"

namespace corvex::cli {

class PendingOutput {
 public:
  PendingOutput() = default;
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Checks `destination` and creates the temporary file beside it.
  Error Create(const std::string& destination);
  int fd() const { return fd_; }
  // Writes all of `bytes` to the temporary file.
  Error WriteAll(const void* bytes, size_t size);
  const std::string& temporaryPath() const { return tempPath_; }
  // Closes the descriptor and renames the file onto the destination.
  Error Commit();
  // Closes and removes the temporary file.
  void Discard();

 private:
  std::string destination_;  // symbolic links resolved
  std::string tempPath_;
  int fd_ = -1;
};

// True when both paths name one file (same device and inode, so hard and
// symbolic links count); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Writes `bytes` to `destination` through a PendingOutput.
Error WriteWholeFile(const std::string& destination, const void* bytes, size_t size);

}  // namespace corvex::cli
