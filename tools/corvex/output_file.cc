/*
 * Writes an output under a temporary name in the destination's folder and renames it into place
 * when complete, so that a failed or interrupted render leaves the old file as it was. Create
 * resolves the destination, clears leftovers and opens a locked temporary file; WriteAll fills it;
 * Commit syncs and renames it; Discard, which the destructor also calls, removes it. A non-empty
 * tempName_ means there is a temporary file to remove, and fd_ holds its lock. Names are looked up
 * through the opened folder's descriptor, so they stay tied to that folder even if its path
 * changes.
 */
#include "corvex/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "corvex/interrupt.h"

namespace corvex::cli {

namespace {

constexpr char kPartial[] = ".partial-";
// The longest "PID-XXXXXX" after kPartial; a longer destination name is cut
// so that its temporary name still fits in a folder entry.
constexpr size_t kSuffixRoom = sizeof kPartial - 1 + 10 + 1 + 6;
// Bytes in one folder entry's name. The suffix takes up to 9 + 10 + 1 + 6 = 26 of them, which
// leaves 229 for the destination's name.
constexpr size_t kNameMax = 255;

// The start of every temporary name for `base`: "BASE.partial-", BASE cut
// (between UTF-8 characters) to leave room for the rest.
std::string partialPrefix(const std::string& base) {
  std::string b = base;
  if (b.size() > kNameMax - kSuffixRoom) {
    // b[cut] is the first byte dropped. While it continues a character the cut moves back, so the
    // character goes whole: one occupying bytes 228 to 230 moves the cut from 229 to 228.
    size_t cut = kNameMax - kSuffixRoom;
    while (cut > 0 && (static_cast<unsigned char>(b[cut]) & 0xC0) == 0x80) --cut;
    b.resize(cut);
  }
  return b + kPartial;
}

// A destination resolved to its folder and name (links followed).
struct resolved {
  OpenedFolder folder;
  std::string name;
  // Also false when a link leads to a name that does not exist yet.
  bool exists = false;
  // Describes the destination only when `exists` is true; otherwise it may still describe a link
  // passed on the way.
  struct stat st {};
};

// "a.wav" gives "." and "a.wav"; "/a.wav" gives "/" and "a.wav", since an empty folder name could
// not be opened.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Forty links are followed and the next one is an error, which also ends a loop of links.
constexpr int kMaxLinks = 40;

Error resolve(const std::string& destination, resolved* r) {
  if (destination.empty() || destination.back() == '/') return Errorf("%q is not a file name", destination);
  auto [folder, name] = splitPath(destination);
  if (Error err = OpenFolder(AT_FDCWD, folder, false, &r->folder)) return err;
  for (int links = 0;; ++links) {
    if (name.empty() || name == "." || name == "..") return Errorf("%q is a folder", destination);
    // Looks at the entry itself, so that a link is seen as a link and can be judged before it is
    // followed.
    if (::fstatat(r->folder.fd(), name.c_str(), &r->st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int e = errno;
      // A name that is not there is a good result: the output will be a new file.
      if (e != ENOENT) return Errorf("cannot create %q: %s", destination, ErrnoText(e));
      r->name = name;
      r->exists = false;
      return Error();
    }
    if (!S_ISLNK(r->st.st_mode)) {
      r->name = name;
      r->exists = true;
      return Error();
    }
    if (links == kMaxLinks) return Errorf("cannot follow the link %q: %s", destination, ErrnoText(ELOOP));
    if (!MayFollowLink(r->folder.st(), r->st.st_uid)) {
      return Errorf("%q is a link another user made in a shared folder; it is not followed", destination);
    }
    std::vector<char> buf(4097);
    const ssize_t n = ::readlinkat(r->folder.fd(), name.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return Errorf("cannot follow the link %q: %s", destination, ErrnoText(n == 0 ? ENOENT : errno));
    // readlinkat adds no terminating zero, so the length has to come from n.
    const std::string target(buf.data(), static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos) {
      OpenedFolder next;
      // A relative target counts from the folder that holds the link: "../mix/a.wav" moves to
      // ../mix from there and leaves "a.wav" as the next name.
      const std::string sub = slash == 0 ? "/" : target.substr(0, slash);
      if (Error err = OpenFolder(r->folder.fd(), sub, false, &next)) return err;
      // Moved in only now, because the old folder's descriptor was needed to open the new one.
      r->folder = std::move(next);
    }
    // A target ending in a slash leaves an empty name, which the top of the loop refuses as a
    // folder.
    name = slash == std::string::npos ? target : target.substr(slash + 1);
  }
}

// Whether the user may write the file `st` (root always may).
bool mayWrite(const struct stat& st) {
  // Replacing a file by rename asks for write permission on the folder, not on the file, so a
  // read-only file would be replaced without this test.
  const uid_t uid = ::geteuid();
  if (uid == 0) return true;
  // The first class that fits decides, as in the kernel: the owner of a file with mode 0464 is
  // refused although its group may write.
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  bool inGroup = st.st_gid == ::getegid();
  if (!inGroup) {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0 && ::getgroups(n, groups.data()) == n) {
      for (gid_t g : groups) inGroup = inGroup || g == st.st_gid;
    }
  }
  return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

// Removes the temporary files for `base` in `folder` that this user's
// renders left behind when they were killed: files whose lock no render
// holds.
void removeStalePartials(const OpenedFolder& folder, const std::string& base) {
  // A descriptor of its own, because closedir closes the one given to fdopendir and `folder` must
  // stay open.
  const int listFd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;  // a folder the user may write but not list
  DIR* d = ::fdopendir(listFd);
  if (d == nullptr) {
    ::close(listFd);
    return;
  }
  const std::string prefix = partialPrefix(base);
  // Names are gathered first and removed later, so the folder does not change under readdir.
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());  // PID-XXXXXX
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 6) continue;
    // The first character that is not a digit must be the dash: "4711-aB3xYz" passes,
    // "47x1-aB3xYz" does not.
    if (rest.find_first_not_of("0123456789") != dash) continue;
    candidates.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : candidates) {
    struct stat first {};
    if (::fstatat(folder.fd(), name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(first.st_mode) ||
        first.st_uid != ::geteuid()) {
      continue;  // not opened at all: only this user's own files are candidates
    }
    // O_NOFOLLOW and O_NONBLOCK cover an entry swapped since the look above: a link is not
    // followed, and a pipe does not make the open wait.
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    // The checks are repeated on the opened file, then the lock is tried without waiting; a
    // running render holds it, so its file stays. Once locked, the name is looked up again and
    // must still lead to the same device and inode, or the unlink would hit a different file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      ::unlinkat(folder.fd(), name.c_str(), 0);
    }
    ::close(fd);
  }
}

std::string randomLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  // Without random bytes, a counter mixed with the process ID varies the letters. The largest
  // shift is 25, within the 32 bits of an unsigned. A clash does no harm, as the file is created
  // with O_EXCL.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned c = counter++ ^ static_cast<unsigned>(::getpid());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(c >> (i * 5));
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // stat follows links, so a link and its target are the same file; a path that cannot be read
  // matches nothing.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameDestination(const std::string& a, const std::string& b) {
  if (a == b || SameFile(a, b)) return true;
  resolved ra, rb;
  if (resolve(a, &ra) || resolve(b, &rb)) return false;
  // Two existing files are compared by inode, so hard links count as one. Otherwise folder and
  // name decide: "out.wav" and "./out.wav" agree before either exists.
  if (ra.exists && rb.exists) return ra.st.st_dev == rb.st.st_dev && ra.st.st_ino == rb.st.st_ino;
  return ra.name == rb.name && ra.folder.st().st_dev == rb.folder.st().st_dev &&
         ra.folder.st().st_ino == rb.folder.st().st_ino;
}

PendingOutput::~PendingOutput() { Discard(); }

Error PendingOutput::Create(const std::string& destination) {
  shown_ = destination;
  resolved r;
  if (Error err = resolve(destination, &r)) return err;
  const struct stat& folder = r.folder.st();
  if (r.exists) {
    if (S_ISDIR(r.st.st_mode)) return Errorf("%q is a folder", destination);
    if (!S_ISREG(r.st.st_mode)) {
      return Errorf("%q is not a regular file (a device, pipe or socket); choose a file name", destination);
    }
    if (!mayWrite(r.st)) return Errorf("cannot replace %q: %s", destination, ErrnoText(EACCES));
    // In a sticky folder only the file's or the folder's owner may rename
    // over it: said now, not after the work.
    const uid_t uid = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && uid != 0 && r.st.st_uid != uid && folder.st_uid != uid) {
      return Errorf("cannot replace %q: another user's file in a folder with the sticky bit", destination);
    }
  }
  removeStalePartials(r.folder, r.name);
  const std::string prefix = partialPrefix(r.name) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string name = prefix + randomLetters();
    int e = 0;
    {
      // Created and recorded as one step, so an interruption finds it.
      TemporaryFilesLock files;
      fd_ = ::openat(r.folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      // Saved at once, because recording the file may change errno.
      e = errno;
      if (fd_ >= 0) files.Record(r.folder.fd(), name);
    }
    if (fd_ < 0) {
      // Only a name already taken is worth another try; other errors, or a name still taken after
      // 100 retries, end here.
      if (e == EEXIST && attempt < 100) continue;
      const auto shownFolder = splitPath(destination).first;
      return Errorf("cannot create a file in %q: %s", shownFolder, ErrnoText(e));
    }
    tempName_ = name;
    folder_ = std::move(r.folder);
    // Locked before anyone could take it for a stale file; one that was
    // removed in between (no links left) is made again.
    struct stat mine {};
    if (::flock(fd_, LOCK_EX) != 0 || ::fstat(fd_, &mine) != 0 || mine.st_nlink == 0) {
      Discard();
      // Discard needed the folder to remove the file; it is handed back for the next attempt.
      r.folder = std::move(folder_);
      continue;
    }
  }
  name_ = r.name;
  existed_ = r.exists;
  old_ = r.st;
  // The new file takes over the old permissions, without any set-user-ID, set-group-ID or sticky
  // bit.
  if (existed_) ::fchmod(fd_, old_.st_mode & 0777);
  return Error();
}

Error PendingOutput::Commit() {
  if (fd_ < 0) return Error::New("no output file");
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd_) != 0) {
    const int e = errno;
    Discard();
    return Errorf("write %q: %s", shown_, ErrnoText(e));
  }
  if (existed_) {
    // Root replacing another user's file gives it back to them.
    struct stat mine {};
    if (::fstat(fd_, &mine) == 0 && (mine.st_uid != old_.st_uid || mine.st_gid != old_.st_gid)) {
      // For a user other than root a failed change of owner is accepted, and the file stays
      // theirs.
      if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0 && ::geteuid() == 0) {
        const int e = errno;
        Discard();
        return Errorf("cannot give %q back to its owner: %s", shown_, ErrnoText(e));
      }
      ::fchmod(fd_, old_.st_mode & 0777);  // a change of owner clears some bits
    }
  }
  {
    // Held from the check to the Forget, so the record and the folder change together as far as an
    // interruption can see.
    TemporaryFilesLock files;
    // What sits at the destination now must still be a file to replace.
    struct stat now {};
    // A destination that has vanished meanwhile is no obstacle: the rename then creates it.
    const bool there = ::fstatat(folder_.fd(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && !S_ISREG(now.st_mode)) {
      ::unlinkat(folder_.fd(), tempName_.c_str(), 0);
      files.Forget(folder_.fd(), tempName_);
      tempName_.clear();
      // With tempName_ already empty, Discard just closes the descriptor and does not ask for the
      // lock that `files` still holds.
      Discard();
      return Errorf("%q changed while it was being written; nothing replaced it", shown_);
    }
    // Both names are in one folder, so the rename swaps the file in as one step: a reader finds
    // the old file or the new one.
    if (::renameat(folder_.fd(), tempName_.c_str(), folder_.fd(), name_.c_str()) != 0) {
      const int e = errno;
      ::unlinkat(folder_.fd(), tempName_.c_str(), 0);
      files.Forget(folder_.fd(), tempName_);
      tempName_.clear();
      Discard();
      return Errorf("rename to %q: %s", shown_, ErrnoText(e));
    }
    files.Forget(folder_.fd(), tempName_);
    // From here the destructor has no file to remove.
    tempName_.clear();
  }
  // The rename itself lasts once the folder is synced.
  const int dir = ::openat(folder_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open or sync the folder is not reported as an
  // error.
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  ::close(fd_);  // the lock goes with it, after the rename
  fd_ = -1;
  return Error();
}

void PendingOutput::Discard() {
  // Unlinked before the descriptor is closed, so the lock covers the file for as long as it has
  // its name. Calling this again does nothing, as both fields are reset.
  if (!tempName_.empty()) {
    TemporaryFilesLock files;
    ::unlinkat(folder_.fd(), tempName_.c_str(), 0);
    files.Forget(folder_.fd(), tempName_);
    tempName_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Error PendingOutput::WriteAll(const void* bytes, size_t size) {
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next round starts at the
    // fifth with 6 left.
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in; treating it as progress would loop
      // forever.
      const int e = n == 0 ? EIO : errno;
      return Errorf("write %q: %s", shown_, ErrnoText(e));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Error();
}

Error WriteWholeFile(const std::string& destination, const void* bytes, size_t size) {
  PendingOutput out;
  if (Error err = out.Create(destination)) return err;
  // On an early return the destructor of `out` removes the temporary file.
  if (Error err = out.WriteAll(bytes, size)) return err;
  return out.Commit();
}

}  // namespace corvex::cli
