#include "corvex/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace corvex::cli {

namespace {

struct recordedFile {
  int folderFd;
  std::string name;
};

std::mutex& filesMutex() {
  static std::mutex mu;
  return mu;
}
// Guarded by filesMutex(); grows with the number of files pending at once
// (one or two per worker), so any number of workers fits.
std::vector<recordedFile>& files() {
  static std::vector<recordedFile> v;
  return v;
}

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t gWatched;      // the ending signals not ignored by the caller
sigset_t gCallerMask;   // the mask before installation, for forked children
struct sigaction gCallerPipe {};

void restoreInChild() {
  ::sigaction(SIGPIPE, &gCallerPipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &gCallerMask, nullptr);
}

[[noreturn]] void endWith(int sig) {
  filesMutex().lock();  // never released: no file is made or renamed from here on
  for (const recordedFile& f : files()) ::unlinkat(f.folderFd, f.name.c_str(), 0);
  // No flush of stdio: a thread blocked on a full pipe may hold its lock.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);  // pending on this thread until unblocked
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);  // not reached: the default action ends the process
}

}  // namespace

void InstallInterruptHandling() {
  sigemptyset(&gWatched);
  for (int s : kEnding) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&gWatched, s);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &gCallerPipe);
  ::pthread_sigmask(SIG_BLOCK, &gWatched, &gCallerMask);
  ::pthread_atfork(nullptr, nullptr, restoreInChild);
  if (sigisemptyset(&gWatched)) return;
  std::thread([] {
    for (;;) {
      int sig = 0;
      if (::sigwait(&gWatched, &sig) == 0) endWith(sig);
    }
  }).detach();
}

TemporaryFilesLock::TemporaryFilesLock() : lock_(filesMutex()) {}
TemporaryFilesLock::~TemporaryFilesLock() = default;

void TemporaryFilesLock::Record(int folderFd, const std::string& name) { files().push_back({folderFd, name}); }

void TemporaryFilesLock::Forget(int folderFd, const std::string& name) {
  auto& v = files();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const recordedFile& f) { return f.folderFd == folderFd && f.name == name; }),
          v.end());
}

}  // namespace corvex::cli
