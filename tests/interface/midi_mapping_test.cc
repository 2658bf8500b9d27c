// MIDI controller mapping through the IMidiMapping face: only a checked
// answer reaches the host, and the processor is asked only about a bus,
// channel and controller that can exist.
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;
using corvex::testing::TraceFile;

TEST(MidiMapping, EveryAnswerIsCheckedBeforeTheHostSeesIt) {
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  const struct {
    const char* layout;  // the mapper's CORVEX_TESTPLUG_LAYOUT
    int32_t bus;
    int16_t channel, controller;
    bool nullOut;
    bool deactivated;  // the event input bus switched off first
    tresult want;
    uint32_t id;   // the word after the call
    size_t asked;  // questions the processor heard
  } cases[] = {
      {"", 0, 0, 7, false, false, kResultOk, 3, 1},
      {"", 0, 15, 129, false, false, kResultOk, 0, 1},         // pitch bend is passed on
      {"", 0, 0, 7, true, false, kInvalidArgument, kUntouched, 0},
      {"", 1, 0, 7, false, false, kResultFalse, kUntouched, 0},  // the event output bus does not count
      {"", -1, 0, 7, false, false, kResultFalse, kUntouched, 0},
      {"", 0, 16, 7, false, false, kResultFalse, kUntouched, 0},
      {"", 0, -1, 7, false, false, kResultFalse, kUntouched, 0},
      {"", 0, 0, 130, false, false, kResultFalse, kUntouched, 0},
      {"", 0, 0, -1, false, false, kResultFalse, kUntouched, 0},
      {"", 0, 0, 1, false, false, kResultFalse, kUntouched, 1},  // answers an unregistered ID
      {"", 0, 0, 2, false, false, kResultFalse, kUntouched, 1},  // answers 0xFFFFFFFF
      {"", 0, 0, 8, false, false, kResultFalse, kUntouched, 1},  // not found
      {"stereo", 0, 0, 7, false, false, kResultFalse, kUntouched, 0},
      {"none", 0, 0, 7, false, false, kResultFalse, kUntouched, 0},
      {"", 0, 0, 7, false, true, kResultOk, 3, 1},  // an inactive event input bus still counts
      {"no-registry", 0, 0, 7, false, false, kResultFalse, kUntouched, 1},  // nothing is registered
  };
  BundleFixture bundle(TESTPLUG_BUNDLE);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout '" << c.layout << "' bus " << c.bus << " channel " << c.channel
                                    << " controller " << c.controller
                                    << (c.deactivated ? " (bus off)" : ""));
    ScopedEnv layout("CORVEX_TESTPLUG_LAYOUT", c.layout);
    TraceFile trace;
    Faces f = bundle.create(bundle.classNamed("Testplug MIDI Mapper"));
    void* face = nullptr;
    ASSERT_EQ(queryInterface(f.component, kIMidiMappingIID, &face), kResultOk);
    auto* midi = static_cast<IMidiMapping*>(face);
    if (c.deactivated) {
      ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);  // the buses exist from here
      ASSERT_EQ(f.c()->vtbl->activateBus(f.component, kEvent, kInput, 0, 0), kResultOk);
    }
    uint32_t id = kUntouched;
    EXPECT_EQ(midi->vtbl->getMidiControllerAssignment(face, c.bus, c.channel, c.controller, c.nullOut ? nullptr : &id),
              c.want);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(trace.grep("call MIDIControllerAssignment").size(), c.asked);
    release(face);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

}  // namespace
