// The corvex command as a user runs it: exit status, standard output and
// standard error of the built binary against the fake bundles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvex/json.h"
#include "tests/tools/test_dirs.h"

// Most tests here spawn the built binary through runCorvex, which sends the child's two output
// streams to files in a scratch folder, waits for the child and returns its status and both texts
// as an Outcome. The tests hold these against tables of cases or against one whole expected
// report. The JSON quoting test at the end starts no process and calls JsonQuote directly. A
// spawned command gets the environment of the test process, which is what environ is needed for.
extern char** environ;

namespace corvex::cli {
namespace {

using testing::FakeBundle;
using testing::FakeModule;
using testing::ScratchDir;

// A status of -1 means that no child ran: an exit status lies in 0 to 255 and a death by signal is
// reported as 128 or more.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as the child wrote them. A file that can't be opened reads as an
// empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Output goes to files rather than pipes, so the child can write any amount while this function
// only waits; a full pipe without a reader would block both. Standard input is left as inherited.
Outcome runCorvex(const std::vector<std::string>& args) {
  ScratchDir dir;
  const std::string outPath = dir.path() + "/out";
  const std::string errPath = dir.path() + "/err";
  // argv points into these strings, so `words` must be complete before the pointers are taken and
  // must stay alive and unchanged until the spawn. The first word is the program name, as argv[0].
  std::vector<std::string> words = {CORVEX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // posix_spawn finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Outcome r;
  // posix_spawn returns the error number itself instead of setting errno, so rc is what gets
  // reported. The file actions are needed only during the call and are released on both paths.
  const int rc = posix_spawn(&pid, CORVEX_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without a child there is nothing to wait for, and waitpid with a pid of 0 would mean any child
  // in the process group. ADD_FAILURE with a return stands in for ASSERT_, which can be used only
  // in functions returning void.
  if (rc != 0) {
    ADD_FAILURE() << "posix_spawn failed: " << rc;
    return r;
  }
  int wstatus = 0;
  // The files are complete only once the child has ended, so the wait has to come before they are
  // read.
  waitpid(pid, &wstatus, 0);
  // Signals are mapped as a shell does it: SIGSEGV, number 11 on Linux, gives 139. A crash can
  // therefore not pass for the statuses 0, 1 and 2 that the tests expect.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

// compare() cuts the range at the end of `s`, so a string shorter than the prefix is simply
// unequal. An empty prefix matches everything, which is why UsageAndHelp handles that case
// separately.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The same usage text moves between streams: help that was asked for goes to standard output with
// status 0, while a bare `corvex` gets it on standard error with status 2.
TEST(CorvexCli, UsageAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outPrefix;  // empty: stdout must be empty
    std::string errPrefix;  // empty: stderr must be empty
  };
  const std::string mainUsage = "usage: corvex COMMAND [ARGUMENTS]\n";
  const std::string infoUsage = "usage: corvex info BUNDLE [--json]\n";
  // Only the beginning of each text is given, so the help can grow below its usage line without a
  // change here.
  const Case cases[] = {
      {{}, 2, "", mainUsage},
      {{"--help"}, 0, mainUsage, ""},
      {{"-h"}, 0, mainUsage, ""},
      {{"help"}, 0, mainUsage, ""},
      {{"bogus"}, 2, "", "corvex: unknown command \"bogus\"\nsee 'corvex --help'\n"},
      {{"info", "--help"}, 0, infoUsage, ""},
  };
  for (const Case& c : cases) {
    std::string label = "corvex";
    for (const std::string& a : c.args) label += " " + a;
    SCOPED_TRACE(label);
    Outcome r = runCorvex(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.outPrefix.empty()) EXPECT_EQ(r.out, "");
    else EXPECT_TRUE(startsWith(r.out, c.outPrefix)) << r.out;
    if (c.errPrefix.empty()) EXPECT_EQ(r.err, "");
    else EXPECT_TRUE(startsWith(r.err, c.errPrefix)) << r.err;
  }
  // The prefix check above sees no further than the first line of the help; this one makes sure
  // that `info` is also listed below it, indented and set off by spaces.
  EXPECT_NE(runCorvex({"--help"}).out.find("  info "), std::string::npos);
  // The version of project(VERSION), exactly, on standard output.
  const Outcome version = runCorvex({"--version"});
  // The version macro is a string literal, joined with its neighbours at compile time. Comparing
  // for equality also rules out further lines.
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "corvex " CORVEX_PROJECT_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// A wrong command line gets its error and where the help is, not the whole
// help (which would scroll the error away).
TEST(CorvexCli, WrongCommandLinesSayOneThing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The bundles and audio files named here are never created, so a command that tried to open them
  // before checking its words would give another error. `info --json` shows that an option doesn't
  // count as the BUNDLE, and a rate of 7 is a whole number but lies below 8000.
  const Case cases[] = {
      {{"bogus"}, "corvex: unknown command \"bogus\"\nsee 'corvex --help'\n"},
      {{"render", "B.vst3", "in.wav"}, "corvex render: expected BUNDLE IN OUT\nsee 'corvex render --help'\n"},
      {{"render", "B.vst3", "in.wav", "out.wav", "--loud"},
       "corvex render: unknown option \"--loud\"\nsee 'corvex render --help'\n"},
      {{"state"}, "corvex state: missing BUNDLE\nsee 'corvex state --help'\n"},
      {{"state", "--decode"}, "corvex state: --decode needs a value\nsee 'corvex state --help'\n"},
      {{"signal"}, "corvex signal: missing OUT\nsee 'corvex signal --help'\n"},
      {{"signal", "s.wav", "--rate", "7"},
       "corvex signal: --rate: expected a whole number from 8000 to 384000\nsee 'corvex signal --help'\n"},
      {{"info"}, "corvex info: missing BUNDLE\nsee 'corvex info --help'\n"},
      {{"info", "--json"}, "corvex info: missing BUNDLE\nsee 'corvex info --help'\n"},
      {{"info", "--bad", "X.vst3"}, "corvex info: unknown option \"--bad\"\nsee 'corvex info --help'\n"},
      {{"info", "A.vst3", "B.vst3"}, "corvex info: unexpected argument \"B.vst3\"\nsee 'corvex info --help'\n"},
      {{"validate"}, "corvex validate: expected BUNDLE\nsee 'corvex validate --help'\n"},
      {{"validate", "B.vst3", "--level", "hard"},
       "corvex validate: --level \"hard\": expected quick, standard or thorough\nsee 'corvex validate --help'\n"},
      {{"validate", "A.vst3", "B.vst3"}, "corvex validate: unexpected argument \"B.vst3\"\nsee 'corvex validate --help'\n"},
      {{"analyze"}, "corvex analyze: expected BUNDLE\nsee 'corvex analyze --help'\n"},
      {{"analyze", "B.vst3", "--out"}, "corvex analyze: --out needs a value\nsee 'corvex analyze --help'\n"},
      {{"analyze", "B.vst3", "--loud"}, "corvex analyze: unknown option \"--loud\"\nsee 'corvex analyze --help'\n"},
  };
  for (const Case& c : cases) {
    // PrintToString shows each word quoted, so the trace tells where one argument ends and the
    // next begins.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = runCorvex(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The status is 1 here, not the 2 of a wrong command line: the words are in order, but the bundle
// can't be used.
TEST(CorvexCli, RefusedBundles) {
  ScratchDir scratch;
  const std::string plainFile = scratch.WriteFile("Plain.vst3", "x");
  struct Case {
    std::string path;
    std::string reason;
  };
  // Each case gets one step further than the one before: the path is missing, it is a file and not
  // a folder, the entry points are absent, ModuleEntry refuses, and finally the factory is null.
  const Case cases[] = {
      {scratch.path() + "/Missing.vst3", "no such file or directory"},
      {plainFile, "not a VST 3 bundle: not a folder"},
      {FakeBundle("FakeNoEntry"), "missing entry points ModuleEntry, ModuleExit, GetPluginFactory"},
      {FakeBundle("FakeEntryFalse"), "ModuleEntry returned false"},
      {FakeBundle("FakeNullFactory"), "GetPluginFactory returned null"},
  };
  for (const Case& c : cases) {
    // --json must change nothing about a refusal. The message stays plain text on standard error
    // and standard output stays empty, so a program reading the JSON never gets part of a
    // document.
    for (bool json : {false, true}) {
      SCOPED_TRACE(c.path + (json ? " --json" : ""));
      Outcome r = json ? runCorvex({"info", c.path, "--json"}) : runCorvex({"info", c.path});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "corvex: open bundle \"" + c.path + "\": " + c.reason + "\n");
    }
  }
}

TEST(CorvexCli, InfoText) {
  const std::string bundle = FakeBundle("FakeWorking");
  // The flags value 0x51 is 0x01 + 0x10 + 0x40: the first two bits are printed by name and the
  // unnamed rest as 0x00000040. The third class has a category of 32 and a name of 64 characters,
  // the full size of those fields in the VST 3 class info, so both must come out uncut.
  const std::string expected =
      "Bundle  \"" + bundle + "\"\n"
      "Module  \"" + FakeModule("FakeWorking") + "\"\n"
      "\n"
      "Factory\n"
      "  Vendor  \"Fake \\\"Vendor\\\"\"\n"
      "  URL     \"https://fake.example/path?a=1&b=2\"\n"
      "  E-mail  \"fake@example.org\"\n"
      "  Flags   0x00000051 kClassesDiscardable kUnicode 0x00000040\n"
      "\n"
      "moduleinfo.json  none (hosts then load the module to list its classes)\n"
      "\n"
      "Classes (3)\n"
      "  Index  Class ID                          Category                            Cardinality     Name\n"
      "  0      000102030405060708090A0B0C0D0E0F  \"Audio Module Class\"                kManyInstances  \"Fake \\\"Quoted\\\" \\\\ Effect\"\n"
      "  1      FFEEDDCCBBAA99887766554433221100  \"Component Controller Class\"        1               \"Gr\xC3\xBCn\\tTab\"\n"
      "  2      123456789ABCDEF00FEDCBA987654321  \"" + std::string(32, 'C') + "\"  0               \"" + std::string(64, 'N') + "\"\n"
      // Audio module classes are created; the fake refuses.
      "\n"
      "Class 0 \"Fake \\\"Quoted\\\" \\\\ Effect\"\n"
      "  Instance  not available: createInstance(000102030405060708090A0B0C0D0E0F): kNoInterface\n";
  Outcome r = runCorvex({"info", bundle});
  // A class that refuses to be created is part of the report, not a failure of the command.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);
}

TEST(CorvexCli, InfoJson) {
  const std::string bundle = FakeBundle("FakeWorking");
  // The same bundle as in InfoText, with values in machine form: the flags are decimal 81 (0x51)
  // next to their names, and kManyInstances appears as 2147483647. An `instance` of null marks a
  // class that wasn't created, while a refused creation gives an object with its error.
  const std::string expected =
      "{\n"
      "  \"bundle\": \"" + bundle + "\",\n"
      "  \"module\": \"" + FakeModule("FakeWorking") + "\",\n"
      "  \"factory\": {\n"
      "    \"vendor\": \"Fake \\\"Vendor\\\"\",\n"
      "    \"url\": \"https://fake.example/path?a=1&b=2\",\n"
      "    \"email\": \"fake@example.org\",\n"
      "    \"flags\": 81,\n"
      "    \"flagNames\": [\"kClassesDiscardable\", \"kUnicode\", \"0x00000040\"],\n"
      "    \"faces\": [\"IPluginFactory\"]\n"
      "  },\n"
      "  \"moduleInfo\": {\"present\": false, \"agrees\": true, \"summary\": \"none (hosts then load the module to list "
      "its classes)\"},\n"
      "  \"classes\": [\n"
      "    {\n"
      "      \"index\": 0,\n"
      "      \"cid\": \"000102030405060708090A0B0C0D0E0F\",\n"
      "      \"category\": \"Audio Module Class\",\n"
      "      \"cardinality\": 2147483647,\n"
      "      \"name\": \"Fake \\\"Quoted\\\" \\\\ Effect\",\n"
      "      \"instance\": {\"error\": \"createInstance(000102030405060708090A0B0C0D0E0F): kNoInterface\"}\n"
      "    },\n"
      "    {\n"
      "      \"index\": 1,\n"
      "      \"cid\": \"FFEEDDCCBBAA99887766554433221100\",\n"
      "      \"category\": \"Component Controller Class\",\n"
      "      \"cardinality\": 1,\n"
      "      \"name\": \"Gr\xC3\xBCn\\tTab\",\n"
      "      \"instance\": null\n"
      "    },\n"
      "    {\n"
      "      \"index\": 2,\n"
      "      \"cid\": \"123456789ABCDEF00FEDCBA987654321\",\n"
      "      \"category\": \"" + std::string(32, 'C') + "\",\n"
      "      \"cardinality\": 0,\n"
      "      \"name\": \"" + std::string(64, 'N') + "\",\n"
      "      \"instance\": null\n"
      "    }\n"
      "  ]\n"
      "}\n";
  // The option may stand before or after the bundle, and `--` ends the options; all three
  // spellings must give the same bytes.
  for (const auto& args : {std::vector<std::string>{"info", bundle, "--json"},
                           std::vector<std::string>{"info", "--json", bundle},
                           std::vector<std::string>{"info", "--json", "--", bundle}}) {
    Outcome r = runCorvex(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
  }
}

TEST(JsonQuote, Escapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The inputs with control bytes pass their length, because a string built from a bare literal
  // would stop at the NUL: "nul\0x" has 5 bytes. DEL (0x7F) is escaped too, while valid UTF-8
  // sequences of two, three and four bytes pass unchanged. The two bytes left of a cut three-byte
  // sequence become one U+FFFD, not two.
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\\u007F\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x8E\xB8", "\"Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x8E\xB8\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},        // invalid byte -> U+FFFD
      {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\""},    // truncated sequence
      {"/slash", "\"/slash\""},                  // '/' needs no escape
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace corvex::cli
