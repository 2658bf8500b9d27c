/*
 * Runs the corvex binary as a child process and collects its exit status and output, and reads and
 * writes the small files that tests compare. The waiting runs send stdout and stderr to files in a
 * ScratchDir, wait for the child through WaitTool, and only then read the files back, before the
 * folder is removed.
 */
#include "tests/tools/tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools/test_dirs.h"

extern char** environ;

namespace corvex::testing {

namespace {
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& x : extra) {
    // The '=' is kept in the name, so replacing "PATH=" leaves an entry such as "PATHEXT=" alone.
    const std::string name = x.substr(0, x.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(x);
  }
  return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& outPath,
            const std::string& errPath) {
  // argv and envp hold pointers into words and env, so these must not change or go away before
  // posix_spawn returns.
  std::vector<std::string> words = {CORVEX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(extraEnv);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files take any amount of output without a reader, where a full pipe would block the child
  // while the parent waits.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, CORVEX_EXE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) ADD_FAILURE() << "posix_spawn failed: " << rc;
  return rc == 0 ? pid : -1;
}
}  // namespace

ToolOutcome RunUnprivileged(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  if (::geteuid() != 0) return RunCorvex(args, env);
  ScratchDir logs;
  ::chmod(logs.path().c_str(), 0777);
  const std::string outPath = logs.path() + "/out", errPath = logs.path() + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Groups go first and the user last, because after setuid the process may no longer change its
    // groups. Status 120 means this step failed, 121 that execv did.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
    // Only the forked child's copy of the environment changes.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<std::string> words = {CORVEX_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(CORVEX_EXE, argv.data());
    ::_exit(121);
  }
  ToolOutcome r;
  r.status = WaitTool(pid);
  r.out = ReadBytes(outPath);
  r.err = ReadBytes(errPath);
  return r;
}

void OpenUp(const std::string& path) { ::chmod(path.c_str(), 0777); }

void GiveToTool(const std::string& path) {
  if (::geteuid() == 0) {
    EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}

int WaitTool(pid_t pid) {
  int wstatus = 0;
  // A negative pid means that nothing was started; passed on, -1 would make waitpid reap any
  // child. A child killed by signal 6 gives 134.
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::vector<std::string> PreloadInterposer() {
  // The address sanitizer wants its runtime first; a preloaded library
  // comes before it, which it accepts when told to.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // childEnvironment replaces an inherited ASAN_OPTIONS, so the old options are carried over:
  // "a=1" becomes "a=1:verify_asan_link_order=0".
  return {std::string("LD_PRELOAD=") + CORVEX_LIBC_INTERPOSE,
          "ASAN_OPTIONS=" + (asan != nullptr && *asan != 0 ? std::string(asan) + ":" : std::string()) +
              "verify_asan_link_order=0"};
}

ToolOutcome RunCorvex(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ScratchDir dir;
  ToolOutcome r;
  r.status = WaitTool(spawn(args, env, dir.path() + "/out", dir.path() + "/err"));
  r.out = ReadBytes(dir.path() + "/out");
  r.err = ReadBytes(dir.path() + "/err");
  return r;
}

pid_t StartCorvex(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return spawn(args, env, "/dev/null", "/dev/null");
}

void WriteAudio(const std::string& path, const Audio& a) {
  SF_INFO info{};
  info.samplerate = a.rate;
  info.channels = a.channels;
  info.format = a.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  // libsndfile counts frames here, not samples: 200 stereo samples are 100 frames.
  EXPECT_EQ(sf_writef_float(f, a.samples.data(), a.frames()), a.frames());
  sf_close(f);
}

Audio ReadAudio(const std::string& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  // ASSERT needs a void function, so a failed open returns an empty Audio by hand.
  if (f == nullptr) return a;
  a.format = info.format;
  a.channels = info.channels;
  a.rate = info.samplerate;
  a.samples.resize(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_float(f, a.samples.data(), info.frames), info.frames);
  sf_close(f);
  return a;
}

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string, with no test failure.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace corvex::testing
