// Factory programs on the component: instance creation, the program list
// operations and their bridge entries, setParamNormalized of the program
// parameter and the processing mark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/utf16.h"
#include "framework/plugin/class_table.h"
#include "vst3/bridge/bridge.h"
#include "vst3/component/component_impl.h"
#include "vst3/bridge/handle_table.h"
#include "vst3/bridge/instance.h"
#include "vst3/bridge/reclaim.h"
#include "vst3/bridge/wrapper.h"
#include "program_processor.h"
#include "tests/support/stderr_capture.h"
#include "vst3/abi/unit_info.h"

// Nothing to register: these tests build their components themselves.
void corvexProductStartup() {}

namespace {

using corvex::Error;
using corvex::bridge::componentImpl;
using corvex::bridge::kSelectionProcessing;
using corvex::testing::ProgramProcessor;
using corvex::testing::programList;

// A component with its program state attached, as instance creation makes it.
struct ProgramComponent {
  // Builds from the inside out. Moving a unique_ptr leaves its object where it is, so the raw
  // pointers taken with get() stay good after the processor has gone into the component and the
  // component into the wrapper.
  explicit ProgramComponent(corvex::plugin::FactoryProgramList list) {
    auto owned = std::make_unique<ProgramProcessor>(std::move(list));
    processor = owned.get();
    // The program state takes the processor by reference, so it is made while this constructor
    // still owns the processor. An error converts to true, which is why success reads as
    // EXPECT_FALSE throughout these tests.
    auto [programs, err] = corvex::bridge::newFactoryPrograms(*processor, processor->GetParameters());
    EXPECT_FALSE(err) << err.Message();
    auto impl = std::make_unique<componentImpl>(std::move(owned), std::move(programs));
    component = impl.get();
    wrapper->component = std::move(impl);
    id = corvex::bridge::registerComponent(wrapper);
  }
  // The component leaves the ID table first; reclaim() runs after that, so one test's component
  // does not stay registered for the next.
  ~ProgramComponent() {
    corvex::bridge::unregisterComponent(id);
    corvex::bridge::reclaim();
  }

  std::shared_ptr<corvex::bridge::componentWrapper> wrapper = std::make_shared<corvex::bridge::componentWrapper>();
  // Both raw pointers are borrowed. The wrapper owns the component, which owns the processor, so
  // they are good for as long as the wrapper holds its component.
  ProgramProcessor* processor = nullptr;
  componentImpl* component = nullptr;
  uint64_t id = 0;
};

// With four programs the value 0.5 means 0.5 * 3 = 1.5, which rounds to program 2. The parameter
// then reads back as 2/3, the exact position of that program, and not as the 0.5 that was sent.
TEST(ComponentPrograms, ProgramParameterSelectsAProgramAndSkipsTheControllerHook) {
  ProgramComponent c(programList(4));
  EXPECT_FALSE(c.component->SetParamNormalized(7, 0.5));
  EXPECT_EQ(c.processor->applied, std::vector<int32_t>{2});
  EXPECT_TRUE(c.processor->controllerChanges.empty());
  EXPECT_EQ(c.component->GetParamNormalized(7), 2.0 / 3.0);
  // A value that is no program: refused, not ignored as for other parameters.
  EXPECT_TRUE(c.component->SetParamNormalized(7, NAN));
  EXPECT_FALSE(c.component->SetParamNormalized(0, NAN));
  // Other parameters take the ordinary path with the hook.
  EXPECT_FALSE(c.component->SetParamNormalized(0, 1.7));
  // A single entry shows that neither the program parameter nor the NaN sent to parameter 0
  // reached the hook. The value 1.7 arrives there already limited to 1.0.
  ASSERT_EQ(c.processor->controllerChanges.size(), 1u);
  EXPECT_EQ(c.processor->controllerChanges[0], (std::pair<uint32_t, double>{0, 1.0}));
  EXPECT_EQ(c.processor->applied, std::vector<int32_t>{2});
}

// The selection word holds the processing mark together with the waiting choice, stored as index +
// 1 so that 0 can mean nothing waits. Here 1.0 * 2 gives program 2, hence the 3.
TEST(ComponentPrograms, SetProcessingRaisesAndLowersTheMark) {
  ProgramComponent c(programList(3));
  corvex::bridge::factoryPrograms* programs = c.component->programs();
  ASSERT_NE(programs, nullptr);
  EXPECT_FALSE(c.component->SetProcessing(true));
  EXPECT_EQ(programs->selection(), kSelectionProcessing);
  EXPECT_TRUE(c.component->processing());
  EXPECT_FALSE(c.component->SetParamNormalized(7, 1.0));
  EXPECT_TRUE(c.processor->applied.empty()) << "pending while processing";
  EXPECT_EQ(programs->selection(), kSelectionProcessing | 3u);

  EXPECT_FALSE(c.component->SetProcessing(false));
  EXPECT_EQ(programs->selection(), 3u) << "the pending choice stays";
  EXPECT_FALSE(c.component->processing());

  // A processor that refuses the switch: nothing changes.
  c.processor->failProcessing = Error::New("no");
  // EXPECT_TRUE means an error came back. A refused start must not raise the mark, or choices
  // would wait for blocks that do not run.
  EXPECT_TRUE(c.component->SetProcessing(true));
  EXPECT_EQ(programs->selection(), 3u);
  c.processor->failProcessing = Error();
  EXPECT_FALSE(c.component->SetProcessing(true));
  EXPECT_EQ(programs->selection(), kSelectionProcessing | 3u);
  c.processor->failProcessing = Error::New("no");
  // The same refusal from the raised state: a failed stop leaves the mark up, so choices keep
  // going through the audio thread.
  EXPECT_TRUE(c.component->SetProcessing(false));
  EXPECT_EQ(programs->selection(), kSelectionProcessing | 3u);
}

TEST(ComponentPrograms, ListInfoAndNames) {
  ProgramComponent c(programList(2));
  EXPECT_EQ(c.component->FactoryProgramListCount(), 1);
  auto info = c.component->FactoryProgramListInfo();
  EXPECT_FALSE(info.err);
  EXPECT_EQ(info.value.id, 3);
  EXPECT_EQ(info.value.name, "Test Programs");
  EXPECT_EQ(info.value.programCount, 2);
  // The list's ID is 3 and it has programs 0 and 1. The refused rows are an index just past the
  // end, a negative one, and two wrong list IDs with indexes that would be good in list 3.
  const struct {
    int32_t list, index;
    const char* name;  // null: refused
  } cases[] = {{3, 0, "P0"}, {3, 1, "P1"}, {3, 2, nullptr}, {3, -1, nullptr}, {0, 0, nullptr}, {4, 1, nullptr}};
  for (const auto& n : cases) {
    auto r = c.component->FactoryProgramName(n.list, n.index);
    if (n.name == nullptr) {
      EXPECT_TRUE(r.err) << n.list << "/" << n.index;
    } else {
      EXPECT_FALSE(r.err);
      EXPECT_EQ(r.value, n.name);
    }
  }
}

TEST(ComponentPrograms, BridgeEntriesZeroTheRecordAndRefuseNullOrWrongArguments) {
  ProgramComponent c(programList(2));
  EXPECT_EQ(BridgeFactoryProgramListCount(c.id), 1);
  vst3::ProgramListInfo info;
  // Filled with a nonzero pattern so that a unit the entry fails to clear shows up in the loop
  // below. The name has 13 units, so 13 to 127 must all be zero.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(BridgeFactoryProgramListInfo(c.id, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 3);
  EXPECT_EQ(corvex::takeUTF16(info.name), "Test Programs");
  EXPECT_EQ(info.programCount, 2);
  for (size_t i = std::strlen("Test Programs"); i < 128; ++i) EXPECT_EQ(info.name[i], 0) << "unit " << i;
  EXPECT_EQ(BridgeFactoryProgramListInfo(c.id, nullptr), vst3::kResultFalse);

  char16_t name[128];
  std::fill(std::begin(name), std::end(name), u'x');
  EXPECT_EQ(BridgeFactoryProgramName(c.id, 3, 1, name), vst3::kResultOk);
  EXPECT_EQ(corvex::takeUTF16(name), "P1");
  const struct {
    int32_t list, index;
  } refused[] = {{3, 2}, {3, -1}, {0, 0}};
  for (const auto& r : refused) {
    // Refilled before each call, so a refused call that touched the buffer would be seen whatever
    // the previous one left there.
    std::fill(std::begin(name), std::end(name), u'x');
    EXPECT_EQ(BridgeFactoryProgramName(c.id, r.list, r.index, name), vst3::kResultFalse);
    EXPECT_EQ(name[0], u'x') << "nothing written";
  }
  EXPECT_EQ(BridgeFactoryProgramName(c.id, 3, 0, nullptr), vst3::kResultFalse);

  // An unknown id counts as a component without programs.
  EXPECT_EQ(BridgeFactoryProgramListCount(c.id + 1000), 0);
  EXPECT_EQ(BridgeFactoryProgramListInfo(c.id + 1000, &info), vst3::kResultFalse);
  EXPECT_EQ(BridgeFactoryProgramName(c.id + 1000, 3, 0, name), vst3::kResultFalse);
}

// Hands out a processor with its own copy of the list and remembers the latest one. The caller
// owns that processor, so created must be read before the instance is released.
struct ProgramPlugin : corvex::plugin::Plugin {
  explicit ProgramPlugin(corvex::plugin::FactoryProgramList list) : list(std::move(list)) {}
  std::unique_ptr<corvex::plugin::Processor> CreateProcessor() override {
    auto p = std::make_unique<ProgramProcessor>(list);
    created = p.get();
    return p;
  }
  corvex::plugin::Info GetInfo() override { return {"test.programs", "Programs", "1", "V", "C"}; }
  corvex::plugin::FactoryProgramList list;
  ProgramProcessor* created = nullptr;
};

TEST(ComponentPrograms, InstanceCreationWithAnInvalidListWritesTheErrorAndFails) {
  corvex::plugin::FactoryProgramList bad = programList(2);
  bad.Names[1].clear();
  auto plugin = std::make_shared<ProgramPlugin>(bad);
  // createInstance returns just an object pointer, so an unchanged newest ID is how the test sees
  // that the failed attempt registered no component.
  const uint64_t newestBefore = corvex::bridge::newestComponentID();
  corvex::testing::StderrCapture capture;
  void* object = corvex::bridge::createInstance({plugin, {}, "Programs"});
  const std::string written = capture.take();
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(written, "corvex: empty name for factory program 1: invalid argument\n");
  EXPECT_EQ(corvex::bridge::newestComponentID(), newestBefore) << "nothing registered";
}

TEST(ComponentPrograms, InstanceCreationAttachesTheList) {
  // Three programs with default index 2 put the parameter at 2 / 2 = 1.0. The processor is
  // expected to start in that program, so no program change is sent to it.
  auto plugin = std::make_shared<ProgramPlugin>(programList(3, 2));
  void* object = corvex::bridge::createInstance({plugin, {}, "Programs"});
  ASSERT_NE(object, nullptr);
  const uint64_t id = corvex::bridge::newestComponentID();
  EXPECT_EQ(BridgeFactoryProgramListCount(id), 1);
  EXPECT_EQ(plugin->created->registry.Get(7)->GetNormalized(), 1.0) << "starts at the default program";
  EXPECT_TRUE(plugin->created->applied.empty());
  // Gives up the reference from createInstance, after the last use of plugin->created.
  vst3::release(object);
}

}  // namespace
