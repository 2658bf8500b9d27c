// The Coilwarm processor of each edition: parameters and their display
// text, buses, program list, damping edits, custom state and Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/crmath/crmath.h"
#include "base/format.h"
#include "framework/bus/configuration.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "processor.h"
#include "signals.h"
#include "vst3/errors.h"

namespace {

using corvex::Error;
using corvex::param::Parameter;
using coilwarm::newProcessor;

// Editions are numbered 0 to 4 and index the expectation tables below, so a new edition needs a
// larger count, a row in the registration table and a column in the load table.
constexpr int kEditions = 5;

// log1p(f * t) / log1p(f), t the linear position of the default: the
// normalization's own order of operations.
double logNormalized(double factor, double min, double max, double plain) {
  // For DC, 12 Hz in 1 to 100 with factor 100 gives t = 11/99 = 0.111, then log1p(11.11) /
  // log1p(100) = 2.494 / 4.615, about 0.540. Results are compared with EXPECT_EQ, so regrouping
  // this arithmetic could change the last bit and fail the test.
  return corvex::crmath::log1p(factor * ((plain - min) / (max - min))) / corvex::crmath::log1p(factor);
}

TEST(CoilwarmParameters, EachEditionRegistersItsParameters) {
  const struct {
    int32_t count;
    // The NaN rows never reach a comparison, because the damping checks run only when the registry
    // holds parameter 1.
    double dampingDefault;  // normalized; NaN without damping
    // In each row this equals the parameter count: the program list takes the first ID after the
    // registered parameters, 1 without damping and 2 with it.
    uint32_t programParameter;
  } cases[kEditions] = {
      {1, NAN, 1},
      {1, NAN, 1},
      {2, 0.0, 2},                                   // 10 kHz, the minimum
      {2, 0.0, 2},
      {2, logNormalized(2, 10, 16, 12), 2},          // 12 kHz
  };
  for (uint8_t e = 0; e < kEditions; ++e) {
    SCOPED_TRACE(static_cast<int>(e));
    auto p = newProcessor(e);
    corvex::param::Registry* reg = p->GetParameters();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg, p->GetParameters()) << "the same registry every time";
    ASSERT_EQ(reg->Count(), cases[e].count);

    Parameter* dc = reg->GetByIndex(0);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->ID, 0u);
    EXPECT_EQ(dc->Name, "DC Filter Freq.");
    EXPECT_EQ(dc->ShortName, "DC Frq.");
    EXPECT_EQ(dc->Unit, "Hz");
    EXPECT_EQ(dc->Min, 1.0);
    EXPECT_EQ(dc->Max, 100.0);
    EXPECT_EQ(dc->StepCount, 0);
    EXPECT_EQ(dc->Flags, 1u);
    EXPECT_EQ(dc->LogarithmicFactor(), 100.0);
    // Three checks of rising looseness: the first wants the exact double, the second repeats the
    // formula with the numbers written out, and the third would catch a helper and processor that
    // agree on a wrong formula.
    EXPECT_EQ(dc->DefaultValue, logNormalized(100, 1, 100, 12));
    EXPECT_NEAR(dc->DefaultValue, corvex::crmath::log1p(100.0 * 11.0 / 99.0) / corvex::crmath::log1p(100.0), 1e-15);
    EXPECT_NEAR(dc->DefaultValue, 0.54, 0.005);
    EXPECT_EQ(dc->GetNormalized(), dc->DefaultValue) << "starts at the default";

    Parameter* damping = reg->Get(1);
    // Get looks up by ID and GetByIndex by registration order. For damping both are 1, and the
    // edition's exposesDamping must agree with what was actually registered.
    EXPECT_EQ(damping != nullptr, p->spec().exposesDamping);
    if (damping != nullptr) {
      EXPECT_EQ(reg->GetByIndex(1), damping) << "registered after DC";
      EXPECT_EQ(damping->Name, "Damping Freq,");
      EXPECT_EQ(damping->ShortName, "Damping");
      EXPECT_EQ(damping->Unit, "kHz");
      EXPECT_EQ(damping->Min, 10.0);
      EXPECT_EQ(damping->Max, 16.0);
      EXPECT_EQ(damping->StepCount, 0);
      EXPECT_EQ(damping->Flags, 1u);
      EXPECT_EQ(damping->LogarithmicFactor(), 2.0);
      // Editions 2 and 3 start at 0.0, the 10 kHz minimum. Edition 4 starts at 12 kHz: t = 2/6, so
      // log1p(0.667) / log1p(2) = 0.511 / 1.099, about 0.465.
      EXPECT_EQ(damping->DefaultValue, cases[e].dampingDefault);
      EXPECT_EQ(damping->GetNormalized(), damping->DefaultValue);
    }

    corvex::plugin::FactoryProgramList list = p->FactoryPrograms();
    EXPECT_EQ(list.ID, 0);
    EXPECT_EQ(list.Name, "Factory Programs");
    EXPECT_EQ(list.ParameterID, cases[e].programParameter);
    EXPECT_EQ(list.Names, std::vector<std::string>{"Default"});
    EXPECT_EQ(list.DefaultIndex, 0);
  }
  // Checks the helper itself for the damping range, since the table above takes edition 4's
  // expected default from it: 2 * (12 - 10) / (16 - 10) is 2/3.
  EXPECT_NEAR(logNormalized(2, 10, 16, 12), corvex::crmath::log1p(2.0 / 3.0) / corvex::crmath::log1p(2.0), 1e-15);
}

TEST(CoilwarmParameters, EditionNumberAboveFourIsAProgrammingFault) {
  EXPECT_ANY_THROW(newProcessor(5));
}

TEST(CoilwarmParameters, DCDisplay) {
  // 0.0001 lies just above 1.00045 Hz: rounded to ten-thousandths first
  // (edition 3 only) it becomes 1.0005, whose half then rounds away to 1.001.
  const struct {
    double normalized;
    const char* text;
    const char* retainedX64;
  } cases[] = {
      {0.0, "1", "1"},
      {1.0, "100", "100"},
      {0.0001, "1", "1.001"},
  };
  for (uint8_t e = 0; e < kEditions; ++e) {
    SCOPED_TRACE(static_cast<int>(e));
    auto p = newProcessor(e);
    Parameter* dc = p->GetParameters()->Get(0);
    // The default is stored normalized, so this covers the way back through the logarithmic curve:
    // the text must be a plain 12, with no rounding residue or trailing zeros.
    EXPECT_EQ(dc->FormatValue(dc->DefaultValue), "12");
    for (const auto& c : cases) {
      // Edition 3 alone rounds twice, so only its third row differs; the other editions round
      // 1.000457 straight to 1 and drop the zeros.
      EXPECT_EQ(dc->FormatValue(c.normalized), e == 3 ? c.retainedX64 : c.text) << c.normalized;
    }
  }
}

TEST(CoilwarmParameters, UnassignedDampingShowsZeroUntilEdited) {
  enum Edit { None, ControllerDamping, AutomationDamping, ControllerDC, AutomationDC };
  const struct {
    uint8_t edition;
    Edit edit;
    // The text for normalized 0.0, which is 10 kHz. Editions 2 and 3 show it as 0 as long as
    // damping counts as unassigned, so the same value has two texts depending on the edited flag.
    const char* atMinimum;
    bool edited;
  } cases[] = {
      {2, None, "0", false},
      {3, None, "0", false},
      {4, None, "10", false},
      {2, ControllerDamping, "10", true},
      {3, AutomationDamping, "10", true},
      {2, ControllerDC, "0", false},
      {3, AutomationDC, "0", false},
      {4, ControllerDamping, "10", false},  // assigned from the start: nothing to mark
      {4, AutomationDamping, "10", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edition " << int(c.edition) << " edit " << c.edit);
    auto p = newProcessor(c.edition);
    // Controller and automation edits arrive through separate methods, and either one must set the
    // flag when the ID is 1. An edit of ID 0 must leave it alone.
    switch (c.edit) {
      case None: break;
      case ControllerDamping: p->ControllerParameterChanged(1, 0.7); break;
      case AutomationDamping: p->AutomationParameterChanged(1, NAN); break;  // the value is not used
      case ControllerDC: p->ControllerParameterChanged(0, 0.0); break;
      case AutomationDC: p->AutomationParameterChanged(0, 0.0); break;
    }
    Parameter* damping = p->GetParameters()->Get(1);
    // The edits above go to the processor's notification methods, not to the registry, so a
    // changed text here comes from the flag and not from a new parameter value.
    EXPECT_EQ(damping->FormatValue(0.0), c.atMinimum);
    EXPECT_EQ(p->dampingEdited(), c.edited);
    // Away from the minimum the text is always the three-digit one.
    EXPECT_EQ(damping->FormatValue(1.0), "16");
    // 12.5 is normalized and formatted back, which shows that an unassigned edition still prints
    // real frequencies anywhere above the minimum.
    EXPECT_EQ(damping->FormatValue(damping->Normalize(12.5)), "12.5");
  }
  auto p = newProcessor(4);
  EXPECT_EQ(p->GetParameters()->Get(1)->FormatValue(p->GetParameters()->Get(1)->DefaultValue), "12");
  // Editions without damping ignore ID 1 (their program parameter's ID).
  auto plain = newProcessor(0);
  // A host that changes the program in edition 0 sends this same ID, so the processor has to check
  // that damping exists before it marks anything.
  plain->ControllerParameterChanged(1, 0.5);
  EXPECT_FALSE(plain->dampingEdited());
}

TEST(CoilwarmBuses, OneStereoInputAndOutput) {
  using corvex::bus::Direction;
  using corvex::bus::MediaType;
  for (uint8_t e = 0; e < kEditions; ++e) {
    auto p = newProcessor(e);
    corvex::bus::Configuration* buses = p->GetBuses();
    ASSERT_NE(buses, nullptr);
    // Callers may keep the pointer: a second call must return the same configuration, not a new
    // one.
    EXPECT_EQ(buses, p->GetBuses());
    EXPECT_EQ(buses->GetBusCount(MediaType::kAudio, Direction::kInput), 1);
    EXPECT_EQ(buses->GetBusCount(MediaType::kAudio, Direction::kOutput), 1);
    EXPECT_EQ(buses->GetBusCount(MediaType::kEvent, Direction::kInput), 0);
    EXPECT_EQ(buses->GetBusInfo(MediaType::kAudio, Direction::kInput, 0)->Name, "Stereo In");
    EXPECT_EQ(buses->GetBusInfo(MediaType::kAudio, Direction::kOutput, 0)->Name, "Stereo Out");
    EXPECT_EQ(buses->GetBusInfo(MediaType::kAudio, Direction::kOutput, 0)->ChannelCount, 2);
    EXPECT_EQ(p->GetLatencySamples(), 0);
    EXPECT_EQ(p->GetTailSamples(), 0);
    // An Error converts to true when it holds a failure, so EXPECT_FALSE means success here and in
    // the tests below.
    EXPECT_FALSE(p->SetActive(true));
    EXPECT_FALSE(p->SetActive(false));
  }
}

// --- custom state -----------------------------------------------------------

struct MemoryWriter : corvex::plugin::ByteWriter {
  // Follows the ByteWriter contract the processor relies on: put is set on every path, including
  // failure, and a short write is reported only through put, with no error returned.
  Error Write(const uint8_t* data, size_t size, size_t& put) override {
    ++calls;
    if (fail) {
      put = 0;
      return fail;
    }
    // The limit applies to each call, not to the total, so a caller that retried after a short
    // write would get further bytes through.
    put = size < limit ? size : limit;
    bytes.insert(bytes.end(), data, data + put);
    return Error();
  }
  std::vector<uint8_t> bytes;
  size_t limit = SIZE_MAX;
  Error fail;
  int calls = 0;
};

// Hands out at most `chunk` bytes per read; ErrEOF at the end.
struct MemoryReader : corvex::plugin::ByteReader {
  explicit MemoryReader(std::vector<uint8_t> data, size_t chunk = SIZE_MAX) : data(std::move(data)), chunk(chunk) {}
  Error Read(uint8_t* out, size_t size, size_t& got) override {
    // The injected error comes before any data, so a reader can hold valid bytes and still fail on
    // the first read.
    if (fail) {
      got = 0;
      return fail;
    }
    // pos grows only by what was handed out and so stays within data.size(); the subtraction
    // cannot wrap around.
    got = std::min({size, chunk, data.size() - pos});
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(pos), got, out);
    pos += got;
    // The end is reported only by a read that yields nothing, never together with data. With one
    // byte stored, the first read succeeds and the second returns ErrEOF.
    return got == 0 ? corvex::plugin::ErrEOF : Error();
  }
  std::vector<uint8_t> data;
  size_t chunk;
  size_t pos = 0;
  Error fail;
};

TEST(CoilwarmState, SaveWritesVersionAndFlagInOneWrite) {
  const struct {
    uint8_t edition;
    // The edit goes to ID 1 before saving. Edition 4 still writes 0 afterwards, because its
    // damping is assigned from the start and an edit does not mark it.
    bool editDamping;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, false, {1, 0}}, {2, false, {1, 0}}, {2, true, {1, 1}}, {3, true, {1, 1}}, {4, true, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edition));
    auto p = newProcessor(c.edition);
    if (c.editDamping) p->ControllerParameterChanged(1, 0.5);
    MemoryWriter w;
    EXPECT_FALSE(p->SaveCustomState(w));
    EXPECT_EQ(w.bytes, c.bytes);
    // One call for both bytes means a stream cannot end up with the version but no flag merely
    // because a second write failed.
    EXPECT_EQ(w.calls, 1);
  }
}

TEST(CoilwarmState, SaveErrors) {
  auto p = newProcessor(2);
  const Error broken = Error::New("disk full");
  MemoryWriter failing;
  failing.fail = broken;
  Error err = p->SaveCustomState(failing);
  // Is checks that the error is still the writer's own, and the message check rules out added text
  // around it.
  EXPECT_TRUE(corvex::Is(err, broken));
  EXPECT_EQ(err.Message(), "disk full") << "returned unchanged";

  MemoryWriter shortWriter;
  // The writer takes one of the two bytes and returns no error, so the processor must compare put
  // with the size it asked for to notice the loss.
  shortWriter.limit = 1;
  err = p->SaveCustomState(shortWriter);
  EXPECT_TRUE(corvex::vst3::IsKind(err, corvex::vst3::ErrShortWrite)) << err.Message();
}

TEST(CoilwarmState, LoadAcceptsOnlyValidRecords) {
  enum Result { Ok, Invalid, EndOfData, UnexpectedEnd };
  const struct {
    std::vector<uint8_t> bytes;
    // A flag of 1 is valid only for editions 2 and 3, the ones whose damping starts unassigned;
    // the others refuse it even though the version is right. A flag above 1 is refused everywhere.
    Result perEdition[kEditions];
  } cases[] = {
      {{1, 1}, {Invalid, Invalid, Ok, Ok, Invalid}},
      {{1, 0}, {Ok, Ok, Ok, Ok, Ok}},
      {{1, 0, 7, 7}, {Ok, Ok, Ok, Ok, Ok}},
      {{2, 0}, {Invalid, Invalid, Invalid, Invalid, Invalid}},
      {{0, 0}, {Invalid, Invalid, Invalid, Invalid, Invalid}},
      {{1, 2}, {Invalid, Invalid, Invalid, Invalid, Invalid}},
      {{1, 255}, {Invalid, Invalid, Invalid, Invalid, Invalid}},
      {{}, {EndOfData, EndOfData, EndOfData, EndOfData, EndOfData}},
      {{1}, {UnexpectedEnd, UnexpectedEnd, UnexpectedEnd, UnexpectedEnd, UnexpectedEnd}},
  };
  for (const auto& c : cases) {
    for (uint8_t e = 0; e < kEditions; ++e) {
      // With a chunk of 1 the two-byte record arrives in two reads, so the loader has to keep
      // reading until it has both bytes and may not take a short read for the end.
      for (size_t chunk : {size_t{1}, SIZE_MAX}) {
        for (bool editedBefore : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "edition " << int(e) << " bytes " << c.bytes.size() << " first "
                                            << (c.bytes.empty() ? -1 : c.bytes[0]) << " chunk " << chunk
                                            << " edited " << editedBefore);
          auto p = newProcessor(e);
          // Gives a load something to overwrite. In editions 0, 1 and 4 this edit sets no flag, so
          // both passes start from false there.
          if (editedBefore) p->ControllerParameterChanged(1, 0.5);
          const bool before = p->dampingEdited();
          MemoryReader r(c.bytes, chunk);
          Error err = p->LoadCustomState(r);
          switch (c.perEdition[e]) {
            case Ok:
              EXPECT_FALSE(err) << err.Message();
              // The flag is replaced, not merged: loading {1, 0} over an edited processor clears
              // it. Reading bytes[1] is fine here because each row with an Ok result has at least
              // two bytes.
              EXPECT_EQ(p->dampingEdited(), c.bytes[1] == 1);
              EXPECT_EQ(r.pos, 2u) << "bytes after the first two are not read";
              // Goes on to the next combination and so skips the check after the switch, which
              // holds only for refused records.
              continue;
            case Invalid: EXPECT_EQ(err.Message(), "Coilwarm: invalid damping state"); break;
            // An empty stream must stay distinguishable from a cut one: no bytes give ErrEOF, one
            // byte gives ErrUnexpectedEOF.
            case EndOfData: EXPECT_TRUE(corvex::Is(err, corvex::plugin::ErrEOF)) << err.Message(); break;
            case UnexpectedEnd:
              EXPECT_TRUE(corvex::Is(err, corvex::plugin::ErrUnexpectedEOF)) << err.Message();
              break;
          }
          // Requires the loader to check the whole record before it stores anything; setting the
          // flag first and validating later would fail here when the processor was edited before.
          EXPECT_EQ(p->dampingEdited(), before) << "a refused record changes nothing";
        }
      }
    }
  }
}

TEST(CoilwarmState, LoadReturnsTheStreamsOwnError) {
  auto p = newProcessor(3);
  MemoryReader r({1, 1});
  const Error broken = Error::New("stream broke");
  // The stored bytes would load in edition 3, so the result can come only from the read error,
  // which must not be turned into an end-of-data or invalid-state error.
  r.fail = broken;
  Error err = p->LoadCustomState(r);
  EXPECT_TRUE(corvex::Is(err, broken));
  EXPECT_EQ(err.Message(), "stream broke");
}

TEST(CoilwarmState, SavedStateLoadsBack) {
  auto source = newProcessor(3);
  source->AutomationParameterChanged(1, 0.1);
  MemoryWriter w;
  ASSERT_FALSE(source->SaveCustomState(w));
  auto target = newProcessor(3);
  MemoryReader r(w.bytes);
  ASSERT_FALSE(target->LoadCustomState(r));
  EXPECT_TRUE(target->dampingEdited());
  // The record carries the flag but no parameter value, so the text at the minimum is where a
  // restored edit becomes visible: 10 instead of 0.
  EXPECT_EQ(target->GetParameters()->Get(1)->FormatValue(0.0), "10");
}

// --- Initialize -------------------------------------------------------------

TEST(CoilwarmInitialize, RefusesRatesThatAreNotPositiveSinglePrecisionValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    // Each rate must be judged as a double, before conversion: 3.4028235e38 is just above FLT_MAX
    // yet would round down to it. At the other end 1e-46 is positive but lies below half the
    // smallest subnormal float, about 7e-47 short of nothing usable, and becomes 0.
    double rate;
    const char* message;
  } cases[] = {
      {0.0, "Coilwarm: invalid sample rate 0"},
      {-0.0, "Coilwarm: invalid sample rate -0"},
      {-48000.0, "Coilwarm: invalid sample rate -48000"},
      {-1e39, "Coilwarm: invalid sample rate -1e+39"},
      {NAN, "Coilwarm: invalid sample rate NaN"},
      {inf, "Coilwarm: invalid sample rate +Inf"},
      {-inf, "Coilwarm: invalid sample rate -Inf"},
      {1e39, "Coilwarm: invalid sample rate 1e+39"},
      {3.4028235e38, "Coilwarm: invalid sample rate 3.4028235e+38"},  // would round to FLT_MAX: still refused
      {1e-46, "Coilwarm: invalid sample rate 1e-46"},  // 0 in single precision
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto p = newProcessor(4);
    EXPECT_FALSE(p->engineRate().has_value()) << "no engine before the first Initialize";
    // A good engine is set up first so that the refusal has something to preserve; the rate must
    // still read 44100 afterwards.
    ASSERT_FALSE(p->Initialize(44100.0, 512));
    Error err = p->Initialize(c.rate, 512);
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_EQ(p->engineRate(), 44100.0) << "the previous engine stays";
  }
}

TEST(CoilwarmInitialize, TheEngineRunsAtTheRateRoundedToSinglePrecision) {
  const struct {
    // The last two rows are the edges of the accepted range: FLT_MAX itself, and 1e-45, which lies
    // above half the smallest subnormal, about 7e-46, and so rounds up to it instead of to 0.
    double rate, engineRate;
  } cases[] = {
      {48000.0, 48000.0},
      {44100.7, static_cast<double>(44100.7f)},
      {3.4028234663852886e38, 3.4028234663852886e38},
      {1e-45, static_cast<double>(std::numeric_limits<float>::denorm_min())},
  };
  for (const auto& c : cases) {
    for (uint8_t e = 0; e < kEditions; ++e) {
      auto p = newProcessor(e);
      // A maximum block size of 0 is accepted too.
      EXPECT_FALSE(p->Initialize(c.rate, 0)) << c.rate;
      EXPECT_EQ(p->engineRate(), c.engineRate) << c.rate;
    }
  }
  // Pins the rounded value as a number. Floats near 44100 are 1/256 apart, and 179/256 =
  // 0.69921875 is the step nearest to 0.7.
  EXPECT_EQ(static_cast<double>(44100.7f), 44100.69921875);
}

// Views over caller-owned channels, as the process call builds them.
struct block {
  std::vector<std::vector<float>> inputs, outputs;
  block(size_t in, size_t out, size_t n) : inputs(in, std::vector<float>(n)), outputs(out, std::vector<float>(n)) {}
  // The context gets views, not copies, so the block must outlive its use and its channels must
  // not be resized afterwards. Clearing first lets the call replace earlier views.
  void into(corvex::process::Context& ctx) {
    ctx.Input.clear();
    ctx.Output.clear();
    for (auto& c : inputs) ctx.Input.emplace_back(c);
    for (auto& c : outputs) ctx.Output.emplace_back(c);
  }
};

TEST(CoilwarmProcess, SilenceWithoutEngineOrWithOtherChannelCounts) {
  const struct {
    size_t inputs, outputs;
    bool initialized;
  } cases[] = {{2, 2, false}, {1, 2, true}, {2, 3, true}, {0, 2, true}, {2, 1, true}, {3, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.inputs << " in, " << c.outputs << " out, engine "
                                      << c.initialized);
    auto p = newProcessor(4);
    if (c.initialized) {
      ASSERT_FALSE(p->Initialize(48000.0, 64));
    }
    auto ctx = corvex::process::NewContext(64, p->GetParameters());
    block b(c.inputs, c.outputs, 64);
    for (auto& ch : b.inputs) std::fill(ch.begin(), ch.end(), 0.5f);
    // Outputs start at 1 so that zeros afterwards prove they were written, and inputs at 0.5 so
    // that an accidental write to them shows.
    for (auto& ch : b.outputs) std::fill(ch.begin(), ch.end(), 1.0f);
    b.into(*ctx);
    ctx->SetNumSamples(16);  // shorter than the views: still all of them zeroed
    p->ProcessAudio(*ctx);
    for (auto& ch : b.outputs) EXPECT_EQ(ch, std::vector<float>(64, 0.0f));
    for (auto& ch : b.inputs) EXPECT_EQ(ch, std::vector<float>(64, 0.5f)) << "input untouched";
  }
}

TEST(CoilwarmProcess, InPlaceGivesTheSameOutputAsSeparateBuffers) {
  for (uint8_t e = 0; e < kEditions; ++e) {
    SCOPED_TRACE(static_cast<int>(e));
    auto separate = newProcessor(e), inPlace = newProcessor(e);
    ASSERT_FALSE(separate->Initialize(44100.0, 256));
    ASSERT_FALSE(inPlace->Initialize(44100.0, 256));
    auto ctxA = corvex::process::NewContext(256, separate->GetParameters());
    auto ctxB = corvex::process::NewContext(256, inPlace->GetParameters());
    // The second block starts with empty channels and receives its 256 samples from the copy
    // below. Its views are taken after that copy, since the assignment allocates new storage.
    block a(2, 2, 256), b(2, 2, 0);
    for (size_t i = 0; i < 256; ++i) {
      // A repeatable signal within about -0.4 to 0.49 on the left and -0.5 to 0.49 on the right.
      // The channels differ, so swapped or shared channel memories would show.
      a.inputs[0][i] = 0.9f * static_cast<float>((i * 37) % 101) / 101.0f - 0.4f;
      a.inputs[1][i] = static_cast<float>((i * 53) % 89) / 89.0f - 0.5f;
    }
    b.inputs = a.inputs;
    a.into(*ctxA);
    ctxB->Input = {corvex::process::ChannelView(b.inputs[0]), corvex::process::ChannelView(b.inputs[1])};
    // Input and output are now the same views, so each output sample overwrites the input at its
    // place.
    ctxB->Output = ctxB->Input;
    for (int i = 0; i < 3; ++i) {  // the second and third blocks run on the first one's memories
      separate->ProcessAudio(*ctxA);
      inPlace->ProcessAudio(*ctxB);
      EXPECT_EQ(a.outputs[0], b.inputs[0]);
      EXPECT_EQ(a.outputs[1], b.inputs[1]);
      // The in-place block has already replaced its input with its output; copying here feeds both
      // processors the same next block. The sizes match, so the samples go into the storage that
      // ctxA's views refer to.
      a.inputs = a.outputs;
    }
    // Without this, two processors that both fell back to silence would pass the comparison.
    EXPECT_NE(a.outputs[0], std::vector<float>(256, 0.0f));
  }
}

TEST(CoilwarmProcess, InitializeReplacesTheEngineWithAFreshOne) {
  auto p = newProcessor(0);
  ASSERT_FALSE(p->Initialize(48000.0, 64));
  auto ctx = corvex::process::NewContext(64, p->GetParameters());
  block b(2, 2, 64);
  std::fill(b.inputs[0].begin(), b.inputs[0].end(), 0.5f);
  b.into(*ctx);
  p->ProcessAudio(*ctx);
  const std::vector<float> first = b.outputs[0];
  p->ProcessAudio(*ctx);
  // The input is the same constant for both calls, so only memories carried over from the first
  // block can make the outputs differ.
  EXPECT_NE(b.outputs[0], first) << "the engine keeps its memories between blocks";
  ASSERT_FALSE(p->Initialize(48000.0, 64));
  EXPECT_EQ(p->retiredEngines(), 0u) << "no process call held the old engine";
  p->ProcessAudio(*ctx);
  EXPECT_EQ(b.outputs[0], first) << "all memories at zero again";
  // The refused call leaves the engine with the memories of the block just processed, so the next
  // output differs from a fresh start. Had it been replaced, the output would equal first again.
  EXPECT_TRUE(p->Initialize(-1.0, 64));
  p->ProcessAudio(*ctx);
  EXPECT_NE(b.outputs[0], first) << "a refused rate keeps the running engine";
}

// A processor of edition `e` at 48 kHz with a stereo block of `n` frames.
struct running {
  std::unique_ptr<coilwarm::processor> p;
  std::shared_ptr<corvex::process::Context> ctx;
  block b;
  running(uint8_t e, size_t n) : p(newProcessor(e)), b(2, 2, n) {
    // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT.
    EXPECT_FALSE(p->Initialize(48000.0, static_cast<int32_t>(n)));
    ctx = corvex::process::NewContext(static_cast<int32_t>(n), p->GetParameters());
    // The views are set once; run copies new samples into the same storage, so they stay valid
    // from block to block.
    b.into(*ctx);
  }
  // One block of `in` from frame `at`; returns its output.
  std::vector<std::vector<float>> run(const coilwarm::testing::stereo& in, size_t at) {
    // The caller must leave at least a full block of frames from this position, as the length is
    // not checked.
    std::copy_n(in.left.begin() + static_cast<ptrdiff_t>(at), b.inputs[0].size(), b.inputs[0].begin());
    std::copy_n(in.right.begin() + static_cast<ptrdiff_t>(at), b.inputs[1].size(), b.inputs[1].begin());
    p->ProcessAudio(*ctx);
    // Returned by value, so a result kept by a test survives the next run.
    return b.outputs;
  }
};

TEST(CoilwarmProcess, OneBadSampleSpoilsOnlyItsOwnBlock) {
  // Per edition a NaN, an infinity and 1e30 in the second of three blocks:
  // the third block is what a new instance makes of it (where 1e30 leaves
  // huge finite memories, its block's output overflowed). At the block's
  // last frame the bad sample may not reach that block's output yet (the
  // filters' delay): the memories alone then show it.
  using coilwarm::testing::noise;
  const float bads[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
  for (uint8_t e = 0; e < kEditions; ++e) {
    for (float bad : bads) {
      for (size_t n : {size_t{24}, size_t{256}}) {
        for (size_t at : {size_t{3}, n - 1}) {
          SCOPED_TRACE(::testing::Message()
                       << "edition " << static_cast<int>(e) << " bad " << bad << " block " << n << " at " << at);
          coilwarm::testing::stereo in = noise(3 * n, 8u);
          // Frame at of the second block, right channel only; the first and third blocks stay
          // ordinary noise.
          in.right[n + at] = bad;
          running a(e, n), fresh(e, n);
          a.run(in, 0);
          const auto second = a.run(in, n);
          if (at != 3 && bad == 1e30f) continue;  // huge but finite memories: the next test's case
          if (at == 3) {
            // At frame 3 the sample has at least 20 frames left to reach the output. One
            // non-finite channel at the block's end is enough, since the bad sample entered only
            // one side.
            EXPECT_FALSE(std::isfinite(second[0].back()) && std::isfinite(second[1].back()))
                << "the block that carried the bad sample is the engine's own output";
          }
          const auto third = a.run(in, 2 * n);
          // The fresh instance sees only the third block, so equality means the other one went
          // back to its starting memories. It also rules out NaN, which does not compare equal to
          // itself.
          const auto clean = fresh.run(in, 2 * n);
          EXPECT_EQ(third, clean);
        }
      }
    }
  }
}

bool holdsNonFinite(const std::vector<std::vector<float>>& out) {
  for (const auto& channel : out) {
    for (float v : channel) {
      if (!std::isfinite(v)) return true;
    }
  }
  return false;
}

TEST(CoilwarmProcess, AHugeFiniteSampleEndsWithTheFirstNonFiniteBlock) {
  // One huge finite sample (from 1e17, about +340 dBFS) in the second
  // block's right channel (whose output overflows before the left's). The
  // double-precision editions keep finite memories far above the single-
  // precision range, so some block rounds to infinity; the block after the
  // first such one is what a new instance makes of it, and no later block
  // holds a non-finite sample. Blocks of 24 frames run the two-lane path, of
  // 256 the scheduled.
  using coilwarm::testing::noise;
  constexpr size_t kBlocks = 8;
  for (uint8_t e = 0; e < kEditions; ++e) {
    for (float bad : {1e17f, 1e20f, 1e38f, -1e38f, std::numeric_limits<float>::max()}) {
      for (size_t n : {size_t{24}, size_t{256}}) {
        for (size_t at : {size_t{5}, n - 1}) {
          SCOPED_TRACE(::testing::Message()
                       << "edition " << static_cast<int>(e) << " bad " << bad << " block " << n << " at " << at);
          coilwarm::testing::stereo in = noise(kBlocks * n, 9u);
          in.right[n + at] = bad;
          running a(e, n);
          std::vector<std::vector<std::vector<float>>> out;
          for (size_t b = 0; b < kBlocks; ++b) out.push_back(a.run(in, b * n));
          // kBlocks stands for none found and doubles as the loop's condition, so the search stops
          // at the first non-finite block.
          size_t first = kBlocks;
          for (size_t b = 0; b < kBlocks && first == kBlocks; ++b) {
            if (holdsNonFinite(out[b])) first = b;
          }
          if (coilwarm::editions[e].mode != coilwarm::processingMode::modeIsolating) {
            // Below the last index, so at least one block follows the overflow and the recovery
            // checks really run in these editions.
            EXPECT_LT(first, kBlocks - 1) << "overflows in the single-precision rounding";
          }
          // The isolating edition may stay finite throughout, and an overflow in the last block
          // has no successor to compare; both cases end here.
          if (first >= kBlocks - 1) continue;
          running fresh(e, n);
          // With first = 2, block 3 must match a fresh instance given block 3 alone, and blocks 3
          // to 7 must hold finite samples.
          EXPECT_EQ(out[first + 1], fresh.run(in, (first + 1) * n));
          for (size_t b = first + 1; b < kBlocks; ++b) EXPECT_FALSE(holdsNonFinite(out[b])) << "block " << b;
        }
      }
    }
  }
}

TEST(CoilwarmProcess, AShortOutputViewIsNeverWrittenPast) {
  // The host says 64 frames; the second output view holds 40 of a larger
  // buffer, whose tail must keep its marks.
  for (uint8_t e = 0; e < kEditions; ++e) {
    SCOPED_TRACE(static_cast<int>(e));
    auto p = newProcessor(e);
    ASSERT_FALSE(p->Initialize(48000.0, 64));
    auto ctx = corvex::process::NewContext(64, p->GetParameters());
    block b(2, 2, 64);
    for (auto& ch : b.inputs) std::fill(ch.begin(), ch.end(), 0.25f);
    // 7 marks unwritten samples: a constant input of 0.25 is not expected to produce it, so a
    // remaining 7 means the frame was not touched.
    for (auto& ch : b.outputs) std::fill(ch.begin(), ch.end(), 7.0f);
    b.into(*ctx);
    ctx->Output[1] = corvex::process::ChannelView(b.outputs[1]).subspan(0, 40);
    // The frame count still claims 64, so the processor has to take the smallest of it and the
    // view lengths, here 40.
    ctx->SetNumSamples(64);
    p->ProcessAudio(*ctx);
    for (size_t i = 0; i < 40; ++i) ASSERT_NE(b.outputs[1][i], 7.0f) << i;
    for (size_t i = 40; i < 64; ++i) ASSERT_EQ(b.outputs[1][i], 7.0f) << i;
    for (size_t i = 40; i < 64; ++i) ASSERT_EQ(b.outputs[0][i], 7.0f) << "both channels stop at the shortest view " << i;
  }
}

TEST(CoilwarmProcess, TheQuietStateSettlesAfterTheBlocks) {
  // A signal, then 12 s of silence in 512-frame blocks: modeX86's memories
  // that could still be subnormal are exact zeros.
  using namespace coilwarm::testing;
  for (uint8_t e : {0, 2}) {
    SCOPED_TRACE(static_cast<int>(e));
    const stereo in = join(noise(4608), silence(48000 * 12));
    running r(e, 512);
    // 4608 + 576000 frames make exactly 1134 blocks of 512, so no silence is left over at the end.
    for (size_t at = 0; at + 512 <= in.size(); at += 512) r.run(in, at);
    const coilwarm::transformer* engine = r.p->currentEngine();
    ASSERT_NE(engine, nullptr);
    for (const coilwarm::transformerChannel& c : engine->channels) {
      // Comparing bits is stricter than comparing with 0.0: a negative zero or a subnormal left in
      // the state fails. The section memories below are compared by value, where a negative zero
      // passes.
      EXPECT_EQ(std::bit_cast<uint64_t>(c.high.state), 0u);
      EXPECT_EQ(std::bit_cast<uint64_t>(c.low.state), 0u);
      for (const corvex::dsp::biquad::Section& s : c.up.branches[1]) {
        EXPECT_EQ(s.d0, 0.0);
        EXPECT_EQ(s.d1, 0.0);
      }
    }
  }
}

}  // namespace
