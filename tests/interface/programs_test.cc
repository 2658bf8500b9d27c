// Coilwarm's factory program list and parameters as a host sees them: the
// unit-info face, parameter info and display text through the edit
// controller, and the program-change parameter.
#include <cmath>
#include <cstring>
#include <string>

#include "base/crmath/crmath.h"
#include "base/utf16.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::takeUTF16;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;

// The order matters: the position of a name here is the index into kProgramParameter, the rows of
// parameter cases and the damping texts below. The first two editions have no damping parameter,
// so their ID 1 is the program parameter. Each name is also the key passed to classNamed.
const char* const kEditions[5] = {"Coilwarm (Oct 2011 x86)", "Coilwarm (Oct 2011 x64)", "Coilwarm (Retained x86)",
                                  "Coilwarm (Retained x64)", "Coilwarm (Isolating Transformer)"};

// The program-change parameter's ID per edition: after the damping
// parameter where there is one.
constexpr ParamID kProgramParameter[5] = {1, 1, 2, 2, 2};

// A successful queryInterface adds a reference, so the caller owns the result and must release it.
// A failed query is only recorded by EXPECT_EQ, so the caller must still check for null before
// using the table.
IUnitInfo* unitInfoOf(const Faces& f) {
  void* p = nullptr;
  EXPECT_EQ(queryInterface(f.component, kIUnitInfoIID, &p), kResultOk);
  return static_cast<IUnitInfo*>(p);
}

// Reads at most 128 units, the full size of a String128.
std::string text(const char16* s) { return takeUTF16(s, 128); }

TEST(CoilwarmPrograms, TheUnitInfoFaceShowsOneListWithOneProgram) {
  BundleFixture bundle(COILWARM_BUNDLE);
  for (const char* edition : kEditions) {
    SCOPED_TRACE(edition);
    Faces f = bundle.create(bundle.classNamed(edition));
    IUnitInfo* u = unitInfoOf(f);
    ASSERT_NE(u, nullptr);
    const IUnitInfoVtbl* v = u->vtbl;
    EXPECT_EQ(v->getUnitCount(u), 1);
    EXPECT_EQ(v->getProgramListCount(u), 1);

    ProgramListInfo list;
    // The 0xAB fill makes any byte the plug-in leaves unwritten visible. "Factory Programs" is 16
    // characters, so the loop below demands that units 16 to 127 are zero, not just the
    // terminator.
    std::memset(&list, 0xAB, sizeof list);
    ASSERT_EQ(v->getProgramListInfo(u, 0, &list), kResultOk);
    EXPECT_EQ(list.id, 0);
    EXPECT_EQ(text(list.name), "Factory Programs");
    EXPECT_EQ(list.programCount, 1);
    for (size_t i = std::strlen("Factory Programs"); i < 128; ++i) EXPECT_EQ(list.name[i], 0) << "zeroed record";
    // With one list, index 1 is the first past the end and -1 is below the range. Both are
    // refused, as is a null record for the valid index 0.
    EXPECT_EQ(v->getProgramListInfo(u, 1, &list), kInvalidArgument);
    EXPECT_EQ(v->getProgramListInfo(u, -1, &list), kInvalidArgument);
    EXPECT_EQ(v->getProgramListInfo(u, 0, nullptr), kInvalidArgument);

    String128 name;
    ASSERT_EQ(v->getProgramName(u, 0, 0, name), kResultOk);
    EXPECT_EQ(text(name), "Default");
    const struct {
      ProgramListID list;
      int32_t index;
    } refused[] = {{1, 0}, {0, 1}, {0, -1}, {-1, 0}};
    // Each pair has one bad half: {1, 0} and {-1, 0} name a list that does not exist, {0, 1} and
    // {0, -1} a program outside the single entry. These answer kResultFalse, unlike the bad list
    // index above, which answers kInvalidArgument.
    for (const auto& r : refused) {
      // The marker is set again for each pair, so a write by one refused call cannot hide behind
      // another.
      name[0] = u'x';
      EXPECT_EQ(v->getProgramName(u, r.list, r.index, name), kResultFalse) << r.list << "/" << r.index;
      EXPECT_EQ(name[0], u'x') << "nothing written";
    }
    EXPECT_EQ(v->getProgramName(u, 0, 0, nullptr), kInvalidArgument);

    UnitInfo unit;
    // The unit record gets the same fill, so the fields checked below must come from this call and
    // not from the earlier contents.
    std::memset(&unit, 0xAB, sizeof unit);
    ASSERT_EQ(v->getUnitInfo(u, 0, &unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(text(unit.name), "Factory Programs");
    EXPECT_EQ(unit.programListId, 0);
    EXPECT_EQ(v->getUnitInfo(u, 1, &unit), kInvalidArgument);
    EXPECT_EQ(v->getUnitInfo(u, 0, nullptr), kInvalidArgument);

    EXPECT_EQ(v->getSelectedUnit(u), kRootUnitId);
    EXPECT_EQ(v->selectUnit(u, 0), kResultOk);
    EXPECT_EQ(v->selectUnit(u, 1), kInvalidArgument);
    EXPECT_EQ(v->selectUnit(u, -1), kInvalidArgument);
    // Program 0 of list 0 exists, so these refusals mean that the optional attributes and pitch
    // names are not offered, not that the arguments were out of range.
    EXPECT_EQ(v->getProgramInfo(u, 0, 0, "name", name), kResultFalse);
    EXPECT_EQ(v->hasProgramPitchNames(u, 0, 0), kResultFalse);
    EXPECT_EQ(v->getProgramPitchName(u, 0, 0, 60, name), kResultFalse);
    UnitID byBus = 7;
    EXPECT_EQ(v->getUnitByBus(u, kAudio, kInput, 0, 0, &byBus), kResultFalse);
    EXPECT_EQ(v->setUnitProgramData(u, 0, 0, nullptr), kNotImplemented);

    // The face shares the instance's count: the last release may come through it.
    release(f.audio);
    release(f.controller);
    // Two references are left at this point, the component's own and the one taken by unitInfoOf.
    // Releasing the first must leave 1, and releasing u must then bring the shared count to 0.
    EXPECT_EQ(release(f.component), 1u);
    EXPECT_EQ(release(u), 0u);
  }
}

// One row of what getParameterInfo must report. The texts are plain char strings because the test
// converts the plug-in's UTF-16 before comparing.
struct ExpectedParameter {
  ParamID id;
  const char* title;
  const char* shortTitle;
  const char* units;
  double defaultNormalized;
  int32_t flags;
};

TEST(CoilwarmPrograms, ParameterInfoPerEdition) {
  // Inverts the logarithmic curve from 1 to 100 Hz for the default of 12 Hz. The linear position
  // is (12 - 1) / (100 - 1) = 11/99, and log1p(11.11) / log1p(100) gives about 0.540.
  const double dcDefault = corvex::crmath::log1p(100.0 * (11.0 / 99.0)) / corvex::crmath::log1p(100.0);
  // The same inversion with a curve constant of 2 over 10 to 16 kHz: 12 kHz lies at 2/6, and
  // log1p(0.667) / log1p(2) gives about 0.465.
  const double dampingAt12 = corvex::crmath::log1p(2.0 * (2.0 / 6.0)) / corvex::crmath::log1p(2.0);
  const ExpectedParameter dc{0, "DC Filter Freq.", "DC Frq.", "Hz", dcDefault, 1};
  // The unassigned and assigned rows differ only in their default. Where damping starts unassigned
  // the default is 0.0; only the last edition starts at 12 kHz.
  const ExpectedParameter unassigned{1, "Damping Freq,", "Damping", "kHz", 0.0, 1};
  const ExpectedParameter assigned{1, "Damping Freq,", "Damping", "kHz", dampingAt12, 1};
  const ExpectedParameter program1{1, "Program", "Program", "", 0.0, 0x8009};
  const ExpectedParameter program2{2, "Program", "Program", "", 0.0, 0x8009};
  // A row's position is the index passed to getParameterInfo, and the length of the list is the
  // expected parameter count: 2, 2, 3, 3 and 3. Adding a parameter to an edition means adding it
  // here at its index.
  const std::vector<ExpectedParameter> cases[5] = {
      {dc, program1}, {dc, program1}, {dc, unassigned, program2}, {dc, unassigned, program2},
      {dc, assigned, program2},
  };
  BundleFixture bundle(COILWARM_BUNDLE);
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(kEditions[e]);
    Faces f = bundle.create(bundle.classNamed(kEditions[e]));
    IEditController* c = f.controller;
    ASSERT_EQ(c->vtbl->getParameterCount(c), static_cast<int32_t>(cases[e].size()));
    for (size_t i = 0; i < cases[e].size(); ++i) {
      const ExpectedParameter& want = cases[e][i];
      SCOPED_TRACE(want.title);
      ParameterInfo info{};
      ASSERT_EQ(c->vtbl->getParameterInfo(c, static_cast<int32_t>(i), &info), kResultOk);
      EXPECT_EQ(info.id, want.id);
      EXPECT_EQ(text(info.title), want.title);
      EXPECT_EQ(text(info.shortTitle), want.shortTitle);
      EXPECT_EQ(text(info.units), want.units);
      EXPECT_EQ(info.stepCount, 0) << "continuous, and a one-program list has no steps";
      EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, want.defaultNormalized);
      EXPECT_EQ(info.unitId, kRootUnitId);
      EXPECT_EQ(info.flags, want.flags);
      EXPECT_DOUBLE_EQ(c->vtbl->getParamNormalized(c, want.id), want.defaultNormalized) << "starts at the default";
    }
    ParameterInfo info{};
    // The index equal to the count is the first invalid one. Parameter info answers kResultFalse
    // here, where the list and unit calls answer kInvalidArgument.
    EXPECT_EQ(c->vtbl->getParameterInfo(c, static_cast<int32_t>(cases[e].size()), &info), kResultFalse);
    // The result is the count left after the faces are let go, so 0 shows that none of the calls
    // above kept a reference.
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

// The buffer starts zeroed, so a refused call that writes nothing yields an empty string and the
// caller's comparison fails as well.
std::string display(IEditController* c, ParamID id, double normalized) {
  String128 s{};
  EXPECT_EQ(c->vtbl->getParamStringByValue(c, id, normalized, s), kResultOk);
  return text(s);
}

TEST(CoilwarmPrograms, DisplayText) {
  BundleFixture bundle(COILWARM_BUNDLE);
  // A null entry means that the edition has no damping parameter and skips those checks. "0" is
  // the text at the minimum while damping is unassigned, and "10" is the bottom of the real range,
  // shown from the start by the last edition.
  const char* dampingAtMinimum[5] = {nullptr, nullptr, "0", "0", "10"};
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(kEditions[e]);
    Faces f = bundle.create(bundle.classNamed(kEditions[e]));
    IEditController* c = f.controller;
    ParameterInfo info{};
    ASSERT_EQ(c->vtbl->getParameterInfo(c, 0, &info), kResultOk);
    // Reads the default from the plug-in instead of computing it again, so this checks the forward
    // curve: about 0.540 must come back as 12.
    EXPECT_EQ(display(c, 0, info.defaultNormalizedValue), "12");
    EXPECT_EQ(display(c, 0, 1.0), "100");
    EXPECT_EQ(display(c, 0, 0.0), "1");
    EXPECT_EQ(display(c, kProgramParameter[e], 0.0), "Default");
    EXPECT_EQ(display(c, kProgramParameter[e], 1.0), "Default");
    if (dampingAtMinimum[e] != nullptr) {
      EXPECT_EQ(display(c, 1, 0.0), dampingAtMinimum[e]);
      // The top of the range reads 16 even while damping is unassigned; only the text at the
      // minimum depends on that state.
      EXPECT_EQ(display(c, 1, 1.0), "16");
      // An edit of DC or of the program leaves the damping text alone ...
      EXPECT_EQ(c->vtbl->setParamNormalized(c, 0, 0.3), kResultOk);
      EXPECT_EQ(c->vtbl->setParamNormalized(c, kProgramParameter[e], 0.0), kResultOk);
      EXPECT_EQ(display(c, 1, 0.0), dampingAtMinimum[e]);
      // ... the first damping edit, whatever its value, assigns it.
      EXPECT_EQ(c->vtbl->setParamNormalized(c, 1, 0.0), kResultOk);
      // The value set is the 0.0 that damping already had in the unassigned editions, so the
      // change from "0" to "10" comes from the edit itself and not from a different value.
      EXPECT_EQ(display(c, 1, 0.0), "10");
    }
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

TEST(CoilwarmPrograms, TheProgramParameterSelectsAProgram) {
  BundleFixture bundle(COILWARM_BUNDLE);
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(kEditions[e]);
    Faces f = bundle.create(bundle.classNamed(kEditions[e]));
    IEditController* c = f.controller;
    const ParamID program = kProgramParameter[e];
    // Any finite value is program 0, the only one; a value that is no
    // program is refused, where an ordinary parameter ignores it.
    EXPECT_EQ(c->vtbl->setParamNormalized(c, program, 1.0), kResultOk);
    // The value read back is that of the chosen program, not the 1.0 that was sent.
    EXPECT_EQ(c->vtbl->getParamNormalized(c, program), 0.0);
    EXPECT_EQ(c->vtbl->setParamNormalized(c, program, NAN), kResultFalse);
    EXPECT_EQ(c->vtbl->setParamNormalized(c, program, INFINITY), kResultFalse);
    EXPECT_EQ(c->vtbl->setParamNormalized(c, 0, NAN), kResultOk);

    // While processing, a choice is recorded for the audio thread; the
    // host sees the same answers.
    ASSERT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    // The setup has to be given before setActive, and setProcessing comes after activation. Each
    // step is an ASSERT because the checks below mean nothing if the instance is not processing.
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
    EXPECT_EQ(c->vtbl->setParamNormalized(c, program, 0.5), kResultOk);
    EXPECT_EQ(c->vtbl->setParamNormalized(c, program, NAN), kResultFalse);
    // No process call runs in this test, so the answer cannot depend on the audio thread having
    // taken up the choice. The refused NAN must not disturb it either.
    EXPECT_EQ(c->vtbl->getParamNormalized(c, program), 0.0);
    // Stops in the reverse order of the start: processing, activation, then terminate, before the
    // faces are released.
    ASSERT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
    ASSERT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
    ASSERT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

}  // namespace
