// The one way the tool writes a file: it appears whole or not at all.
//
// The file is written under a temporary name beside its destination
// ("OUT.partial-PID-XXXXXX", the name cut to fit) and renamed over it at the
// end, both relative to the destination's folder, opened once: a folder
// swapped for a link meanwhile changes nothing. The destination must be a
// regular file or missing. A symbolic link is followed (the link stays, its
// target gets the file) where the kernel's protected-symlinks rule would
// follow it (see file_io.h); an existing file is replaced only when the user
// may write it and the folder lets the rename happen, and the new file keeps
// its permission bits, and its owner and group when root replaces another
// user's file. The file and then its folder are synced at the end.
//
// The temporary file is removed on failure, when the object goes away
// uncommitted, and on an interruption (interrupt.h). Each render holds a
// lock on its temporary file; one whose lock anyone can take was left by a
// killed run, and the next run into the same destination removes it, on
// this machine or another sharing the folder.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/error.h"
#include "corvex/file_io.h"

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
  // Syncs the file and renames it onto the destination.
  Error Commit();
  // Closes and removes the temporary file.
  void Discard();

 private:
  std::string shown_;  // the destination as the user named it
  OpenedFolder folder_;
  std::string name_;   // in folder_, links followed
  bool existed_ = false;
  struct stat old_ {};  // the file replaced, when existed_
  std::string tempName_;
  int fd_ = -1;
};

// True when both paths name one file (same device and inode, so hard and
// symbolic links count); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// True when writing to `a` and to `b` would write one file: the same file,
// or the same name in the same folder once links are followed.
bool SameDestination(const std::string& a, const std::string& b);

// Writes `bytes` to `destination` through a PendingOutput.
Error WriteWholeFile(const std::string& destination, const void* bytes, size_t size);

}  // namespace corvex::cli
