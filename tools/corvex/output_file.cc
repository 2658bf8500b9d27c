#include "corvex/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "corvex/file_io.h"

namespace corvex::cli {

namespace {

// The temporary files the signal handler removes. A batch render has one
// per worker at a time, so threads claim slots atomically; a slot's path is
// complete before `ready` says so, and the handler reads only ready slots.
constexpr int kSlots = 64;
struct pendingSlot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  char path[4096];
};
pendingSlot gPending[kSlots];

void removePendingAndDie(int sig) {
  for (auto& slot : gPending) {
    if (slot.ready.load()) ::unlink(slot.path);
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
  if (path.size() >= sizeof gPending[0].path) return false;
  for (auto& slot : gPending) {
    bool free = false;
    if (!slot.used.compare_exchange_strong(free, true)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.ready.store(true);
    return true;
  }
  return false;
}

void removePending(const std::string& path) {
  SignalsBlocked blocked;
  for (auto& slot : gPending) {
    if (!slot.ready.load() || path != slot.path) continue;
    slot.ready.store(false);
    slot.used.store(false);
  }
}

void installHandlers() {
  // Once, whichever thread of a batch render gets here first.
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kSignals) sigaction(s, &sa, nullptr);
    return true;
  }();
  (void)installed;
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

namespace {
constexpr char kPartial[] = ".partial-";

// Removes "BASE.partial-PID-XXXXXX" files in `folder` that this user's
// renders left behind when they were killed (their process is gone).
void removeStalePartials(const std::string& folder, const std::string& base) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  const std::string prefix = base + kPartial;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());  // PID-XXXXXX
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6) continue;
    if (rest.find_first_not_of("0123456789") != dash) continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    // A live process (or one we may not signal) keeps its file.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
  }
  ::closedir(d);
}
}  // namespace

Error PendingOutput::Create(const std::string& destination) {
  if (destination.empty() || destination.back() == '/') return Errorf("%q is not a file name", destination);
  // A symbolic link stays: its target (at the end of a chain of links, which
  // may not exist yet) receives the file.
  std::string target = destination;
  struct stat st {};
  bool exists = ::lstat(target.c_str(), &st) == 0;
  for (int hops = 0; exists && S_ISLNK(st.st_mode); ++hops) {
    std::vector<char> buf(4096);
    const ssize_t n = hops < 40 ? ::readlink(target.c_str(), buf.data(), buf.size() - 1) : -1;
    if (n <= 0) {
      const int e = hops < 40 ? errno : ELOOP;
      return Errorf("cannot follow the link %q: %s", destination, ErrnoText(e));
    }
    const std::string link(buf.data(), static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    exists = ::lstat(target.c_str(), &st) == 0;
  }
  mode_t mode = 0644 & ~[] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Errorf("%q is a folder", destination);
    if (!S_ISREG(st.st_mode)) {
      return Errorf("%q is not a regular file (a device, pipe or socket); choose a file name", destination);
    }
    if (::access(target.c_str(), W_OK) != 0) {
      const int e = errno;
      return Errorf("cannot replace %q: %s", destination, ErrnoText(e));
    }
    mode = st.st_mode & 0777;
  }
  installHandlers();
  destination_ = target;
  const std::string folder = folderOf(target), base = baseName(target);
  removeStalePartials(folder, base);
  std::string pattern = folder + "/" + base + kPartial + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  {
    SignalsBlocked blocked;  // no signal between creating the file and recording it
    fd_ = ::mkstemp(buf.data());
    if (fd_ < 0) {
      const int e = errno;
      return Errorf("cannot create a file in %q: %s", folder, ErrnoText(e));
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
  ::fchmod(fd_, mode);
  return Error();
}

Error PendingOutput::Commit() {
  if (fd_ < 0) return Error::New("no output file");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int e = errno;
    Discard();
    return Errorf("close %q: %s", tempPath_, ErrnoText(e));
  }
  SignalsBlocked blocked;
  if (::rename(tempPath_.c_str(), destination_.c_str()) != 0) {
    const int e = errno;
    ::unlink(tempPath_.c_str());
    removePending(tempPath_);
    tempPath_.clear();
    return Errorf("rename to %q: %s", destination_, ErrnoText(e));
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
      return Errorf("write %q: %s", destination_, ErrnoText(e));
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
