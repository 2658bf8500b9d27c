// Interruptions: SIGINT, SIGTERM and SIGHUP end the tool only after every
// temporary output file of every thread is gone.
//
// InstallInterruptHandling (main, before any other thread) blocks the three
// signals in every thread and waits for them on a thread of its own; there
// a signal takes the temporary-file lock for good (no thread creates or
// renames one after that), removes every recorded file, and ends the process
// with the signal's own default action, so the caller sees the signal's
// status. A signal the caller set to ignored stays ignored (nohup). SIGPIPE
// is ignored: a closed standard output or error ends the printing, never the
// work or the clean-up. A forked child gets the caller's dispositions and
// mask back.
#pragma once

#include <mutex>
#include <string>

namespace corvex::cli {

void InstallInterruptHandling();

// The record of temporary files. Hold a TemporaryFilesLock while creating
// and recording a file, and while renaming or removing it and forgetting
// it: an interruption then finds every file that exists.
class TemporaryFilesLock {
 public:
  TemporaryFilesLock();
  ~TemporaryFilesLock();
  TemporaryFilesLock(const TemporaryFilesLock&) = delete;
  TemporaryFilesLock& operator=(const TemporaryFilesLock&) = delete;

  // `name` in the folder open as `folderFd` (which stays open until Forget).
  void Record(int folderFd, const std::string& name);
  void Forget(int folderFd, const std::string& name);

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace corvex::cli
