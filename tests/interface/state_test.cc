// State through the host's IBStream: getState/setState on the component and
// the controller, custom state, refused blobs and failing streams.
#include <string>

#include "hostlib/component_handler.h"
#include "hostlib/memory_stream.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ComponentHandler;
using corvex::hostlib::MemoryStream;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using Bytes = std::vector<uint8_t>;

constexpr ParamID kDC = 0;
// Valid only for editions with a damping parameter. In the Oct 2011 editions ID 1 is the program
// parameter, so the tests that open those use kDC alone.
constexpr ParamID kDamping = 1;

double value(const Faces& f, ParamID id) { return f.controller->vtbl->getParamNormalized(f.controller, id); }
// A failed ASSERT_EQ returns from this helper only, so the calling test records the failure and
// carries on.
void set(const Faces& f, ParamID id, double v) {
  ASSERT_EQ(f.controller->vtbl->setParamNormalized(f.controller, id, v), kResultOk);
}
// Narrows each UTF-16 unit to one char, which is enough for the ASCII texts compared here. A
// refused call gives a marker text that cannot be mistaken for a displayed value.
std::string text(const Faces& f, ParamID id, double v) {
  char16_t s[128] = {};
  if (f.controller->vtbl->getParamStringByValue(f.controller, id, v, s) != kResultOk) return "<refused>";
  return std::string(s, s + std::char_traits<char16_t>::length(s));
}
Bytes getState(const Faces& f) {
  MemoryStream s;
  EXPECT_EQ(f.c()->vtbl->getState(f.component, s.face()), kResultOk);
  EXPECT_EQ(s.writeCalls, 1) << "the state is written in one call";
  return s.bytes();
}
// Returns the result unchecked, because several tests expect a refusal. Each call wraps the blob
// in a new stream, so no read position carries over from an earlier load.
tresult setState(const Faces& f, const Bytes& blob) {
  MemoryStream s(blob);
  return f.c()->vtbl->setState(f.component, s.face());
}

// The framework builds a new fixture for each test, so each has its own bundle. The tests release
// their faces before the fixture, and the bundle with it, is destroyed.
class StateTest : public ::testing::Test {
 protected:
  BundleFixture bundle{COILWARM_BUNDLE};
  Faces open(const char* name) { return bundle.create(bundle.classNamed(name)); }
};

TEST_F(StateTest, SaveChangeRestore) {
  Faces f = open("Coilwarm (Retained x64)");
  set(f, kDC, 0.3);
  set(f, kDamping, 0.7);
  Bytes blob = getState(f);
  // An assertion, since the next line takes six bytes from the blob and would run past the end of
  // a shorter one.
  ASSERT_GE(blob.size(), 6u);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "CORVEX");
  set(f, kDC, 0.9);
  set(f, kDamping, 0.1);
  EXPECT_EQ(setState(f, blob), kResultOk);
  // Exact equality is meant: the value is stored as a full double, so a round trip through the
  // blob must not lose a bit.
  EXPECT_EQ(value(f, kDC), 0.3);
  EXPECT_EQ(value(f, kDamping), 0.7);
  EXPECT_EQ(getState(f), blob) << "a restored instance saves the same blob";
  BundleFixture::release(f);
}

TEST_F(StateTest, TheDampingEditedFlagTravelsInTheCustomSection) {
  Faces edited = open("Coilwarm (Retained x64)");
  Faces fresh = open("Coilwarm (Retained x64)");
  EXPECT_EQ(text(fresh, kDamping, 0.0), "0") << "an untouched damping control shows 0 at its minimum";
  set(edited, kDamping, 0.0);
  const std::string editedText = text(edited, kDamping, 0.0);
  // Guards the comparison below. If the edit did not alter the text, a matching text on the other
  // instance would prove nothing.
  ASSERT_NE(editedText, "0");
  EXPECT_EQ(setState(fresh, getState(edited)), kResultOk);
  EXPECT_EQ(text(fresh, kDamping, 0.0), editedText);
  // Damping is 0.0 on both instances before and after the load, so the text can only have changed
  // through the flag in the custom section.
  EXPECT_EQ(value(fresh, kDamping), 0.0);
  BundleFixture::release(edited);
  BundleFixture::release(fresh);
}

TEST_F(StateTest, ABadBlobLeavesEveryValueAsItWas) {
  Faces source = open("Coilwarm (Retained x64)");
  set(source, kDC, 0.2);
  set(source, kDamping, 0.0);
  const Bytes good = getState(source);
  // header, three records (DC, damping, program change), marker, length, two custom bytes
  ASSERT_EQ(good.size(), 64u);

  // Sizes behind the offsets used here: 6 bytes of magic, 4 of version and 4 of record count make
  // 14. Three records of 12 bytes (a 4-byte ID and an 8-byte double) reach 50, the marker and
  // length add 12, and the two custom bytes end at 64.
  Bytes badMagic = good;
  badMagic[0] = 'X';
  Bytes badVersion = good;
  // Byte 6 is the low byte of the version, right after the magic; a good blob has 2 there.
  badVersion[6] = 3;
  Bytes badCustom(good.begin(), good.end() - 1);  // the processor's flag byte: 2 is no valid flag
  badCustom.push_back(2);
  Bytes unknownID = good;  // the first record's ID becomes unregistered; the blob still loads
  // Offset 14 is where the first record, that of DC, starts with its ID.
  unknownID[14] = 0x77;
  const struct {
    const char* name;
    Bytes blob;
  } bad[] = {{"empty", {}},
             {"bad magic", badMagic},
             {"version 3", badVersion},
             {"truncated", Bytes(good.begin(), good.end() - 1)},
             {"no custom section", Bytes(good.begin(), good.begin() + 50)},
             {"invalid custom state", badCustom}};
  // Each case gets a new instance, so a value altered by one bad blob cannot affect the next.
  for (const auto& c : bad) {
    Faces f = open("Coilwarm (Retained x64)");
    set(f, kDC, 0.8);
    set(f, kDamping, 0.6);
    EXPECT_EQ(setState(f, c.blob), kResultFalse) << c.name;
    // The truncated and invalid custom cases carry intact records for 0.2 and 0.0 ahead of the
    // damage. Finding 0.8 and 0.6 afterwards shows that nothing is applied until the whole blob
    // has been accepted.
    EXPECT_EQ(value(f, kDC), 0.8) << c.name;
    EXPECT_EQ(value(f, kDamping), 0.6) << c.name;
    BundleFixture::release(f);
  }
  Faces f = open("Coilwarm (Retained x64)");
  set(f, kDC, 0.8);
  EXPECT_EQ(setState(f, unknownID), kResultOk);
  EXPECT_EQ(value(f, kDC), 0.8) << "the record with the unknown ID is dropped";
  EXPECT_EQ(value(f, kDamping), 0.0);
  BundleFixture::release(f);
  BundleFixture::release(source);
}

TEST_F(StateTest, TheControllerAppliesTheComponentBlob) {
  Faces a = open("Coilwarm (Oct 2011 x64)");
  Faces b = open("Coilwarm (Oct 2011 x64)");
  set(a, kDC, 0.45);
  MemoryStream s(getState(a));
  EXPECT_EQ(b.controller->vtbl->setComponentState(b.controller, s.face()), kResultOk);
  // The blob came from the component of one instance and went in through the controller of the
  // other, so both faces must agree on the format.
  EXPECT_EQ(value(b, kDC), 0.45);

  // Without an editor state, the controller's own state is the same blob.
  set(a, kDC, 0.15);
  MemoryStream own;
  EXPECT_EQ(a.controller->vtbl->getState(a.controller, own.face()), kResultOk);
  EXPECT_EQ(own.bytes(), getState(a));
  // Writing left the position at the end of the stream, and a load reads from the current
  // position, so without this it would find no data.
  own.rewind();
  EXPECT_EQ(b.controller->vtbl->setState(b.controller, own.face()), kResultOk);
  EXPECT_EQ(value(b, kDC), 0.15);
  BundleFixture::release(a);
  BundleFixture::release(b);
}

TEST_F(StateTest, FailingAndMissingStreams) {
  Faces f = open("Coilwarm (Oct 2011 x64)");
  IComponent* c = f.c();
  EXPECT_EQ(c->vtbl->getState(f.component, nullptr), kResultFalse);
  EXPECT_EQ(c->vtbl->setState(f.component, nullptr), kResultFalse);
  EXPECT_EQ(f.controller->vtbl->getState(f.controller, nullptr), kResultFalse);
  EXPECT_EQ(f.controller->vtbl->setComponentState(f.controller, nullptr), kResultFalse);

  MemoryStream refusing;
  refusing.writeResult = kResultFalse;
  EXPECT_EQ(c->vtbl->getState(f.component, refusing.face()), kResultFalse);
  MemoryStream partial;
  // The blob is longer than 10 bytes, so a single write cannot take all of it.
  partial.maxWriteChunk = 10;
  EXPECT_EQ(c->vtbl->getState(f.component, partial.face()), kResultFalse) << "a short write fails";

  set(f, kDC, 0.5);
  // The blob holds 0.5 and the instance is then moved to 0.25. A load that succeeds shows 0.5 and
  // one that is refused leaves 0.25, so each outcome below can be told apart.
  const Bytes blob = getState(f);
  set(f, kDC, 0.25);
  MemoryStream unreadable(blob);
  unreadable.readResult = kResultFalse;
  EXPECT_EQ(c->vtbl->setState(f.component, unreadable.face()), kResultFalse);
  MemoryStream overclaiming(blob);
  overclaiming.overreport = 1;
  EXPECT_EQ(c->vtbl->setState(f.component, overclaiming.face()), kResultFalse);
  // The blob behind both streams is good, so only the answers of the streams can have caused the
  // refusals, and neither may leave a partial change.
  EXPECT_EQ(value(f, kDC), 0.25);

  // A host that cannot tell is read sequentially; a stream positioned in the
  // middle of a larger file is read from there to its end.
  MemoryStream sequential(blob);
  sequential.tellResult = kNotImplemented;
  EXPECT_EQ(c->vtbl->setState(f.component, sequential.face()), kResultOk);
  EXPECT_EQ(value(f, kDC), 0.5);
  set(f, kDC, 0.25);
  Bytes file = {1, 2, 3, 4, 5, 6, 7};
  file.insert(file.end(), blob.begin(), blob.end());
  MemoryStream middle(file);
  // Skips the seven filler bytes, so the stream stands on the first byte of the magic. A load that
  // went back to the start of the file would meet the filler and fail.
  middle.setPosition(7);
  EXPECT_EQ(c->vtbl->setState(f.component, middle.face()), kResultOk);
  EXPECT_EQ(value(f, kDC), 0.5);
  EXPECT_EQ(middle.position(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(refusing.references() + partial.references() + middle.references(), 0) << "streams are borrowed";
  BundleFixture::release(f);
}

TEST_F(StateTest, AProcessorWithoutParametersSavesAndRestores) {
  // This test needs a different bundle from the fixture's, so it loads its own, which lives until
  // the test ends.
  BundleFixture testplug{TESTPLUG_BUNDLE};
  Faces f = testplug.create(testplug.classNamed("Testplug Plain"));
  const Bytes blob = getState(f);
  // header, version 2, no parameter, no custom section
  const Bytes empty = {'C', 'O', 'R', 'V', 'E', 'X', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Compares all 18 bytes: the 14-byte header with version 2 and count 0, then four zero bytes
  // where a custom section would be marked.
  EXPECT_EQ(blob, empty);
  EXPECT_EQ(setState(f, blob), kResultOk);
  MemoryStream s(blob);
  EXPECT_EQ(f.controller->vtbl->setComponentState(f.controller, s.face()), kResultOk);
  Bytes withRecord = blob;  // a parameter it does not have is dropped
  // Byte 10 is the low byte of the record count. The 12 zero bytes inserted at offset 14 form that
  // one record, with ID 0 and value 0.0, ahead of the four closing bytes.
  withRecord[10] = 1;
  withRecord.insert(withRecord.begin() + 14, 12, 0);
  EXPECT_EQ(setState(f, withRecord), kResultOk);
  // Having no parameters does not relax the format check: 17 of the 18 bytes are not enough.
  EXPECT_EQ(setState(f, Bytes(blob.begin(), blob.end() - 1)), kResultFalse) << "a bad blob is still refused";
  BundleFixture::release(f);
}

TEST_F(StateTest, AnUnchangedLatencyIsNotAnnounced) {
  Faces f = open("Coilwarm (Retained x64)");
  ComponentHandler handler;
  ASSERT_EQ(f.controller->vtbl->setComponentHandler(f.controller, handler.face()), kResultOk);
  // Loads the state the instance already has, so nothing that determines the latency changes and
  // the handler must receive no restartComponent call.
  EXPECT_EQ(setState(f, getState(f)), kResultOk);
  EXPECT_TRUE(handler.restarts().empty());
  // Released while the handler is still in scope, since the controller was given its face and may
  // call it until then.
  BundleFixture::release(f);
}

}  // namespace
