// The state blobs hosts store in their projects, byte for byte, through the
// built bundle: a fresh instance of each edition, the custom byte after a
// damping edit, and a hand-written version-1 blob that must keep loading.
#include <string>
#include <vector>

#include "hostlib/memory_stream.h"
#include "tests/interface/instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::MemoryStream;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Bytes state(const Faces& f) {
  MemoryStream out;
  EXPECT_EQ(f.c()->vtbl->getState(f.component, out.face()), kResultOk);
  return out.bytes();
}

// "CORVEX", version 2, the records, then the custom section.
const char* const kMagicV2 = "43 4f 52 56 45 58 02 00 00 00 ";

TEST(GoldenState, AFreshInstanceOfEachEdition) {
  // Records: ID, normalized value; then marker 1, length 2, the custom
  // bytes (state version 1, damping not edited).
  const std::string dc = "00 00 00 00 66 1b 51 ea 27 4b e1 3f ";  // DC filter 12 Hz
  const std::string custom = "01 00 00 00 02 00 00 00 00 00 00 00 01 00";
  const std::string octoberProgram = "01 00 00 00 00 00 00 00 00 00 00 00 ";
  const std::string laterDamping10 = "01 00 00 00 00 00 00 00 00 00 00 00 ";
  const std::string laterProgram = "02 00 00 00 00 00 00 00 00 00 00 00 ";
  const struct {
    const char* className;
    std::string blob;
  } cases[] = {
      {"Coilwarm (Oct 2011 x86)", "02 00 00 00 " + dc + octoberProgram + custom},
      {"Coilwarm (Oct 2011 x64)", "02 00 00 00 " + dc + octoberProgram + custom},
      {"Coilwarm (Retained x86)", "03 00 00 00 " + dc + laterDamping10 + laterProgram + custom},
      {"Coilwarm (Retained x64)", "03 00 00 00 " + dc + laterDamping10 + laterProgram + custom},
      {"Coilwarm (Isolating Transformer)",
       "03 00 00 00 " + dc + "01 00 00 00 90 53 3f 4c 20 c2 dd 3f " + laterProgram + custom},  // damping 12 kHz
  };
  BundleFixture bundle(COILWARM_BUNDLE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    Faces f = bundle.create(bundle.classNamed(c.className));
    EXPECT_EQ(hex(state(f)), kMagicV2 + c.blob);
    BundleFixture::release(f);
  }
}

// The custom byte records a damping edit of the Retained editions.
TEST(GoldenState, ADampingEditSetsTheCustomByte) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Retained x64)"));
  ASSERT_EQ(f.controller->vtbl->setParamNormalized(f.controller, 1, 0.5), kResultOk);
  const Bytes blob = state(f);
  ASSERT_EQ(blob.size(), 64u);
  EXPECT_EQ(hex(Bytes(blob.end() - 2, blob.end())), "01 01");
  BundleFixture::release(f);
}

// Written by hand the way an old build saved it: version 1, whose custom
// section has no length field and runs to the end.
TEST(GoldenState, AVersionOneBlobKeepsLoading) {
  const Bytes v1 = {'C', 'O', 'R', 'V', 'E', 'X', 1, 0, 0, 0, 2, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f,  // DC filter at 0.5
                    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xd0, 0x3f,  // damping at 0.25
                    1, 0, 0, 0, 1, 1};                          // custom: version 1, damping edited
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed("Coilwarm (Retained x64)"));
  MemoryStream in(v1);
  ASSERT_EQ(f.c()->vtbl->setState(f.component, in.face()), kResultOk);
  EXPECT_EQ(f.controller->vtbl->getParamNormalized(f.controller, 0), 0.5);
  EXPECT_EQ(f.controller->vtbl->getParamNormalized(f.controller, 1), 0.25);
  EXPECT_EQ(hex(state(f)), std::string(kMagicV2) +
                               "03 00 00 00 00 00 00 00 00 00 00 00 00 00 e0 3f 01 00 00 00 00 00 00 00 00 00 d0 3f "
                               "02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 01 01");
  BundleFixture::release(f);
}

}  // namespace
