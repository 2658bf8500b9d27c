// corvex render stopped from outside: SIGINT, SIGTERM and SIGHUP leave no
// temporary file of any worker and end with the signal's status; a signal
// the caller ignores stays ignored; a closed standard output or error never
// ends the work; a batch runs on the processors it may use, any number of
// files, each failure with its own reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

extern char** environ;

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;

// CORVEX_EXE in a child that first runs `setUp` (after fork, before exec),
// its standard output and error on `out` and `err`.
pid_t startWith(const std::vector<std::string>& args, const std::vector<std::string>& env, int out, int err,
                const std::function<void()>& setUp = {}) {
  std::vector<std::string> words = {CORVEX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    // An entry of `env` replaces the inherited one of its name.
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; })) {
      vars.push_back(var);
    }
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (setUp) setUp();
    ::execve(CORVEX_EXE, argv.data(), envp.data());
    ::_exit(121);
  }
  return pid;
}

size_t countPartials(const std::string& dir) {
  const std::vector<std::string> names = ListDir(dir);
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
    return n.find(".partial-") != std::string::npos;
  }));
}

// Polls `dir` until a temporary file shows (false after about 5 s).
bool waitForPartial(const std::string& dir) {
  for (int i = 0; i < 1000; ++i) {
    if (countPartials(dir) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Batch {
  ScratchDir dir;
  std::vector<std::string> args;
  std::string out;
  Batch(int files, int frames) {
    out = dir.MakeDir("out");
    args = {"render", kTestplug};
    for (int i = 0; i < files; ++i) {
      const std::string in = dir.path() + "/in" + std::to_string(i) + ".wav";
      WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1000,
                           std::vector<float>(static_cast<size_t>(2 * frames), 0.25f)});
      args.push_back(in);
    }
    args.insert(args.end(), {"--out-dir", out, "--block", "16"});
  }
};

TEST(CorvexInterrupt, ABatchStoppedBySignalLeavesNoTemporaryFile) {
  // Many short files: the signal lands while workers have temporary files
  // open, some just making one, some renaming theirs.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(::testing::Message() << "signal " << sig << ", round " << round);
      Batch b(150, 100);
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      const pid_t pid = startWith(b.args, {"CORVEX_TESTPLUG_SLOW=100"}, null, null);
      ::close(null);
      ASSERT_TRUE(waitForPartial(b.out));
      std::this_thread::sleep_for(std::chrono::milliseconds(round));
      ::kill(pid, sig);
      EXPECT_EQ(WaitTool(pid), 128 + sig);
      EXPECT_EQ(countPartials(b.out), 0u) << ::testing::PrintToString(ListDir(b.out));
    }
  }
}

// On a machine of 70 processors (as the interposer reports them) 70 files
// render at once, each with its temporary file recorded: more than a fixed
// table of 64 would hold. A signal then removes every one.
TEST(CorvexInterrupt, SeventyWorkersEachWithATemporaryFile) {
  Batch b(70, 1000);
  std::vector<std::string> env = PreloadInterposer();
  // 63 process calls of 50 ms a file: every worker is still rendering when the last starts.
  env.insert(env.end(), {"CORVEX_TEST_CPUS=70", "CORVEX_TESTPLUG_SLOW=50000"});
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = startWith(b.args, env, null, null);
  ::close(null);
  size_t most = 0;
  for (int i = 0; i < 2000 && most < 70; ++i) {
    most = std::max(most, countPartials(b.out));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitTool(pid), 128 + SIGTERM);
  EXPECT_EQ(most, 70u);
  EXPECT_EQ(countPartials(b.out), 0u) << ::testing::PrintToString(ListDir(b.out));
}

TEST(CorvexInterrupt, AnIgnoredSignalStaysIgnored) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav", out = dir.path() + "/out.wav";
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1000, std::vector<float>(2 * 400, 0.5f)});
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = startWith({"render", kTestplug, in, out, "--block", "16"}, {"CORVEX_TESTPLUG_SLOW=4000"}, null,
                              null, [] { ::signal(SIGHUP, SIG_IGN); });  // as nohup does
  ::close(null);
  ASSERT_TRUE(waitForPartial(dir.path()));
  ::kill(pid, SIGHUP);
  EXPECT_EQ(WaitTool(pid), 0);
  EXPECT_EQ(ReadAudio(out).frames(), 400);
}

// `corvex render ... | head -1`: the reader of the output is gone.
TEST(CorvexInterrupt, AClosedOutputEndsOnlyThePrinting) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "a batch" : "one file");
    Batch b(batch ? 20 : 1, 100);
    std::vector<std::string> args = b.args;
    if (!batch) args = {"render", kTestplug, b.args[2], b.out + "/in0.wav"};
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ::close(out[0]);
    ::close(err[0]);
    const pid_t pid = startWith(args, {}, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(WaitTool(pid), 0);
    EXPECT_EQ(ListDir(b.out).size(), batch ? 20u : 1u);
    EXPECT_EQ(countPartials(b.out), 0u);
    EXPECT_EQ(ReadAudio(b.out + "/in0.wav").frames(), 100);
  }
}

// One temporary file per worker at most; the workers are the processors
// this process may run on (taskset), however many files there are.
TEST(CorvexInterrupt, ABatchUsesTheProcessorsItMayRunOn) {
  cpu_set_t mine;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  if (CPU_COUNT(&mine) < 3) GTEST_SKIP() << "needs three processors to tell two from all";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c) {
    if (CPU_ISSET(c, &mine)) CPU_SET(c, &two), ++n;
  }
  Batch b(6, 200);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = startWith(b.args, {"CORVEX_TESTPLUG_SLOW=1000"}, null, null,
                              [&] { ::sched_setaffinity(0, sizeof two, &two); });
  ::close(null);
  size_t most = 0;
  for (int status = 0; ::waitpid(pid, &status, WNOHANG) == 0;) {
    most = std::max(most, countPartials(b.out));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(most, 1u);
  EXPECT_LE(most, 2u) << "two processors, two workers";
  EXPECT_EQ(ListDir(b.out).size(), 6u);
}

// Many files, a third of them not audio: every good one is written, and
// every bad one is reported with its own reason (libsndfile keeps the
// reason for a failed open in one global).
TEST(CorvexInterrupt, ManyFilesEachWithItsOwnOutcome) {
  Batch b(70, 50);
  std::vector<std::string> bad;
  for (int i = 0; i < 35; ++i) bad.push_back(b.dir.WriteFile("bad" + std::to_string(i) + ".wav", "not audio at all"));
  // Bad files between good ones, so that opens that fail and opens that
  // succeed run at once.
  std::vector<std::string> args = b.args;
  for (size_t i = 0; i < bad.size(); ++i) args.insert(args.begin() + static_cast<std::ptrdiff_t>(2 + 3 * i), bad[i]);
  args.push_back("--quiet");
  const ToolOutcome r = RunCorvex(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ListDir(b.out).size(), 70u);
  for (const std::string& f : bad) {
    EXPECT_NE(r.err.find("corvex render: " + f + ": cannot read \"" + f + "\": Format not recognised.\n"),
              std::string::npos)
        << f;
  }
  EXPECT_EQ(r.err.find("No Error"), std::string::npos) << r.err;
}

// On a terminal the one progress line ends full, also when a file failed
// at its start (its share counts as done).
TEST(CorvexInterrupt, TheProgressLineEndsFullAfterAFailedFile) {
  Batch b(2, 300);
  const std::string bad = b.dir.WriteFile("bad.wav", "not audio");
  std::vector<std::string> args = b.args;
  args.insert(args.begin() + 2, bad);
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = startWith(args, {"CORVEX_TESTPLUG_SLOW=500"}, null, null, [&] {
    const int slave = ::open(terminal.c_str(), O_RDWR);
    ::dup2(slave, 2);
  });
  ::close(null);
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  ::close(master);
  EXPECT_EQ(WaitTool(pid), 1);
  const size_t last = seen.rfind("\r[");
  ASSERT_NE(last, std::string::npos) << seen;
  EXPECT_EQ(seen.substr(last), "\r[########################################] 100.0%  3 of 3 files\r\n"
                                "corvex render: 1 of 3 files failed\r\n")
      << seen;
}

}  // namespace
}  // namespace corvex::testing
