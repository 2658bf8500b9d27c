// The program state: validation, the program-change parameter, the value to
// program mapping and the hand-over between controller and audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "framework/param/errors.h"
#include "vst3/component/factory_programs.h"
#include "program_processor.h"
#include "vst3/errors.h"

namespace {

using corvex::Error;
using corvex::bridge::factoryPrograms;
using corvex::bridge::kSelectionProcessing;
using corvex::bridge::newFactoryPrograms;
using corvex::process::ParameterChange;
using corvex::testing::ProgramProcessor;
using corvex::testing::programList;

// A processor with its program state attached. The processor is declared first because members are
// destroyed in reverse order, so the state that was built on it goes before it does.
struct Fixture {
  explicit Fixture(int n, int32_t defaultIndex = 0) : processor(programList(n, defaultIndex)) {
    auto [p, err] = newFactoryPrograms(processor, processor.GetParameters());
    EXPECT_FALSE(err) << err.Message();
    programs = std::move(p);
  }
  corvex::param::Parameter* parameter() const { return processor.registry.Get(7); }
  ProgramProcessor processor;
  std::unique_ptr<factoryPrograms> programs;
};

TEST(FactoryPrograms, InvalidListsAreRefusedInOrder) {
  // Starts from a valid list of three programs with default 1 and lets the case spoil it, so the
  // expected message can be traced to that change.
  auto list = [](auto change) {
    corvex::plugin::FactoryProgramList l = programList(3, 1);
    change(l);
    return l;
  };
  const struct {
    const char* name;
    corvex::plugin::FactoryProgramList list;
    bool registry;
    const char* message;
  } cases[] = {
      {"no registry", programList(3), false, "invalid factory program list: invalid argument"},
      {"negative ID", list([](auto& l) { l.ID = -1; }), true, "invalid factory program list: invalid argument"},
      {"empty list name", list([](auto& l) { l.Name.clear(); }), true, "invalid factory program list: invalid argument"},
      {"no programs", list([](auto& l) { l.Names.clear(); l.DefaultIndex = 0; }), true,
       "invalid factory program list: invalid argument"},
      {"negative default", list([](auto& l) { l.DefaultIndex = -1; }), true,
       "invalid factory program list: invalid argument"},
      {"default past the end", list([](auto& l) { l.DefaultIndex = 3; }), true,
       "invalid factory program list: invalid argument"},
      // The list is checked before the names.
      {"bad list and empty name", list([](auto& l) { l.ID = -1; l.Names[0].clear(); }), true,
       "invalid factory program list: invalid argument"},
      {"empty second name", list([](auto& l) { l.Names[1].clear(); }), true,
       "empty name for factory program 1: invalid argument"},
      {"program parameter ID taken", list([](auto& l) { l.ParameterID = 0; }), true,
       "register factory program parameter: parameter ID already registered: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramProcessor processor(c.list);
    // Has to be set before the call below, which reads GetParameters() for its argument.
    processor.withRegistry = c.registry;
    auto [programs, err] = newFactoryPrograms(processor, processor.GetParameters());
    EXPECT_EQ(programs, nullptr);
    EXPECT_EQ(err.Message(), c.message);
    // The clash with the processor's own parameter 0 is found by the registry. Its error kind must
    // still be recognizable under the added message prefix, whereas the other cases are refused as
    // invalid arguments.
    if (std::string(c.name) == "program parameter ID taken") {
      EXPECT_TRUE(corvex::Is(err, corvex::param::ErrDuplicateID));
    } else {
      EXPECT_TRUE(corvex::vst3::IsKind(err, corvex::vst3::ErrInvalidArgument));
    }
    // The one parameter counted is the processor's own, so a refused list leaves the registry as
    // it was.
    EXPECT_EQ(processor.registry.Count(), 1) << "nothing registered";
    EXPECT_TRUE(processor.applied.empty());
  }
}

TEST(FactoryPrograms, RegistersAProgramChangeChoice) {
  // The normalized default is index / (programs - 1), so index 2 of 4 gives 2/3. A single program
  // would make that 0 / 0; the expected value there is plain 0.
  const struct {
    int programs;
    int32_t defaultIndex;
    double defaultNormalized;
  } cases[] = {{1, 0, 0.0}, {2, 1, 1.0}, {4, 2, 2.0 / 3.0}, {4, 0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.programs);
    Fixture f(c.programs, c.defaultIndex);
    ASSERT_NE(f.programs, nullptr) << "a single program's empty range is registered all the same";
    corvex::param::Parameter* p = f.parameter();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(f.programs->parameter(), p);
    EXPECT_EQ(f.processor.registry.GetByIndex(1), p) << "after the processor's own parameters";
    EXPECT_EQ(p->Name, "Program");
    EXPECT_EQ(p->ShortName, "Program");
    EXPECT_EQ(p->Unit, "");
    EXPECT_EQ(p->Flags, 0x8009u);
    // Steps are the gaps between programs, one fewer than the programs themselves. A single
    // program therefore has zero steps, and its minimum and maximum are both 0.
    EXPECT_EQ(p->StepCount, c.programs - 1);
    EXPECT_EQ(p->Min, 0.0);
    EXPECT_EQ(p->Max, c.programs - 1.0);
    EXPECT_EQ(p->UnitID, 0);
    // The default is kept normalized although Min and Max are plain values: for index 2 of 4
    // programs, Max is 3.0 and DefaultValue is 2/3.
    EXPECT_EQ(p->DefaultValue, c.defaultNormalized);
    EXPECT_EQ(p->GetNormalized(), c.defaultNormalized);
    for (int i = 0; i < c.programs; ++i) {
      // Takes each index through Normalize and back to text, which must give that program's own
      // name, also for the empty range of a single program.
      EXPECT_EQ(p->FormatValue(p->Normalize(i)), corvex::testing::programName(i));
    }
    EXPECT_EQ(f.programs->selection(), 0u);
    EXPECT_TRUE(f.processor.applied.empty()) << "the processor starts in the default program";
    EXPECT_EQ(f.programs->list().Names.size(), static_cast<size_t>(c.programs));
  }
}

// The value is limited to [0, 1], multiplied by programs - 1 and rounded with halves going up. For
// four programs 0.16 gives 0.48 and so program 0, while 1/6 gives 0.5 and so program 1. Infinities
// are refused and not limited like 1.7.
TEST(FactoryPrograms, IndexOfANormalizedValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int programs;
    double value;
    int32_t index;
    bool valid;
  } cases[] = {
      {4, 0.5, 2, true},         // 1.5 rounds away from zero
      {4, 1.0 / 6.0, 1, true},   // 0.5 rounds up
      {4, 0.16, 0, true},
      {4, 1.0, 3, true},
      {4, 1.7, 3, true},         // limited to [0, 1]
      {4, -0.3, 0, true},
      {4, NAN, 0, false},
      {4, inf, 0, false},
      {4, -inf, 0, false},
      {1, 0.7, 0, true},
      {1, 1.0, 0, true},
      {2, 0.5, 1, true},
      {2, 0.49, 0, true},
  };
  for (const auto& c : cases) {
    Fixture f(c.programs);
    // A refused value also comes back with index 0, which is a real program, so callers must look
    // at valid before they use the index.
    auto [index, valid] = f.programs->index(c.value);
    EXPECT_EQ(index, c.index) << c.programs << " programs, " << c.value;
    EXPECT_EQ(valid, c.valid) << c.programs << " programs, " << c.value;
  }
}

// Without the processing mark there is no block to wait for, so the choice is applied within the
// call and the selection word stays 0. The value 0.5 picks program 2 of 4 and the parameter snaps
// to 2/3.
TEST(FactoryPrograms, ControllerChoiceWhileNotProcessingAppliesAtOnce) {
  Fixture f(4);
  EXPECT_FALSE(f.programs->selectFromController(0.5));
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2});
  EXPECT_EQ(f.parameter()->GetNormalized(), 2.0 / 3.0);
  // The current program again: nothing.
  EXPECT_FALSE(f.programs->selectFromController(0.6));
  // Both 0.6, which is 1.8 before rounding, and a direct applyIndex(2) name the program already in
  // use, so the processor gets no second call.
  f.programs->applyIndex(2);
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2});
  // A value that is no program changes nothing.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    Error err = f.programs->selectFromController(bad);
    EXPECT_TRUE(corvex::vst3::IsKind(err, corvex::vst3::ErrInvalidArgument));
  }
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2});
  EXPECT_EQ(f.programs->selection(), 0u);
}

// While the mark is up the choice is merely stored: 1.0 * 2 is program 2, kept as 3 beside the
// mark. The processor is called from applyPending, which the audio thread runs at the start of a
// block.
TEST(FactoryPrograms, ControllerChoiceWhileProcessingWaitsForTheNextBlock) {
  Fixture f(3);
  f.programs->markProcessing();
  EXPECT_FALSE(f.programs->selectFromController(1.0));
  EXPECT_TRUE(f.processor.applied.empty()) << "nothing on the controller thread while processing";
  EXPECT_EQ(f.programs->selection(), kSelectionProcessing | 3u);
  EXPECT_TRUE(corvex::vst3::IsKind(f.programs->selectFromController(NAN), corvex::vst3::ErrInvalidArgument));
  EXPECT_EQ(f.programs->selection(), kSelectionProcessing | 3u) << "an invalid value leaves the pending choice";

  // An empty list stands for a block without automation. The hand-over applies program 2, moves
  // the parameter to 1.0 and clears the stored choice but not the mark, so the next call finds
  // nothing to do.
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2});
  EXPECT_EQ(f.parameter()->GetNormalized(), 1.0);
  EXPECT_EQ(f.programs->selection(), kSelectionProcessing);
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2}) << "handed over once";
}

// There is one slot and no queue. The first choice stores program 2, the second overwrites it with
// program 1, and the processor never hears of program 2.
TEST(FactoryPrograms, ALaterControllerChoiceReplacesThePendingOne) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(1.0));
  ASSERT_FALSE(f.programs->selectFromController(0.5));
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{1});
}

// The waiting choice is program 1 of 3 in each case, and the block's changes of parameter 7 decide
// what becomes of it. With several such changes the last one counts: 1.0 and then 0.5 ends on
// program 1, so the waiting choice is not needed any more.
TEST(FactoryPrograms, PendingChoiceAndTheBlocksAutomation) {
  const ParameterChange otherParameter{0, 1.0, 0};
  // A NaN for the program parameter selects nothing, so it must not hold back the waiting choice
  // as real automation would.
  const ParameterChange invalid{7, NAN, 0};
  const struct {
    const char* name;
    std::vector<ParameterChange> block;
    // What applyPending itself applies. The block's automation is not run here, so these lists
    // stay empty even where it would change the program.
    std::vector<int32_t> appliedByHandOver;
    bool stillPending;
  } cases[] = {
      {"no automation", {}, {1}, false},
      {"other parameters only", {otherParameter, invalid}, {1}, false},
      // Same program: the hand-over steps back, the automation applies it at its offset.
      {"automation selects the same", {{7, 0.5, 16}}, {}, false},
      {"same after another", {{7, 1.0, 4}, {7, 0.5, 16}}, {}, false},
      // Another program: the block's automation wins and ours waits.
      {"automation selects another", {{7, 1.0, 16}}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(3);
    f.programs->markProcessing();
    ASSERT_FALSE(f.programs->selectFromController(0.5));
    f.programs->applyPending(c.block);
    EXPECT_EQ(f.processor.applied, c.appliedByHandOver);
    // A choice still waiting reads as 2, which is index 1 plus 1. The mark stays up in every case.
    EXPECT_EQ(f.programs->selection(), kSelectionProcessing | (c.stillPending ? 2u : 0u));
  }
}

TEST(FactoryPrograms, AutomationOfTheSameProgramGivesOneCall) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(0.5));
  const std::vector<ParameterChange> block = {{7, 0.5, 32}};
  // The waiting program 1 equals the one automation will pick, so the choice is dropped without a
  // call. Applying it here would change the program at the start of the block instead of at offset
  // 32.
  f.programs->applyPending(block);
  // What the process path does at offset 32.
  auto [m, valid] = f.programs->index(block[0].Value);
  ASSERT_TRUE(valid);
  f.programs->applyIndex(m);
  // The next block must find nothing left over from the dropped choice.
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{1});
}

// The waiting choice is program 1 and the automation picks program 2. Applying the choice first
// would let the automation undo it within the same block, so it is held back one block and the
// order becomes 2, then 1, with the parameter ending at 0.5.
TEST(FactoryPrograms, AutomationOfAnotherProgramFirstThenThePendingOne) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(0.5));
  const std::vector<ParameterChange> block = {{7, 1.0, 8}};
  f.programs->applyPending(block);
  f.programs->applyIndex(f.programs->index(block[0].Value).first);  // the process path, at offset 8
  f.programs->applyPending({});                                      // the next block
  EXPECT_EQ(f.processor.applied, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(f.parameter()->GetNormalized(), 0.5);
}

TEST(FactoryPrograms, StoppingKeepsAPendingChoice) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(1.0));
  // Takes away the mark alone. Program 2 stays stored as 3 and is not applied by stopping; it
  // waits for the first block after the restart.
  f.programs->clearProcessing();
  EXPECT_EQ(f.programs->selection(), 3u);
  EXPECT_TRUE(f.processor.applied.empty());
  f.programs->markProcessing();
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{2});
}

TEST(FactoryPrograms, ControllerChoiceWhileStoppedDropsAPendingOne) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(1.0));
  f.programs->clearProcessing();
  // Applied at once because the mark is down, and it also clears the older waiting program 2. If
  // that stayed, the first block after the restart would replace the newer choice with it.
  ASSERT_FALSE(f.programs->selectFromController(0.5));
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{1});
  EXPECT_EQ(f.programs->selection(), 0u);
  f.programs->markProcessing();
  f.programs->applyPending({});
  EXPECT_EQ(f.processor.applied, std::vector<int32_t>{1});
}

TEST(FactoryPrograms, DropPendingKeepsTheProcessingMark) {
  Fixture f(3);
  f.programs->markProcessing();
  ASSERT_FALSE(f.programs->selectFromController(1.0));
  // Only the choice goes. Losing the mark as well would make the next controller choice run the
  // program change on the controller thread while blocks are being processed.
  f.programs->dropPending();
  EXPECT_EQ(f.programs->selection(), kSelectionProcessing);
  f.programs->applyPending({});
  EXPECT_TRUE(f.processor.applied.empty());
}

// While processing, a busy controller thread never runs the processor's
// program change itself; the audio thread applies each choice at most once.
TEST(FactoryPrograms, WhileProcessingOnlyTheAudioThreadApplies) {
  Fixture f(8);
  f.programs->markProcessing();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    // With eight programs 3/7 is exactly program 3. One block in five carries this change, so the
    // controller's choices meet blocks with the same program, with another one and with none. The
    // thread does not run applyIndex for it, so the recorded calls come from hand-overs alone.
    const std::vector<ParameterChange> automation = {{7, 3.0 / 7.0, 0}};
    for (int block = 0; !done.load(); ++block) {
      f.programs->applyPending(block % 5 == 0 ? std::span<const ParameterChange>(automation)
                                              : std::span<const ParameterChange>());
    }
    // The flag is set after the last choice, so this call sees it. It passes no automation, since
    // a block that selects program 3 would leave the final choice waiting.
    f.programs->applyPending({});  // the first block after the last choice
  });
  // Read before join(), after which the thread object no longer has the ID.
  const std::thread::id audioId = audio.get_id();
  // The values (i % 8) / 7.0 fall exactly on the eight programs. The last one, i = 19999, is
  // program 7.
  for (int i = 0; i < 20000; ++i) ASSERT_FALSE(f.programs->selectFromController((i % 8) / 7.0));
  done.store(true);
  audio.join();
  EXPECT_EQ(f.programs->selection(), kSelectionProcessing) << "the last choice was handed over";
  // The processor's record of calls is read under its mutex.
  std::lock_guard lock(f.processor.mu);
  for (std::thread::id id : f.processor.appliedOn) ASSERT_EQ(id, audioId);
  // Choices may be skipped when a later one overwrites them, so the number of calls is not fixed.
  // What must hold is that two calls in a row differ, because choosing the current program makes
  // no call.
  for (size_t i = 1; i < f.processor.applied.size(); ++i) {
    EXPECT_NE(f.processor.applied[i], f.processor.applied[i - 1]) << "one call per change of program";
  }
}

}  // namespace
