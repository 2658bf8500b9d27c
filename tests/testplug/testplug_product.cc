// The test bundle's product. Which product it registers is chosen by the
// environment variable CORVEX_TESTPLUG (test bundles only; shipped modules
// read no environment):
//   (unset)        classes for factory, instance and fault tests (the
//                  scripted ones are described in testplug_processors.h),
//                  vendor-only factory info
//   defaults       one class and an entirely empty factory information
//   empty          a product without classes
//   render         the audible level processor (testplug_level.h), the
//                  scripted one, and a latency that follows a parameter and
//                  an instrument (testplug_habits.h), for the corvex tool's
//                  rendering tests
//   fail-register  a product whose registration fails
//   editor         classes whose processors provide editors (testplug_editor.h)
//   broken         one class per fault the validator finds (testplug_broken.h)
//   analysis       processors with a known answer for the analyzer (testplug_known.h)
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "vst3/bridge/fault.h"
#include "vst3/bridge/startup.h"
#include "product/product.h"
#include "testplug_broken.h"
#include "testplug_editor.h"
#include "testplug_habits.h"
#include "testplug_known.h"
#include "testplug_level.h"
#include "testplug_processors.h"

namespace testplug {
namespace {

using corvex::plugin::Info;
using corvex::plugin::Plugin;
using corvex::plugin::Processor;

// Selects what TestClass::CreateProcessor builds. A new value needs its own case there, or the
// class ends up with the plain processor.
enum class Create { Plain, Fault, Scripted, MidiMapping, Idle, Level, Programs, Cubic, Lowpass, Tube, Gate, Silent,
                    BlockConvolver, LatencyFollows, Instrument, Lookahead };

// Describes one class of the bundle: fixed ID and name, with the mode deciding which processor it
// makes. The class object holds no processor, so instances share nothing through it.
class TestClass final : public Plugin {
 public:
  TestClass(std::string id, std::string name, Create mode)
      : id_(std::move(id)), name_(std::move(name)), mode_(mode) {}
  // Builds a new processor on each call. The scripted and level processors read their environment
  // variables at this point, so a test can change those between two instances of one class.
  std::unique_ptr<Processor> CreateProcessor() override {
    switch (mode_) {
      case Create::Fault: corvex::bridge::raiseFault("testplug: processor creation fault");
      case Create::Scripted: return newScriptedProcessor();
      case Create::MidiMapping: return newMidiMappingProcessor();
      case Create::Idle: return newIdleProcessor();
      case Create::Level: return newLevelProcessor();
      case Create::Programs: return newProgramProcessor();
      case Create::Cubic: return newCubicProcessor();
      case Create::Lowpass: return newLowpassProcessor();
      case Create::Tube: return newTubeProcessor();
      case Create::Gate: return newGateProcessor();
      case Create::Silent: return newSilentProcessor();
      case Create::BlockConvolver: return newBlockConvolverProcessor();
      case Create::LatencyFollows: return newLatencyFollowsProcessor();
      case Create::Instrument: return newInstrumentProcessor();
      case Create::Lookahead: return newLookaheadProcessor();
      // Plain leaves the switch and takes the return below, which also serves any value without a
      // case.
      case Create::Plain: break;
    }
    return newPlainProcessor();
  }
  Info GetInfo() override {
    // The last field tells instruments from effects; Create::Instrument is the one mode that
    // reports "Instrument".
    return Info{id_, name_, "0.0.1", "Corvex Tests", mode_ == Create::Instrument ? "Instrument" : "Fx"};
  }

 private:
  std::string id_, name_;
  Create mode_;
};

// Puts the common prefix before the short ID, so "plain" becomes "org.corvex.testplug.plain".
// Short IDs must differ within a scenario, as the prefixed ID is what identifies the class.
std::shared_ptr<Plugin> testClass(const char* id, std::string name, Create mode = Create::Plain) {
  return std::make_shared<TestClass>(std::string("org.corvex.testplug.") + id, std::move(name), mode);
}

// Like TestClass, but the kind goes straight to newBrokenProcessor. The ID gets a further
// "broken-", so "locks" becomes "org.corvex.testplug.broken-locks".
class BrokenClass final : public Plugin {
 public:
  BrokenClass(const char* id, const char* name, BrokenKind kind)
      : id_(std::string("org.corvex.testplug.broken-") + id), name_(name), kind_(kind) {}
  std::unique_ptr<Processor> CreateProcessor() override { return newBrokenProcessor(kind_); }
  Info GetInfo() override { return Info{id_, name_, "0.0.1", "Corvex Tests", "Fx"}; }

 private:
  std::string id_, name_;
  BrokenKind kind_;
};

// Hands its kind to newEditorProcessor. The callers' short IDs already begin with "editor-", so
// only the common prefix is added here.
class EditorClass final : public Plugin {
 public:
  EditorClass(std::string id, std::string name, EditorKind kind)
      : id_("org.corvex.testplug." + std::move(id)), name_(std::move(name)), kind_(kind) {}
  std::unique_ptr<Processor> CreateProcessor() override { return newEditorProcessor(kind_); }
  Info GetInfo() override { return Info{id_, name_, "0.0.1", "Corvex Tests", "Fx"}; }

 private:
  std::string id_, name_;
  EditorKind kind_;
};

// Builds the product for one scenario without registering it. An unknown scenario matches no
// branch and gives a product with a display name and no classes, the same as "empty" apart from
// the factory information.
corvex::product::Product chooseProduct(const char* scenario) {
  corvex::product::Product p;
  p.DisplayName = "Testplug";
  // The null test has to come first: it guards the dereference beside it and every strcmp below. A
  // variable set to nothing counts as unset.
  if (scenario == nullptr || *scenario == 0) {
    p.FactoryInfo = {"Corvex Tests", "", ""};
    // Three names probe the 64-byte name field of VST3 class information, which holds 63 bytes and
    // a terminator. The 63-byte name just fits, and the 64-byte one is one too long. The third has
    // 62 + 2 = 64 bytes, so a cut after 63 would fall inside its last, two-byte character.
    p.Plugins = {
        testClass("plain", "Testplug Plain"),
        testClass("fault-create", "Testplug Fault On Create", Create::Fault),
        testClass("name63", std::string(63, 'n')),
        testClass("name64", std::string(64, 'm')),
        testClass("name-utf8-cut", std::string(62, 'u') + "\xC3\xA9"),
        testClass("scripted", "Testplug Scripted", Create::Scripted),
        testClass("midi-mapper", "Testplug MIDI Mapper", Create::MidiMapping),
        testClass("idle", "Testplug Idle", Create::Idle),
        testClass("programs", "Testplug Programs", Create::Programs),
    };
  } else if (std::strcmp(scenario, "defaults") == 0) {
    // FactoryInfo is not assigned here, so it keeps the values a new Product has.
    p.Plugins = {testClass("plain", "Testplug Plain")};
  } else if (std::strcmp(scenario, "empty") == 0) {
    // The vendor is set although no class follows, which leaves the class list as the only empty
    // part.
    p.FactoryInfo = {"Ignored", "", ""};
  } else if (std::strcmp(scenario, "render") == 0) {
    p.FactoryInfo = {"Corvex Tests", "", ""};
    // "scripted" has the same ID and mode as in the default product, so a test can address it
    // alike in both scenarios.
    p.Plugins = {testClass("level", "Testplug Level", Create::Level),
                 testClass("scripted", "Testplug Scripted", Create::Scripted),
                 testClass("latency-follows", "Testplug Latency Follows", Create::LatencyFollows),
                 testClass("instrument", "Testplug Instrument", Create::Instrument)};
  } else if (std::strcmp(scenario, "editor") == 0) {
    p.FactoryInfo = {"Corvex Tests", "", ""};
    // The classes differ only in the EditorKind they pass on, so a difference in behaviour between
    // them comes from the editor processor.
    p.Plugins = {
        std::make_shared<EditorClass>("editor-full", "Testplug Editor", EditorKind::kFull),
        std::make_shared<EditorClass>("editor-fixed", "Testplug Fixed Editor", EditorKind::kFixed),
        std::make_shared<EditorClass>("editor-zero", "Testplug Zero Editor", EditorKind::kZero),
        std::make_shared<EditorClass>("editor-none", "Testplug No Editor", EditorKind::kNone),
    };
  } else if (std::strcmp(scenario, "broken") == 0) {
    p.FactoryInfo = {"Corvex Tests", "", ""};
    // Each kind has its own class and ID, so a test can load one by itself and tie a finding to
    // it. The names state the expected finding in words.
    p.Plugins = {
        std::make_shared<BrokenClass>("allocates", "Broken Allocates", BrokenKind::kAllocates),
        std::make_shared<BrokenClass>("locks", "Broken Locks", BrokenKind::kLocks),
        std::make_shared<BrokenClass>("nan-88k", "Broken NaN At 88.2 kHz", BrokenKind::kNanAt88k),
        std::make_shared<BrokenClass>("state", "Broken State Ignores Gain", BrokenKind::kStateIgnoresGain),
        std::make_shared<BrokenClass>("text", "Broken Text Does Not Read Back", BrokenKind::kTextDoesNotReadBack),
        std::make_shared<BrokenClass>("block", "Broken Block Size Dependent", BrokenKind::kBlockSizeDependent),
        std::make_shared<BrokenClass>("crash-96k", "Broken Crashes At 96 kHz", BrokenKind::kCrashesAt96k),
        std::make_shared<BrokenClass>("state-change", "Broken State Needs A Change", BrokenKind::kStateNeedsAChange),
        std::make_shared<BrokenClass>("tail", "Broken Longer Than Its Tail", BrokenKind::kLongerThanItsTail),
        std::make_shared<BrokenClass>("default", "Broken Starts Off Its Default", BrokenKind::kStartsOffDefault),
        std::make_shared<BrokenClass>("maximum", "Broken Wet At The Maximum Only", BrokenKind::kWetAtMaximumOnly),
    };
  } else if (std::strcmp(scenario, "analysis") == 0) {
    p.FactoryInfo = {"Corvex Tests", "", ""};
    // These processors have a known response, so the analyzer's results can be compared with
    // computed values. The IDs are part of what tests address, so renaming one means changing its
    // users too.
    p.Plugins = {testClass("cubic", "Testplug Cubic", Create::Cubic),
                 testClass("lowpass", "Testplug Lowpass", Create::Lowpass),
                 testClass("tube", "Testplug Tube", Create::Tube), testClass("gate", "Testplug Gate", Create::Gate),
                 testClass("silent", "Testplug Silent", Create::Silent),
                 testClass("block-convolver", "Testplug Block Convolver", Create::BlockConvolver),
                 testClass("lookahead", "Testplug Lookahead", Create::Lookahead)};
  } else if (std::strcmp(scenario, "fail-register") == 0) {
    // Both entries get the ID "org.corvex.testplug.twice" under different names, so the clash lies
    // in the ID alone.
    p.Plugins = {testClass("twice", "One"), testClass("twice", "Two")};
  }
  return p;
}

}  // namespace
}  // namespace testplug

// The scenario is read once, when this runs, so CORVEX_TESTPLUG has to be set before the bundle
// starts. With the variable unset, getenv gives null, which chooseProduct takes as the default
// set.
void corvexProductStartup() { testplug::chooseProduct(std::getenv("CORVEX_TESTPLUG")).MustRegister(); }
