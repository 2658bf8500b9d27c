/*
 * Reads whole files under a size limit, and opens or creates folders one name at a time.
 * OpenFolder keeps the names still to walk on a stack and the folder reached so far in an
 * OpenedFolder, whose descriptor every next step is relative to; a link puts its target's names on
 * the same stack. Outputs are set only on success, and descriptors opened on the way are closed on
 * failure.
 */
#include "corvex/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/format.h"

namespace corvex::cli {

std::string ErrnoText(int e) {
  std::string s = std::strerror(e);
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

Error OpenForReading(const std::string& path, int* fd) {
  const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) {
    const int e = errno;
    return Errorf("cannot read %q: %s", path, ErrnoText(e));
  }
  struct stat st {};
  if (::fstat(f, &st) != 0 || S_ISDIR(st.st_mode)) {
    // open with O_RDONLY succeeds on a folder, so it is refused here. If fstat failed, st is still
    // zeroed, S_ISDIR is false and errno holds the reason; it is copied before close can change
    // it.
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(f);
    return Errorf("cannot read %q: %s", path, ErrnoText(e));
  }
  *fd = f;
  return Error();
}

Error ReadWholeFile(const std::string& path, std::string* out, int64_t limit) {
  int fd = -1;
  if (Error err = OpenForReading(path, &fd)) return err;
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Errorf("cannot read %q: %s", path, ErrnoText(e));
    }
    if (n == 0) break;
    // Tested before appending, so data never grows past limit; a file of exactly limit bytes
    // passes.
    if (static_cast<int64_t>(data.size()) + n > limit) {
      struct stat st {};
      // Only a regular file has a size worth naming; for a device or a pipe the second message
      // leaves it out.
      const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      ::close(fd);
      if (sized) return Errorf("cannot read %q: %d bytes, more than the %d this file may have", path, st.st_size, limit);
      return Errorf("cannot read %q: more than the %d bytes this file may have", path, limit);
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *out = std::move(data);
  return Error();
}

bool IsSharedSticky(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool MayFollowLink(const struct stat& folder, uid_t linkOwner) {
  return !IsSharedSticky(folder) || linkOwner == ::geteuid() || linkOwner == folder.st_uid;
}

OpenedFolder::~OpenedFolder() {
  if (fd_ >= 0) ::close(fd_);
}
OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), st_(other.st_) {}
// Swapping hands the old descriptor to other, whose destructor closes it.
OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(st_, other.st_);
  return *this;
}

namespace {
// The names of `path` onto `todo`, the first at the back.
void pushNames(const std::string& path, std::vector<std::string>* todo) {
  std::vector<std::string> names;
  for (size_t at = 0; at < path.size();) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  // Reversed, because the walk takes names from the back: "a//b/" gives a and b, stored as b, a.
  // Empty names from doubled or trailing slashes have been dropped.
  todo->insert(todo->end(), names.rbegin(), names.rend());
}

constexpr int kMaxLinks = 40;  // as the kernel's limit
}  // namespace

Error OpenFolder(int base, const std::string& path, bool create, OpenedFolder* out) {
  if (path.empty()) return Error::New("cannot create a folder with an empty name");
  std::string walked = path[0] == '/' ? "/" : "";  // for messages
  // With create the message names the part reached so far, which is what could not be made;
  // without it, the whole path.
  auto fail = [&](int e) {
    if (create) return Errorf("cannot create %q: %s", walked.empty() ? path : walked, ErrnoText(e));
    return Errorf("cannot create a file in %q: %s", path, ErrnoText(e));
  };
  OpenedFolder at;
  // Puts the walk at the root or at base. It serves again when a link has an absolute target, so
  // it closes the folder held before.
  auto start = [&](bool root) {
    const int fd = ::openat(root ? AT_FDCWD : base, root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (at.fd_ >= 0) ::close(at.fd_);
    at.fd_ = fd;
    return ::fstat(fd, &at.st_) == 0;
  };
  if (!start(path[0] == '/')) return fail(errno);
  std::vector<std::string> todo;
  pushNames(path, &todo);
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    const std::string here = walked;
    walked += (walked.empty() || walked.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (::fstatat(at.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int e = errno;
      if (e != ENOENT || !create) return fail(e);
      // EEXIST is accepted, since another process may have made the name in between; the fstatat
      // after it looks at whatever is there, and the checks below apply to that.
      if (::mkdirat(at.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
      if (::fstatat(at.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      // The count runs over the whole walk, so a link that leads to itself ends with ELOOP at the
      // 41st step.
      if (++links > kMaxLinks) return fail(ELOOP);
      if (!MayFollowLink(at.st_, st.st_uid)) {
        return Errorf("%q: the link %q belongs to another user in a shared folder; it is not followed", path, walked);
      }
      std::vector<char> buf(4097);
      const ssize_t n = ::readlinkat(at.fd_, name.c_str(), buf.data(), buf.size() - 1);
      if (n <= 0) return fail(n == 0 ? ENOENT : errno);
      const std::string target(buf.data(), static_cast<size_t>(n));
      // An absolute target restarts at the root; a relative one goes on from the folder holding
      // the link. For "link/x" with the target "a/b", the names left are a, b, x.
      if (target[0] == '/' && !start(true)) return fail(errno);
      pushNames(target, &todo);
      walked = target[0] == '/' ? "/" : here;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    if (create && name != ".." && IsSharedSticky(at.st_) && st.st_uid != ::geteuid() && st.st_uid != at.st_.st_uid) {
      return Errorf("cannot use %q: another user's folder in a shared folder; choose another name", walked);
    }
    const int next = ::openat(at.fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return fail(errno);
    struct stat opened {};
    // The name is resolved a second time by openat, so device and inode are compared to make sure
    // that the folder opened is the one examined above.
    if (::fstat(next, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
      ::close(next);
      return Errorf("%q changed while it was being opened", walked);
    }
    ::close(at.fd_);
    at.fd_ = next;
    at.st_ = opened;
  }
  *out = std::move(at);
  return Error();
}

Error MakeDirs(const std::string& path) {
  OpenedFolder folder;
  // Only the creating matters here; the descriptor is closed when folder goes out of scope.
  return OpenFolder(AT_FDCWD, path, true, &folder);
}

}  // namespace corvex::cli
