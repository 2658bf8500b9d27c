// Preloaded into the corvex binary (LD_PRELOAD) by tests, in front of a
// few C library calls:
// - with CORVEX_SYNC_LOG set, every fsync and renameat is appended as one
//   line to the file it names, then forwarded to the C library's:
//     fsync folder PATH    fsync file PATH    renameat NEWPATH
//   with the paths the descriptors stand for, so a test sees that a rename
//   is followed by the sync of its folder;
// - with CORVEX_TEST_CPUS=N, sched_getaffinity reports processors 0..N-1,
//   a machine larger than the one the test runs on.
#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logLine(const char* what, const char* path) {
  const char* log = getenv("CORVEX_SYNC_LOG");
  if (log == nullptr) return;
  char line[8300];
  const int n = snprintf(line, sizeof line, "%s %s\n", what, path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, line, static_cast<size_t>(n));  // one write: lines of threads never interleave
  close(fd);
}

// The path `fd` stands for, or "?".
void pathOf(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, out, size - 1);
  if (n < 0) {
    strcpy(out, "?");
    return;
  }
  out[n] = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using fn = int (*)(int);
  static const fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  char path[4096];
  pathOf(fd, path, sizeof path);
  logLine(fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file", path);
  return real(fd);
}

extern "C" __attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using fn = int (*)(int, const char*, int, const char*);
  static const fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "renameat"));
  const int rc = real(fromDir, from, toDir, to);
  if (rc != 0) return rc;
  char folder[4096], path[8200];
  pathOf(toDir, folder, sizeof folder);
  snprintf(path, sizeof path, "%s/%s", folder, to);
  logLine("renameat", path);
  return rc;
}

extern "C" __attribute__((visibility("default"))) int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
  using fn = int (*)(pid_t, size_t, cpu_set_t*);
  static const fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "sched_getaffinity"));
  const char* wanted = getenv("CORVEX_TEST_CPUS");
  if (wanted == nullptr) return real(pid, size, set);
  const long cpus = strtol(wanted, nullptr, 10);
  if (cpus < 1 || static_cast<size_t>(cpus) > size * 8) {
    errno = EINVAL;  // as the kernel says of a mask too small for its processors
    return -1;
  }
  CPU_ZERO_S(size, set);
  for (long i = 0; i < cpus; ++i) CPU_SET_S(static_cast<size_t>(i), size, set);
  return 0;
}
