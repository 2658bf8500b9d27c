// Parameter points through the real process call, where the registry and
// the change array meet the host: a point for an ID the processor does not
// hold changes nothing, and a parameter whose points found the change array
// full ends the block at its last value, applied with the final group.
#include <string>
#include <vector>

#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "instance_fixture.h"

namespace {

using namespace vst3;
using corvex::hostlib::ParameterChanges;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::Faces;
using corvex::testing::ScopedEnv;
using corvex::testing::TraceFile;

using Session = corvex::testing::ProcessingSession;

// The "gain=" value of every ProcessAudio call.
std::vector<std::string> gains(const TraceFile& trace) {
  std::vector<std::string> out;
  for (const auto& l : trace.grep("process ")) {
    const size_t at = l.find(" gain=") + 6;
    out.push_back(l.substr(at, l.find(' ', at) - at));
  }
  return out;
}

TEST(ProcessParameters, APointForAnIDNotHeldChangesNothing) {
  // Parameters 0, 1 and 5: points for 2, 3, 4 and 6 (between and above
  // them) reach no parameter, the one for 5 does.
  ScopedEnv ids("CORVEX_TESTPLUG_PARAMS", "1,5");
  BundleFixture bundle(TESTPLUG_BUNDLE);
  TraceFile trace;
  Session s(bundle);
  ASSERT_EQ(s.param(5), 0.0);
  ProcessBlock block({2}, {2}, 256);
  ParameterChanges changes;
  for (ParamID id : {2u, 3u, 4u, 6u}) changes.AddQueue(id).AddPoint(10, 0.5);
  block.data()->inputParameterChanges = changes.face();
  ASSERT_EQ(s.process(block.data()), kResultOk);
  for (ParamID id : {0u, 1u, 5u}) EXPECT_EQ(s.param(id), id == 0 ? 0.5 : 0.0) << id;
  EXPECT_TRUE(trace.grep("call AutomationParameterChanged ").empty());

  ParameterChanges known;
  known.AddQueue(5).AddPoint(10, 0.25);
  block.data()->inputParameterChanges = known.face();
  ASSERT_EQ(s.process(block.data()), kResultOk);
  EXPECT_EQ(s.param(5), 0.25);
  EXPECT_EQ(trace.grep("call AutomationParameterChanged "),
            std::vector<std::string>{"call AutomationParameterChanged 5 0.25"});
}

TEST(ProcessParameters, AValueKeptAsideArrivesWithTheFinalGroup) {
  // 1024 points of an unknown ID fill the change array (1024 entries for
  // this maximum block) at offsets 0 to 255; gain's only point, at offset
  // 10, is kept aside. Every chunk but the last runs at the old gain.
  BundleFixture bundle(TESTPLUG_BUNDLE);
  TraceFile trace;
  Session s(bundle);
  ProcessBlock block({2}, {2}, 512);
  ParameterChanges changes;
  auto& filler = changes.AddQueue(9);
  for (int i = 0; i < 1024; ++i) filler.AddPoint(i / 4, 0.5);
  changes.AddQueue(0).AddPoint(10, 0.75);
  block.data()->inputParameterChanges = changes.face();
  ASSERT_EQ(s.process(block.data()), kResultOk);
  const std::vector<std::string> calls = gains(trace);
  ASSERT_EQ(calls.size(), 256u) << "a chunk per offset, and the rest of the block";
  for (size_t i = 0; i + 1 < calls.size(); ++i) ASSERT_EQ(calls[i], "0.5") << "chunk " << i;
  EXPECT_EQ(calls.back(), "0.75");
  EXPECT_EQ(s.param(0), 0.75);
}

}  // namespace
