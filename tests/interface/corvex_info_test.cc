// `corvex info` on the built Coilwarm bundle: what a user sees first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// `env` is a shell prefix of assignments ("NAME=value ").
std::string run(const std::string& args, const std::string& env = "") {
  std::string out;
  // The shell applies the assignments in `env` to this one command, so they don't leak into later
  // runs. Stderr is discarded, and the tests match standard output alone.
  FILE* p = popen((env + CORVEX_BIN + " " + args + " 2>/dev/null").c_str(), "r");
  // fread may return less than a full buffer; appending by count needs no terminator.
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose returns the wait status, which is 0 only for a normal exit with code 0, so every call
  // also checks that the command succeeded. ASSERT would not compile here, as it needs a void
  // function.
  EXPECT_EQ(pclose(p), 0) << out;
  return out;
}

TEST(CorvexInfo, CoilwarmFactoryClassesAndBuses) {
  const std::string out = run(std::string("info ") + COILWARM_BUNDLE);
  // Each entry is searched for on its own, so order between entries is not checked. Literals
  // without a comma between them join into one string: the lines from "Program" to "Default" must
  // follow each other directly.
  for (const char* line : {
           "  Vendor  \"Quillmere\"\n",
           "  E-mail  \"\"\n",
           "  Flags   0x00000010 kUnicode\n",
           "Classes (5)\n",
           "  0      E4A4B60B06A54E35B553B6ED0F9A84F3  \"Audio Module Class\"  kManyInstances  \"Coilwarm (Oct 2011 x86)\"\n",
           "  1      409236723D46445B89733586B73B001F  \"Audio Module Class\"  kManyInstances  \"Coilwarm (Oct 2011 x64)\"\n",
           "  2      D9593842046D457FBE6B079DDEB7CD55  \"Audio Module Class\"  kManyInstances  \"Coilwarm (Retained x86)\"\n",
           "  3      94BEC0B7EC8C4F97993724B1579A6A07  \"Audio Module Class\"  kManyInstances  \"Coilwarm (Retained x64)\"\n",
           "  4      F35BB338C9EC4892A9582686AAC06A72  \"Audio Module Class\"  kManyInstances  "
           "\"Coilwarm (Isolating Transformer)\"\n",
           "    audio input 0  \"Stereo In\"  2 channels  kStereo  kMain  flags kDefaultActive\n",
           "    audio output 0  \"Stereo Out\"  2 channels  kStereo  kMain  flags kDefaultActive\n",
           "    0  \"DC Filter Freq.\" (\"DC Frq.\") in \"Hz\"  default \"12\" (0.5404243065357661)  kCanAutomate\n",
           "    1  \"Damping Freq,\" (\"Damping\") in \"kHz\"  default \"0\" (0)  kCanAutomate\n",
           "    2  \"Program\" (\"Program\")  default \"Default\" (0)  kCanAutomate  kIsList  kIsProgramChange\n"
           "  Units\n"
           "    0  \"Factory Programs\"  parent -1  program list 0\n"
           "  Program lists\n"
           "    0  \"Factory Programs\"  1 program\n"
           "      0  \"Default\"\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
  // The searches above pass on a single match, so one instance could satisfy the bus lines.
  // Counting the latency lines requires one for each of the five classes.
  size_t instances = 0;
  for (size_t pos = out.find("  Latency   0 samples\n"); pos != std::string::npos;
       pos = out.find("  Latency   0 samples\n", pos + 1)) {
    ++instances;
  }
  EXPECT_EQ(instances, 5u);
}

TEST(CorvexInfo, MidiControllerMapping) {
  // The mapper of the test bundle maps controller 7 on channel 0 to "Tone"
  // and pitch bend on every channel to "Gain"; its unregistered and
  // 0xFFFFFFFF answers never reach the table.
  const std::string out = run(std::string("info ") + TESTPLUG_BUNDLE, "CORVEX_TESTPLUG= CORVEX_TESTPLUG_LAYOUT=events ");
  // Cuts off the output before the mapper's section, so the checks below can't match an earlier
  // class. If the heading is absent, substr throws and the test fails.
  const std::string mapper = out.substr(out.find("\"Testplug MIDI Mapper\"\n  Latency"));
  EXPECT_NE(mapper.find("  MIDI controllers\n    bus 0  channel 0  controller 7  ->  3 \"Tone\"\n"
                        "    bus 0  channel 0  controller 129 (pitch bend)  ->  0 \"Gain\"\n"),
            std::string::npos)
      << mapper;
  // The trailing space matters: without it, "controller 1" would also match "controller 129".
  EXPECT_EQ(mapper.find("controller 1 "), std::string::npos) << mapper;
  EXPECT_EQ(mapper.find("controller 2 "), std::string::npos) << mapper;
  const std::string json = run(std::string("info --json ") + TESTPLUG_BUNDLE, "CORVEX_TESTPLUG= CORVEX_TESTPLUG_LAYOUT=events ");
  // The opening bracket makes controller 7 the first entry, and the closing comma requires another
  // after it.
  EXPECT_NE(json.find("\"midiMapping\": [{\"bus\": 0, \"channel\": 0, \"controller\": 7, \"parameterId\": 3}, "),
            std::string::npos);
  EXPECT_EQ(run(std::string("info ") + COILWARM_BUNDLE).find("MIDI controllers"), std::string::npos)
      << "Coilwarm offers no IMidiMapping";
}

TEST(CorvexInfo, JsonNamesEveryClassInstance) {
  const std::string out = run(std::string("info --json ") + COILWARM_BUNDLE);
  EXPECT_NE(out.find("\"vendor\": \"Quillmere\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"cid\": \"F35BB338C9EC4892A9582686AAC06A72\""), std::string::npos) << out;
  // The quotes limit this to a key or whole string, so "error" inside longer text would not fail
  // it.
  EXPECT_EQ(out.find("\"error\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"programLists\": [{\"id\": 0, \"name\": \"Factory Programs\", \"programs\": [\"Default\"]}]"),
            std::string::npos)
      << out;
}

}  // namespace
