// corvex state on the built bundles: every edition's blob in readable form,
// saved blobs decoded, and broken blobs refused at the right byte.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <string>

#include "tests/tools/test_dirs.h"
#include "tests/tools/tool_run.h"

namespace corvex::testing {
namespace {

const std::string kTestplug = TESTPLUG_BUNDLE;
const std::string kCoilwarm = COILWARM_BUNDLE;

TEST(CorvexState, PrintsEveryEditionsBlob) {
  struct Case {
    const char* cls;
    const char* records;  // the parameter lines
    const char* custom;
  };
  // Expected for each case: the first record follows 6 magic, 4 version and 4 count bytes, so it
  // starts at byte 14.
  const char* dc = "  byte 14    id 0     \"DC Filter Freq.\"  0.5404243065357661  \"12 Hz\"\n";
  const Case cases[] = {
      {"0", "  byte 26    id 1     \"Program\"  0  \"Default\"\n", "at byte 50\n  00000032  01 00 "},
      {"1", "  byte 26    id 1     \"Program\"  0  \"Default\"\n", "at byte 50\n  00000032  01 00 "},
      {"2", "  byte 26    id 1     \"Damping Freq,\"  0  \"0 kHz\"\n  byte 38    id 2     \"Program\"  0  \"Default\"\n",
       "at byte 62\n  0000003E  01 00 "},
      {"Coilwarm (Retained x64)", "  byte 26    id 1     \"Damping Freq,\"  0  \"0 kHz\"\n",
       "at byte 62\n  0000003E  01 00 "},
      {"coilwarm (isolating transformer)", "  byte 26    id 1     \"Damping Freq,\"  0.4649735207179271  \"12 kHz\"\n",
       "at byte 62\n  0000003E  01 00 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const ToolOutcome r = RunCorvex({"state", kCoilwarm, "--class", c.cls});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each piece is searched for separately, so its order in the output is not checked. The offset
    // in c.custom also pins the number of records: two end at 14 + 24 = 38, and a 4-byte marker
    // and 8-byte length put the data at 50; three put it at 62 (hex 3E), even where c.records
    // lists only one.
    for (const char* want : {dc, c.records, "Custom section  2 bytes ", c.custom}) {
      EXPECT_NE(r.out.find(want), std::string::npos) << want << "\nin:\n" << r.out;
    }
  }
}

TEST(CorvexState, DecodesASavedBlobWithAndWithoutTheBundle) {
  ScratchDir dir;
  const std::string in = dir.path() + "/in.wav";
  // 100 stereo frames of silence are enough, since only the state saved by the render is looked
  // at.
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, std::vector<float>(200, 0.0f)});
  const std::string state = dir.path() + "/saved.state";
  ToolOutcome r = RunCorvex({"render", kTestplug, in, dir.path() + "/out.wav", "--set", "Level=0.5", "--save-state",
                             state, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;

  r = RunCorvex({"state", "--decode", state, kTestplug, "--class", "Testplug Level"});
  ASSERT_EQ(r.status, 0) << r.err;
  // --set took 0.5 in the parameter's shown units, while the blob holds the normalized 0.25. The
  // 53 bytes are 14 of header, 24 of records, 4 of marker, 8 of length and 3 of custom data.
  EXPECT_EQ(r.out,
            "Class  \"Testplug Level\"\n"
            "State  53 bytes, version 2\n"
            "\n"
            "Parameters (2)\n"
            "  byte 14    id 0     \"Level\"  0.25  \"0.50 x\"\n"
            "  byte 26    id 1     \"Offset\"  0.5  \"0.00\"\n"
            "\n"
            "Custom section  3 bytes at byte 50\n"
            "  00000032  4C 56 01                                         |LV.|\n");
  r = RunCorvex({"state", "--decode", state});
  ASSERT_EQ(r.status, 0) << r.err;
  // With no bundle given there are no titles or value texts, so the line must end right after the
  // number.
  EXPECT_NE(r.out.find("  byte 14    id 0     0.25\n"), std::string::npos) << r.out;
}

// A blob decoded against a class it does not belong to: another framework's
// bytes are shown in hex, another class's records without its titles.
TEST(CorvexState, DecodesABlobOfAnotherKind) {
  ScratchDir dir;
  const std::string foreign = dir.WriteFile("foreign.state", "VST3\x01");
  ToolOutcome r = RunCorvex({"state", "--decode", foreign, kTestplug, "--class", "Testplug Level"});
  // With a class given, bytes lacking the magic are a successful hex dump; the "CORVEZ" row below,
  // decoded without a bundle, expects status 1.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Class  \"Testplug Level\"\n"
            "State  not a Corvex state, 5 bytes\n"
            "  00000000  56 53 54 33 01                                   |VST3.|\n");
  EXPECT_EQ(r.err, "");

  // A Retained edition's blob (DC filter, damping, program) read as an
  // Oct 2011 one (no damping): the IDs do not match, so no titles.
  const std::string in = dir.path() + "/in.wav";
  WriteAudio(in, Audio{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, std::vector<float>(200, 0.0f)});
  const std::string state = dir.path() + "/retained.state";
  r = RunCorvex({"render", kCoilwarm, in, dir.path() + "/out.wav", "--class", "2", "--save-state", state, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCorvex({"state", "--decode", state, kCoilwarm, "--class", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("The blob's parameter IDs are not those of \"Coilwarm (Oct 2011 x86)\": values without "
                       "titles\n"),
            std::string::npos)
      << r.out;
  // ID 1 exists in both classes but is damping in the blob and the program in class 0, so matching
  // record by record would put a wrong title on this value.
  EXPECT_NE(r.out.find("  byte 26    id 1     0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Program"), std::string::npos) << r.out;
  r = RunCorvex({"state", "--decode", state, kCoilwarm, "--class", "2"});
  EXPECT_NE(r.out.find("\"Damping Freq,\""), std::string::npos) << "its own class has the titles:\n" << r.out;
}

// A version 2 blob of the level processor, as it saves one.
std::string levelBlob() {
  std::string b = "CORVEX";
  auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto f64 = [&](double d) {
    uint64_t v;
    // Copies the bit pattern, as a cast would convert 0.5 to the integer 0.
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b += static_cast<char>(v >> (8 * i));
  };
  // The version at byte 6, then the parameter count at byte 10.
  u32(2);
  u32(2);
  u32(0), f64(0.5);
  u32(1), f64(0.5);
  // The custom marker at byte 38, after two 12-byte records.
  u32(1);
  // The 64-bit custom length at byte 42, written as its low and high halves.
  u32(3), u32(0);
  b += "LV\x01";
  return b;
}

TEST(CorvexState, NamesTheByteOfABrokenBlob) {
  const std::string good = levelBlob();
  // Overwrites bytes in place, so the size and all later offsets stay as in `good`. The patch must
  // fit inside the blob.
  auto with = [&](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
  struct Case {
    // Not a char pointer: the blobs contain zero bytes, which would end a C string early. The
    // patches with zeros pass their length for the same reason.
    std::string blob;
    std::string message;
  };
  // Cuts land inside a field, and the message names the field's start, not the cut: 30 bytes leave
  // 4 of the record at byte 26. In the last row the length bytes 01 00 00 04 read as 0x04000001,
  // one over the limit; only 3 bytes follow, so the limit has to be tested before the remaining
  // size.
  const Case cases[] = {
      {good.substr(0, 3), "byte 0: the magic \"CORVEX\" needs 6 bytes, the blob ends at byte 3"},
      {with(0, "CORVEZ"), "byte 0: bad magic (expected \"CORVEX\")"},
      {with(6, std::string("\x03\0\0\0", 4)), "byte 6: unsupported version 3 (supported: 1..2)"},
      {good.substr(0, 12), "byte 10: the parameter count needs 4 bytes, the blob ends at byte 12"},
      {with(10, "\xFF\xFF\xFF\xFF"), "byte 10: negative parameter count -1"},
      {good.substr(0, 30), "byte 26: parameter record 2 of 2 needs 12 bytes, the blob ends at byte 30"},
      {good.substr(0, 40), "byte 38: the custom marker needs 4 bytes, the blob ends at byte 40"},
      {good.substr(0, 45), "byte 42: the custom length needs 8 bytes, the blob ends at byte 45"},
      {with(42, "\x04"), "byte 42: custom length 4, but the blob ends 3 bytes later, at byte 53"},
      {with(42, std::string("\x01\0\0\x04", 4)), "byte 42: custom length 67108865 exceeds the limit 67108864"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string path = dir.WriteFile("broken.state", c.blob);
    const ToolOutcome r = RunCorvex({"state", "--decode", path});
    EXPECT_EQ(r.status, 1);
    // Nothing may be printed before the error, even when the records ahead of the fault are whole.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "corvex state: \"" + path + "\": malformed state blob: " + c.message + "\n");
  }
  // Version 1 has no custom length: the custom data runs to the end.
  ScratchDir dir;
  std::string v1 = with(6, std::string("\x01\0\0\0", 4));
  // Keeps everything through the marker at bytes 38 to 41 and drops the 8 length bytes, so the
  // custom data starts at byte 42 instead of 50.
  v1 = v1.substr(0, 42) + "LV\x01";
  const ToolOutcome r = RunCorvex({"state", "--decode", dir.WriteFile("v1.state", v1)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("version 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Custom section  3 bytes at byte 42\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace corvex::testing
