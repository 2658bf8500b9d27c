#include "corvex/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/format.h"

namespace corvex::cli {

std::string ErrnoText(int e) {
  std::string s = std::strerror(e);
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
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(f);
    return Errorf("cannot read %q: %s", path, ErrnoText(e));
  }
  *fd = f;
  return Error();
}

Error ReadWholeFile(const std::string& path, std::string* out) {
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
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *out = std::move(data);
  return Error();
}

Error MakeDirs(const std::string& path) {
  if (path.empty()) return Error::New("cannot create a folder with an empty name");
  // Each prefix ending before a '/', then the whole path.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) != 0) {
      const int e = errno;
      struct stat st {};
      const bool folder = ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (!folder) return Errorf("cannot create %q: %s", part, ErrnoText(e == EEXIST ? ENOTDIR : e));
    }
    if (at == std::string::npos) break;
  }
  return Error();
}

}  // namespace corvex::cli
