// Root running corvex where another user (`nobody`) may write: links that
// user plants, folders they made, and a folder they flip between two
// places while renders run never make the tool write anywhere but the
// file named; and the tool as `nobody` learns before rendering that a
// rename would fail. These tests need root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;

// A sticky folder anyone may write to (as /tmp), with a small input, and a
// private root file elsewhere that an attacker would like overwritten.
struct SharedFolder {
  ScratchDir scratch;
  std::string shared, in, secret;
  SharedFolder() {
    shared = scratch.MakeDir("shared");
    ::chmod(scratch.path().c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    in = scratch.path() + "/in.wav";
    WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, std::vector<float>(2 * 100, 0.5f)});
    ::chmod(in.c_str(), 0644);
    secret = scratch.WriteFile("private/secret", "root's own");
    ::chmod(secret.c_str(), 0600);
  }
  // A link `name` in the shared folder to `target`, made by `owner`.
  std::string plant(const std::string& name, const std::string& target, uid_t owner = kNobody) const {
    const std::string path = shared + "/" + name;
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
    return path;
  }
};

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (the attacks are on root)";
  }
};

// Every command that writes a file, through a link the other user planted.
TEST_F(SharedFolderTest, ALinkAnotherUserPlantedIsNotFollowed) {
  SharedFolder f;
  struct Row {
    std::string name;
    std::vector<std::string> args;  // {L} the planted link
  };
  const std::vector<Row> rows = {
      {"render OUT", {"render", kTestplug, f.in, "{L}", "--format", "wav"}},
      {"--save-state", {"render", kTestplug, f.in, f.shared + "/mine.wav", "--save-state", "{L}"}},
      {"signal", {"signal", "{L}", "--seconds", "0.01"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string link = f.plant("bait-" + std::to_string(&row - rows.data()), f.secret);
    std::vector<std::string> args = row.args;
    for (std::string& a : args) {
      if (a == "{L}") a = link;
    }
    const ToolOutcome r = RunCorvex(args, {"CORVEX_TESTPLUG=render"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"" + link + "\" is a link another user made in a shared folder; it is not followed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(f.secret), "root's own");
  }
  // analyze --out: the summary and the figures go through the same writer.
  const std::string summary = f.plant("summary.txt", f.secret);
  const ToolOutcome a = RunCorvex({"analyze", kTestplug, "--class", "Testplug Level", "--out", f.shared},
                                  {"CORVEX_TESTPLUG=render"});
  EXPECT_EQ(a.status, 1);
  EXPECT_NE(a.err.find("is a link another user made in a shared folder"), std::string::npos) << a.err;
  EXPECT_EQ(ReadBytes(f.secret), "root's own");
  // The user's own link, and one of the folder's owner, are followed.
  const std::string mine = f.plant("mine-link.wav", f.scratch.path() + "/private/target.wav", 0);
  const ToolOutcome ok = RunCorvex({"render", kTestplug, f.in, mine, "--quiet"}, {"CORVEX_TESTPLUG=render"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ReadAudio(f.scratch.path() + "/private/target.wav").frames(), 100);
}

// analyze --out NAME in a shared folder, where the other user made NAME
// first: their folder is not taken for the tool's.
TEST_F(SharedFolderTest, AFolderAnotherUserMadeIsNotAdopted) {
  SharedFolder f;
  const std::string theirs = f.shared + "/figures";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  const ToolOutcome r = RunCorvex({"analyze", kTestplug, "--class", "Testplug Level", "--out", theirs + "/deeper"},
                                  {"CORVEX_TESTPLUG=render"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex analyze: cannot use \"" + theirs + "\": another user's folder in a shared folder; choose "
                   "another name\n");
  EXPECT_TRUE(ListDir(theirs).empty());
}

// The other user's own folder, with a link they flip between a folder
// holding a device and one holding nothing, as fast as they can, while root
// renders into "LINK/out.wav" again and again: root writes a file in one
// folder or refuses the device in the other, and the device stays.
TEST_F(SharedFolderTest, AFolderFlippedDuringTheRenderNeverWins) {
  SharedFolder f;
  const std::string theirs = f.scratch.MakeDir("theirs");
  const std::string plain = f.scratch.MakeDir("theirs/plain"), devices = f.scratch.MakeDir("theirs/devices");
  for (const std::string& d : {theirs, plain, devices}) ASSERT_EQ(::chown(d.c_str(), kNobody, kNobody), 0);
  const std::string device = devices + "/out.wav";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
  const std::string link = theirs + "/here";
  ASSERT_EQ(::symlink("plain", link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  struct Killed {
    pid_t pid;
    ~Killed() {
      ::kill(pid, SIGKILL);
      WaitTool(pid);
    }
  };
  const pid_t flipper = ::fork();
  if (flipper == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const std::string next = theirs + "/next";
    for (unsigned i = 0;; ++i) {
      ::unlink(next.c_str());
      if (::symlink(i % 2 ? "devices" : "plain", next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
    }
  }
  constexpr int kRounds = 12;  // each a whole render against the flipping
  int written = 0, refused = 0;
  {
  const Killed stop{flipper};
  for (int i = 0; i < kRounds; ++i) {
    const ToolOutcome r = RunCorvex({"render", kTestplug, f.in, link + "/out.wav", "--quiet"}, {"CORVEX_TESTPLUG=render"});
    (r.status == 0 ? written : refused)++;
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    ASSERT_TRUE(S_ISCHR(st.st_mode)) << "round " << i << ": " << r.err;
  }
  }
  EXPECT_EQ(written + refused, kRounds);
  EXPECT_EQ(ListDir(devices), std::vector<std::string>{"out.wav"});
  // The same link in a shared sticky folder is refused outright.
  const std::string shared = f.plant("here", theirs + "/plain");
  const ToolOutcome r = RunCorvex({"render", kTestplug, f.in, shared + "/out.wav", "--quiet"}, {"CORVEX_TESTPLUG=render"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("belongs to another user in a shared folder; it is not followed"), std::string::npos) << r.err;
}

// Root replacing another user's file leaves it theirs: owner, group, mode.
TEST_F(SharedFolderTest, RootReplacingAUsersFileKeepsItTheirs) {
  SharedFolder f;
  const std::string out = f.shared + "/take.wav";
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "old", 3), 3);
  ::close(fd);
  ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const ToolOutcome r = RunCorvex({"render", kTestplug, f.in, out, "--quiet"}, {"CORVEX_TESTPLUG=render"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAudio(out).frames(), 100);
}

// As `nobody`, a file of root's that anyone may write, in a sticky folder:
// the rename at the end would fail, so the render is refused at the start.
TEST_F(SharedFolderTest, ARenameTheFolderWouldRefuseIsToldBeforeTheWork) {
  SharedFolder f;
  const std::string out = f.shared + "/open.wav";
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
  const ToolOutcome r = RunUnprivileged({"render", kTestplug, f.in, out, "--quiet"},
                                        {"CORVEX_TESTPLUG=render", "CORVEX_TESTPLUG_SLOW=1000000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvex render: cannot replace \"" + out + "\": another user's file in a folder with the sticky bit\n");
  EXPECT_EQ(ListDir(f.shared), std::vector<std::string>{"open.wav"});
}

}  // namespace
}  // namespace corvex::testing
