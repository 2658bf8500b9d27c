// Files the tool reads and folders it creates, with one wording for every
// failure: "cannot read "PATH": REASON", "cannot create "PATH": REASON".
//
// Folders are walked one name at a time, relative to the folder opened last
// (never re-resolved by path), and a symbolic link is followed only where
// the kernel's protected-symlinks rule would follow it, whatever the system
// sets: in a sticky folder anyone may write to, only a link of the user's
// own or of the folder's owner. So a link another user planted in /tmp or in
// a shared project folder never steers a run as root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/error.h"

namespace corvex::cli {

// strerror(e) as a clause: "no such file or directory", "is a directory".
std::string ErrnoText(int e);

// Opens `path` for reading; refuses folders. The caller closes *fd.
Error OpenForReading(const std::string& path, int* fd);

// The whole of `path` into *out; a file larger than `limit` bytes (a
// device that never ends, a wrong file) is refused with its size.
Error ReadWholeFile(const std::string& path, std::string* out, int64_t limit = int64_t{1} << 26);

// Whether a link in `folder` owned by `linkOwner` may be followed (see the top).
bool MayFollowLink(const struct stat& folder, uid_t linkOwner);
// A folder anyone may write to, with the sticky bit (/tmp).
bool IsSharedSticky(const struct stat& folder);

// An open folder (O_PATH) and what fstat says of it.
class OpenedFolder {
 public:
  OpenedFolder() = default;
  ~OpenedFolder();
  OpenedFolder(OpenedFolder&& other) noexcept;
  OpenedFolder& operator=(OpenedFolder&& other) noexcept;
  int fd() const { return fd_; }
  const struct stat& st() const { return st_; }

 private:
  friend Error OpenFolder(int base, const std::string& path, bool create, OpenedFolder* out);
  int fd_ = -1;
  struct stat st_ {};
};

// Opens the folder `path` (relative to the folder `base`, or AT_FDCWD).
// With `create`, makes every missing folder, as `mkdir -p`, and refuses to
// use a folder another user made inside a shared sticky folder (they could
// swap its contents under the run). Failures: "cannot create a file in
// "PATH": ..." without `create`, "cannot create "PREFIX": ..." with it.
Error OpenFolder(int base, const std::string& path, bool create, OpenedFolder* out);

// Creates `path` and every missing folder above it, as above.
Error MakeDirs(const std::string& path);

}  // namespace corvex::cli
