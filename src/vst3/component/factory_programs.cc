#include "vst3/component/factory_programs.h"

#include <cmath>

#include "framework/param/program_parameter.h"
#include "vst3/errors.h"

namespace corvex::bridge {

namespace {

Error invalidArgument() { return vst3::MakeError(vst3::ErrInvalidArgument); }

}  // namespace

factoryPrograms::factoryPrograms(plugin::FactoryProgramList list, param::ParameterPtr parameter,
                                 std::function<void(int32_t)> apply)
    : list_(std::move(list)), parameter_(std::move(parameter)), apply_(std::move(apply)) {}

std::pair<int32_t, bool> factoryPrograms::index(double normalized) const {
  if (!std::isfinite(normalized)) return {0, false};
  double limited = normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized);
  // Stepped denormalization rounds half away from zero; one program maps
  // everything to 0.
  return {static_cast<int32_t>(std::trunc(parameter_->Denormalize(limited))), true};
}

void factoryPrograms::applyIndex(int32_t i) {
  const auto shown = static_cast<int32_t>(std::trunc(parameter_->GetPlain()));
  if (i == shown) return;
  apply_(i);
  parameter_->SetPlain(static_cast<double>(i));
}

Error factoryPrograms::selectFromController(double normalized) {
  auto [n, valid] = index(normalized);
  if (!valid) return invalidArgument();
  uint32_t s = selection_.load();
  for (;;) {
    if ((s & kSelectionProcessing) != 0) {
      // Processing: leave it to the audio thread, replacing an earlier choice.
      const uint32_t pending = (static_cast<uint32_t>(n) + 1) | kSelectionProcessing;
      if (selection_.compare_exchange_weak(s, pending)) return Error();
    } else {
      if (selection_.compare_exchange_weak(s, 0)) break;
    }
  }
  applyIndex(n);
  return Error();
}

void factoryPrograms::applyPending(std::span<const process::ParameterChange> changes) {
  uint32_t s = selection_.load();
  if ((s & kSelectionPendingMask) == 0) return;
  const auto pending = static_cast<int32_t>((s & kSelectionPendingMask) - 1);
  bool blockSelectsAnother = false;
  for (const process::ParameterChange& change : changes) {
    if (change.ParamID != list_.ParameterID) continue;
    auto [m, valid] = index(change.Value);
    if (!valid) continue;
    if (m == pending) {
      // The block's automation makes the same choice at its own offset:
      // drop ours so the processor hears it once.
      selection_.compare_exchange_strong(s, s & kSelectionProcessing);
      return;
    }
    blockSelectsAnother = true;
  }
  // The host's automation wins this block; ours is tried again later.
  if (blockSelectsAnother) return;
  // A failed swap means the controller changed its choice meanwhile; the
  // next block handles the new state.
  if (selection_.compare_exchange_strong(s, s & kSelectionProcessing)) applyIndex(pending);
}

std::pair<std::unique_ptr<factoryPrograms>, Error> newFactoryPrograms(plugin::FactoryProgramProvider& provider,
                                                                      param::Registry* registry) {
  plugin::FactoryProgramList list = provider.FactoryPrograms();
  auto [parameter, err] = param::RegisterProgramParameter(list, registry, invalidArgument());
  if (err) return {nullptr, err};
  auto apply = [p = &provider](int32_t i) { p->ApplyFactoryProgram(i); };
  return {std::make_unique<factoryPrograms>(std::move(list), std::move(parameter), std::move(apply)), Error()};
}

}  // namespace corvex::bridge
