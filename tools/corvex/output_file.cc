#include "corvex/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/format.h"

namespace corvex::cli {

namespace {

// The temporary files the signal handler removes; empty slots are "".
// Written only with the signals blocked, so the handler never sees half a
// path.
constexpr int kSlots = 4;
char gPendingPaths[kSlots][4096];

void removePendingAndDie(int sig) {
  for (auto& path : gPendingPaths) {
    if (path[0] != 0) ::unlink(path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Records `path` in a free slot (false when none is free or it is too long).
bool addPending(const std::string& path) {
  SignalsBlocked blocked;
  for (auto& slot : gPendingPaths) {
    if (slot[0] != 0 || path.size() >= sizeof slot) continue;
    std::memcpy(slot, path.c_str(), path.size() + 1);
    return true;
  }
  return false;
}

void removePending(const std::string& path) {
  SignalsBlocked blocked;
  for (auto& slot : gPendingPaths) {
    if (path == slot) slot[0] = 0;
  }
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = removePendingAndDie;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

PendingOutput::~PendingOutput() { Discard(); }

Error PendingOutput::Create(const std::string& destination) {
  if (destination.empty() || destination.back() == '/') return Errorf("%q is not a file name", destination);
  struct stat st {};
  if (::stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Errorf("%q is a folder", destination);
  installHandlers();
  destination_ = destination;
  std::string pattern = folderOf(destination) + "/." + baseName(destination) + ".corvex-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  {
    SignalsBlocked blocked;  // no signal between creating the file and recording it
    fd_ = ::mkstemp(buf.data());
    if (fd_ < 0) {
      const int e = errno;
      return Errorf("cannot create a file in %q: %s", folderOf(destination), std::strerror(e));
    }
    tempPath_ = buf.data();
    if (!addPending(tempPath_)) {
      ::close(fd_);
      fd_ = -1;
      ::unlink(tempPath_.c_str());
      tempPath_.clear();
      return Errorf("cannot keep track of a temporary file for %q", destination);
    }
  }
  ::fchmod(fd_, 0644 & ~[] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }());
  return Error();
}

Error PendingOutput::Commit() {
  if (fd_ < 0) return Error::New("no output file");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int e = errno;
    Discard();
    return Errorf("close %q: %s", tempPath_, std::strerror(e));
  }
  SignalsBlocked blocked;
  if (::rename(tempPath_.c_str(), destination_.c_str()) != 0) {
    const int e = errno;
    ::unlink(tempPath_.c_str());
    removePending(tempPath_);
    tempPath_.clear();
    return Errorf("rename to %q: %s", destination_, std::strerror(e));
  }
  removePending(tempPath_);
  tempPath_.clear();
  return Error();
}

void PendingOutput::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (tempPath_.empty()) return;
  SignalsBlocked blocked;
  ::unlink(tempPath_.c_str());
  removePending(tempPath_);
  tempPath_.clear();
}

Error PendingOutput::WriteAll(const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      return Errorf("write %q: %s", destination_, std::strerror(e));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Error();
}

Error WriteWholeFile(const std::string& destination, const void* bytes, size_t size) {
  PendingOutput out;
  if (Error err = out.Create(destination)) return err;
  if (Error err = out.WriteAll(bytes, size)) return err;
  return out.Commit();
}

}  // namespace corvex::cli
