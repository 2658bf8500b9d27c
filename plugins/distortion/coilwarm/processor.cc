/*
 * Runs one edition: the constructor registers the parameters of its table row, Initialize builds
 * and publishes a signal engine for a sample rate, and ProcessAudio picks up that engine, turns
 * the parameters into filter frequencies and runs the block through it. The main and audio threads
 * share the published engine and the atomic damping-edited flag. In the retained editions that
 * flag, set by edits and carried in the custom state, decides whether damping at its minimum
 * counts as unassigned, which changes both its text and its frequency. Until an Initialize has
 * succeeded, ProcessAudio only clears the context.
 */
#include "processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "base/format.h"
#include "display_digits.h"
#include "framework/param/builder.h"
#include "framework/process/context.h"
#include "vst3/errors.h"

namespace coilwarm {

namespace {

constexpr double kMaxFloat = 3.4028234663852886e38;  // largest finite single-precision value
constexpr uint8_t kStateVersion = 1;
constexpr uint8_t kRetainedX64 = 3;  // the edition whose DC display is rounded first

const specification& editionRow(uint8_t number) {
  if (number >= kEditionCount) throw std::out_of_range("coilwarm: no edition " + std::to_string(number));
  return editions[number];
}

void mustAdd(corvex::param::Registry& registry, const corvex::param::ParameterPtr& p) {
  if (corvex::Error err = registry.Add(p)) throw std::logic_error("coilwarm: " + err.Message());
}

}  // namespace

processor::processor(uint8_t number) : buses_(corvex::bus::Stereo()), spec_(editionRow(number)) {
  const bool roundDC = number == kRetainedX64;
  auto formatDC = [roundDC](double x) {
    // Rounding to four decimals first can create a tie: 12.12499996 becomes 12.125 and shows as
    // 12.13, where the other editions show 12.12.
    if (roundDC) x = roundHalfEven(x * 10000.0) / 10000.0;
    return displayDigits(4, x);
  };
  // The builder reports nothing for these fixed descriptions; its report
  // is not acted on.
  dc_ = corvex::param::New(kDCParameterID, "DC Filter Freq.")
            .ShortName("DC Frq.")
            .Symbol("dc_filter_freq")  // LV2 sessions store it: never change it
            .Range(1, 100)
            .Default(12)
            .Logarithmic(100)
            .Unit("Hz")
            .Formatter(formatDC, nullptr)
            .TryBuild()
            .first;
  mustAdd(parameters_, dc_);
  if (spec_.exposesDamping) {
    // The formatter refers to this processor, which owns the registry and
    // so every use of the parameter.
    damping_ = corvex::param::New(kDampingParameterID, "Damping Freq,")
                   .ShortName("Damping")
                   .Symbol("damping_freq")
                   .Range(10, 16)
                   .Default(spec_.unassignedDamp ? 10 : 12)
                   .Logarithmic(2)
                   .Unit("kHz")
                   .Formatter([this](double x) { return formatDamping(x); }, nullptr)
                   .TryBuild()
                   .first;
    mustAdd(parameters_, damping_);
  }
}

std::string processor::formatDamping(double x) const {
  // An unassigned damping control shows 0 at its minimum until first touched.
  if (spec_.unassignedDamp && x == damping_->Min && !dampEdited_.load()) return "0";
  return displayDigits(3, x);
}

bool processor::IsUnassigned(uint32_t id) {
  // The first test also guards the pointer: damping_ is null in editions without the parameter,
  // and those never pass it.
  return HasUnassignedState(id) && !dampEdited_.load() && damping_->GetNormalized() == 0.0;
}

void processor::SetAssigned(uint32_t id, bool assigned) {
  if (HasUnassignedState(id)) dampEdited_.store(assigned);
}

void processor::markDampingEdit(uint32_t id) {
  // Edits only ever set the flag; SetAssigned and LoadCustomState can clear it. It stays false
  // outside the retained editions, so their saved flag byte is 0, the one value they accept back.
  if (spec_.unassignedDamp && id == kDampingParameterID) dampEdited_.store(true);
}

corvex::Error processor::Initialize(double sampleRate, int32_t /*maxBlockSize: not used*/) {
  // Negative rates are refused before the narrowing, which would be
  // undefined below the float range; they could never round above 0.
  if (std::isnan(sampleRate) || sampleRate > kMaxFloat || !(sampleRate > 0.0) ||
      !(static_cast<float>(sampleRate) > 0.0f)) {
    // The last test catches a positive rate too small for single precision: 1e-50 narrows to 0.
    return corvex::Errorf("Coilwarm: invalid sample rate %g", sampleRate);
  }
  // Frees what an earlier replacement left to a process call, even when
  // this call refuses.
  engine_.Collect();
  auto [engine, err] = newTransformer(toSingle(sampleRate), spec_);
  if (err) return err;
  // Published only after the error check, so a failed build leaves the running engine in place.
  engine_.Publish(std::move(engine));
  return corvex::Error();
}

std::optional<double> processor::engineRate() const {
  corvex::process::Published<transformer>::Reader reader(engine_);
  if (reader.get() == nullptr) return std::nullopt;
  return reader.get()->rate;
}

void processor::ProcessAudio(corvex::process::Context& context) {
  // The reader lives until the function returns, which keeps the engine from being freed if
  // Initialize replaces it during the call.
  corvex::process::Published<transformer>::Reader reader(engine_);
  transformer* engine = reader.get();
  if (engine == nullptr || context.Input.size() != 2 || context.Output.size() != 2) {
    context.Clear();
    return;
  }
  const double v = dc_->GetNormalized();
  // Compared as bits: the memo's initial all-ones pattern is a NaN, so the first ordinary value
  // misses and fills it.
  if (std::bit_cast<uint64_t>(v) != dcMemo_.valueBits) {
    dcMemo_ = {std::bit_cast<uint64_t>(v), dcFrequency(v, dc_->DefaultValue)};
  }
  dampingSetting damping = kFixedDamping;
  if (damping_) {
    const double d = damping_->GetNormalized();
    // Read once, so the memo's key and its result agree even if another thread changes the flag
    // meanwhile.
    const bool edited = dampEdited_.load();
    if (std::bit_cast<uint64_t>(d) != dampingMemo_.valueBits || edited != dampingMemo_.edited) {
      dampingMemo_ = {std::bit_cast<uint64_t>(d), edited,
                      dampingFrequency(spec_, d, damping_->DefaultValue, edited)};
    }
    damping = dampingMemo_.setting;
  }
  // Passed on in each call, not just after a memo miss, because the memos outlive a replaced
  // engine.
  engine->configure(damping.assigned, dcMemo_.frequency, damping.frequency);

  // The process call sizes every view for the block; never run past one.
  const auto& in = context.Input;
  const auto& out = context.Output;
  // A negative count becomes 0 here; the cast alone would turn -1 into a huge size.
  size_t n = static_cast<size_t>(std::max<int64_t>(context.NumSamples(), 0));
  n = std::min({n, in[0].size(), in[1].size(), out[0].size(), out[1].size()});
  engine->process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), n);
  // Covers the n output samples just written, so it has to follow process.
  engine->recoverNonFinite(out[0].data(), out[1].data(), n);
  engine->settleQuietState();
}

corvex::Error processor::SaveCustomState(corvex::plugin::ByteWriter& writer) {
  const uint8_t bytes[2] = {kStateVersion, static_cast<uint8_t>(dampEdited_.load() ? 1 : 0)};
  size_t put = 0;
  if (corvex::Error err = writer.Write(bytes, sizeof bytes, put)) return err;
  // A write that stops early without an error is still reported, so a cut-off state does not pass
  // as saved.
  if (put < sizeof bytes) return corvex::vst3::MakeError(corvex::vst3::ErrShortWrite);
  return corvex::Error();
}

corvex::Error processor::LoadCustomState(corvex::plugin::ByteReader& reader) {
  uint8_t bytes[2] = {};
  if (corvex::Error err = corvex::plugin::ReadFull(reader, bytes, sizeof bytes)) return err;
  const bool validFlag = bytes[1] == 0 || (bytes[1] == 1 && spec_.unassignedDamp);
  // Both bytes are checked before the flag is stored, so a refused state changes nothing. {1, 0}
  // loads in every edition, {1, 1} only in the retained ones.
  if (bytes[0] != kStateVersion || !validFlag) return corvex::Error::New(kInvalidDampingState);
  dampEdited_.store(bytes[1] == 1);
  return corvex::Error();
}

corvex::plugin::FactoryProgramList processor::FactoryPrograms() {
  corvex::plugin::FactoryProgramList list;
  list.ID = 0;
  list.Name = "Factory Programs";
  // The first ID after the edition's own parameters: 2 where damping holds 1, else 1.
  list.ParameterID = spec_.exposesDamping ? 2 : 1;
  list.Names = {"Default"};
  list.DefaultIndex = 0;
  return list;
}

std::unique_ptr<processor> newProcessor(uint8_t number) { return std::make_unique<processor>(number); }

}  // namespace coilwarm
