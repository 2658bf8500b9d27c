// Coilwarm instances through the binary interface: faces, identity,
// reference counts, and many instances on several threads.
#include <atomic>
#include <thread>

#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;

// Creates instances of the five editions and checks that their component, audio, controller and
// unit-info pointers behave as one object, with the same answers to queries and one shared
// reference count. BundleFixture::create returns three pointers with a reference each, so a test
// starts at a count of 3 and must match every further query or addRef with a release before the
// fixture's release can report 0. The last test bypasses those helpers and creates instances
// straight from the factory on four threads.
const char* const kEditions[5] = {"Coilwarm (Oct 2011 x86)", "Coilwarm (Oct 2011 x64)", "Coilwarm (Retained x86)",
                                  "Coilwarm (Retained x64)", "Coilwarm (Isolating Transformer)"};

// What every face of a Coilwarm instance answers for each identifier.
enum class Answer { ComponentFace, AudioFace, ControllerFace, UnitInfoFace, None };

// Asks for 13 identifiers through 4 faces of each of 5 editions, 260 queries in all. IPluginBase
// is a base of both IComponent and IEditController, so either pointer could serve; the test fixes
// the component face as the answer, whichever face is asked.
TEST(CoilwarmInstance, EveryFaceAnswersEveryIdentifierAlike) {
  BundleFixture bundle(COILWARM_BUNDLE);
  const Uid unknown = makeUid(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
  const struct {
    const char* name;
    const Uid* iid;
    Answer answer;
  } cases[] = {
      {"FUnknown", &kFUnknownIID, Answer::ComponentFace},
      {"IPluginBase", &kIPluginBaseIID, Answer::ComponentFace},
      {"IComponent", &kIComponentIID, Answer::ComponentFace},
      {"IAudioProcessor", &kIAudioProcessorIID, Answer::AudioFace},
      {"IEditController", &kIEditControllerIID, Answer::ControllerFace},
      {"IUnitInfo", &kIUnitInfoIID, Answer::UnitInfoFace},  // every edition has factory programs
      {"IMidiMapping", &kIMidiMappingIID, Answer::None},
      {"IConnectionPoint", &kIConnectionPointIID, Answer::None},
      {"IProcessContextRequirements", &kIProcessContextRequirementsIID, Answer::None},
      {"IEditController2", &kIEditController2IID, Answer::None},
      {"IPlugView", &kIPlugViewIID, Answer::None},
      {"IPluginFactory", &kIPluginFactoryIID, Answer::None},
      {"unknown", &unknown, Answer::None},
  };
  for (const char* edition : kEditions) {
    SCOPED_TRACE(edition);
    Faces f = bundle.create(bundle.classNamed(edition));
    ASSERT_NE(f.component, nullptr);
    void* units = nullptr;
    // This fourth pointer carries a reference that Faces knows nothing about, so it is released
    // separately before the fixture's release.
    ASSERT_EQ(queryInterface(f.component, kIUnitInfoIID, &units), kResultOk);
    for (void* face : {f.component, static_cast<void*>(f.audio), static_cast<void*>(f.controller), units}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = reinterpret_cast<void*>(1);
        tresult r = queryInterface(face, *c.iid, &out);
        switch (c.answer) {
          case Answer::ComponentFace: EXPECT_EQ(out, f.component); break;
          case Answer::AudioFace: EXPECT_EQ(out, f.audio); break;
          case Answer::ControllerFace: EXPECT_EQ(out, f.controller); break;
          case Answer::UnitInfoFace: EXPECT_EQ(out, units); break;
          case Answer::None:
            EXPECT_EQ(r, kNoInterface);
            EXPECT_EQ(out, nullptr);
            // Goes on to the next identifier, past the release below: a refused query added no
            // reference to give back.
            continue;
        }
        ASSERT_EQ(r, kResultOk);
        release(out);
      }
      // The identifier is one that each face does offer, so only the null out pointer can cause
      // the refusal.
      EXPECT_EQ(static_cast<FUnknown*>(face)->vtbl->queryInterface(face, kIComponentIID.bytes, nullptr),
                kInvalidArgument);
    }
    release(units);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

TEST(CoilwarmInstance, FixedAnswersOfTheComponentAndControllerFaces) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed(kEditions[0]));
  uint8_t cid[16];
  std::memset(cid, 0xAB, sizeof cid);
  EXPECT_EQ(f.c()->vtbl->getControllerClassId(f.component, cid), kNotImplemented);
  for (uint8_t b : cid) EXPECT_EQ(b, 0xAB) << "nothing is written";
  RoutingInfo in{}, out{};
  EXPECT_EQ(f.c()->vtbl->getRoutingInfo(f.component, &in, &out), kNotImplemented);
  // The controller face accepts initialize and terminate even though the component face is never
  // initialized in this test.
  EXPECT_EQ(f.controller->vtbl->initialize(f.controller, nullptr), kResultOk);
  EXPECT_EQ(f.controller->vtbl->terminate(f.controller), kResultOk);
  EXPECT_EQ(f.c()->vtbl->setIoMode(f.component, 1), kResultOk);
  EXPECT_EQ(f.controller->vtbl->createView(f.controller, "editor"), nullptr) << "Coilwarm has no editor";
  EXPECT_EQ(f.controller->vtbl->createView(f.controller, nullptr), nullptr);
  BundleFixture::release(f);
}

TEST(CoilwarmInstance, OneReferenceCountForAllFaces) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Faces f = bundle.create(bundle.classNamed(kEditions[4]));
  // The host's reference plus the two face queries.
  EXPECT_EQ(addRef(f.audio), 4u);
  // Goes through a different face from the addRef above. With a count per face, the audio face
  // would have reported 2 there, not 4.
  EXPECT_EQ(release(f.controller), 3u);
  EXPECT_EQ(addRef(f.component), 4u);
  EXPECT_EQ(release(f.audio), 3u);
  EXPECT_EQ(BundleFixture::release(f), 0u);
}

TEST(CoilwarmInstance, TheLastReleaseThroughAnyFaceDestroysTheInstance) {
  BundleFixture bundle(COILWARM_BUNDLE);
  // Component, audio, controller and unit-info faces (the sanitizer builds'
  // leak check sees an instance that is not freed).
  for (int face = 0; face < 4; ++face) {
    Faces f = bundle.create(bundle.classNamed(kEditions[1]));
    void* units = nullptr;
    ASSERT_EQ(queryInterface(f.component, kIUnitInfoIID, &units), kResultOk);
    release(f.audio);
    release(f.controller);
    // The audio and controller pointers have already been released once, but they stay usable
    // while the component and unit-info references keep the object alive.
    void* const faces[4] = {f.component, f.audio, f.controller, units};
    void* last = faces[face];
    // The object is still alive: this addRef and release pair go through the chosen face.
    addRef(last);
    // The addRef made the count 3. These two releases leave 1, held only through the chosen face,
    // so the release after them is the one that destroys the object.
    release(units);
    release(f.component);
    EXPECT_EQ(release(last), 0u) << "face " << face;
  }
}

TEST(CoilwarmInstance, LifecycleInHostOrder) {
  BundleFixture bundle(COILWARM_BUNDLE);
  for (const char* edition : kEditions) {
    SCOPED_TRACE(edition);
    Faces f = bundle.create(bundle.classNamed(edition));
    EXPECT_EQ(f.c()->vtbl->initialize(f.component, nullptr), kResultOk);
    EXPECT_EQ(f.audio->vtbl->canProcessSampleSize(f.audio, kSample32), kResultOk);
    EXPECT_EQ(f.audio->vtbl->canProcessSampleSize(f.audio, kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    EXPECT_EQ(f.audio->vtbl->setupProcessing(f.audio, &setup), kResultOk);
    // Activation follows setupProcessing because the sample rate and block size may only change
    // while the component is inactive. The stop calls below undo these steps in reverse.
    EXPECT_EQ(f.c()->vtbl->setActive(f.component, 1), kResultOk);
    EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 1), kResultOk);
    EXPECT_EQ(f.audio->vtbl->getLatencySamples(f.audio), 0u);
    EXPECT_EQ(f.audio->vtbl->getTailSamples(f.audio), 0u);
    EXPECT_EQ(f.audio->vtbl->setProcessing(f.audio, 0), kResultOk);
    EXPECT_EQ(f.c()->vtbl->setActive(f.component, 0), kResultOk);
    // Other tests here release without terminating the component; this one checks that an explicit
    // terminate still lets the final release reach 0.
    EXPECT_EQ(f.c()->vtbl->terminate(f.component), kResultOk);
    EXPECT_EQ(BundleFixture::release(f), 0u);
  }
}

// Thousands of instances of all five editions, created and released on
// several threads at once from one factory taken on this thread.
TEST(CoilwarmInstance, ManyInstancesOnManyThreads) {
  BundleFixture bundle(COILWARM_BUNDLE);
  Uid cids[5];
  // The IDs are looked up before any thread starts, so the threads only read this array.
  for (int i = 0; i < 5; ++i) cids[i] = bundle.classNamed(kEditions[i]);
  IPluginFactory* factory = bundle.factory();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, since the loop changes it while the threads are running; the rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        void* obj = nullptr;
        // The offset t makes the threads start on different editions: at i = 0 they take 0, 1, 2
        // and 3. Each thread creates every edition 200 times, which makes 4000 instances in all.
        const Uid& cid = cids[(i + t) % 5];
        if (factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(cid.bytes),
                                          reinterpret_cast<const char*>(kIComponentIID.bytes), &obj) != kResultOk) {
          failures.fetch_add(1);
          // No instance was returned, so the calls below would go through a null or unset pointer.
          continue;
        }
        auto* c = static_cast<IComponent*>(obj);
        if (c->vtbl->initialize(obj, nullptr) != kResultOk) failures.fetch_add(1);
        if (c->vtbl->getBusCount(obj, kAudio, kInput) != 1) failures.fetch_add(1);
        if (release(obj) != 0) failures.fetch_add(1);
      }
    });
  }
  // All threads must end before failures is read and before cids and the bundle go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
