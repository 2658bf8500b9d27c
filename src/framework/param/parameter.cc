/*
 * Converts between plain and normalized values and keeps the current one as atomic bits. The
 * setters drop non-finite input, store the rest normalized and limited, then hand its plain
 * equivalent to the attached smoother. Plain reads and display text come back through Denormalize,
 * parsed text goes through Normalize. Smoothers are owned by a list and published through an
 * atomic pointer.
 */
#include "framework/param/parameter.h"

#include <bit>
#include <cmath>

#include "base/crmath/crmath.h"
#include "base/format.h"
#include "framework/param/number_text.h"

namespace corvex::param {

namespace {

// Below this factor the logarithmic curve is indistinguishable from the line.
constexpr double kMinLogFactor = 2.220446049250313e-16;  // 2^-52

bool isFinite(double x) { return std::isfinite(x); }

// Limits x to [0, 1]; NaN gives 0, so no curve ever returns NaN from it.
double clamp01(double x) {
  // NaN fails this comparison, so the negated form catches it; testing x <= 0.0 would let NaN fall
  // through to 1.
  if (!(x > 0.0)) return 0.0;
  return x < 1.0 ? x : 1.0;
}

}  // namespace

Parameter::Parameter(uint32_t id, std::string name)
    : ID(id), Name(name), ShortName(std::move(name)), value_(std::bit_cast<uint64_t>(0.0)) {}

double Parameter::Normalize(double plain) const {
  if (std::isnan(plain)) return 0.0;
  // Steps lie 1 apart from Min, so Max plays no part: with Min 0 and StepCount 4, plain 3 gives
  // 0.75.
  if (StepCount >= 1) return clamp01((plain - Min) / static_cast<double>(StepCount));
  if (Max <= Min) return 0.0;
  double t = clamp01((plain - Min) / (Max - Min));
  // With factor 3, t = 1/3 gives ln 2 / ln 4 = 0.5. The ends skip the logarithm and stay exactly 0
  // and 1.
  if (logarithmicFactor_ > kMinLogFactor && t > 0.0 && t < 1.0) {
    return crmath::log1p(logarithmicFactor_ * t) / logarithmicScale_;
  }
  return t;
}

double Parameter::Denormalize(double normalized) const {
  double n = clamp01(normalized);  // NaN becomes 0 here
  if (StepCount >= 1) return std::round(static_cast<double>(StepCount) * n) + Min;
  if (!(logarithmicFactor_ > 0.0)) return n * (Max - Min) + Min;
  if (n == 0.0) return Min;
  if (n == 1.0) return Max;
  double t = n;
  if (logarithmicFactor_ > kMinLogFactor) {
    // Inverts Normalize: with factor 3, 0.5 gives (2 - 1) / 3 = 1/3.
    t = clamp01(crmath::expm1(n * logarithmicScale_) / logarithmicFactor_);
  }
  double plain = t * (Max - Min) + Min;
  return plain < Max ? plain : Max;
}

void Parameter::SetNormalized(double normalized) {
  if (!isFinite(normalized)) return;
  double n = clamp01(normalized);
  // A release store, not a locked exchange: the process call sets one per
  // automation point, and readers only need the value itself.
  value_.store(std::bit_cast<uint64_t>(n), std::memory_order_release);
  if (param::Smoother* s = smoother_.load()) s->SetTarget(Denormalize(n));
}

void Parameter::SetPlain(double plain) {
  // Must come before Normalize, which turns NaN into 0 and would thus overwrite the current value.
  if (!isFinite(plain)) return;
  SetNormalized(Normalize(plain));
}

double Parameter::GetNormalized() const { return std::bit_cast<double>(value_.load()); }

double Parameter::GetPlain() const { return Denormalize(GetNormalized()); }

std::string Parameter::FormatValue(double normalized) const {
  double plain = Denormalize(normalized);
  if (formatFunc_) return formatFunc_(plain);
  return FormatFixed(plain, StepCount <= 0 ? 2 : 0);
}

std::pair<double, Error> Parameter::ParseValue(std::string_view text) const {
  auto [plain, err] = parseFunc_ ? parseFunc_(text) : parseNumber(text);
  if (err) return {0.0, err};
  return {Normalize(plain), Error()};
}

void Parameter::SetFormatter(FormatFunc format, ParseFunc parse) {
  formatFunc_ = std::move(format);
  parseFunc_ = std::move(parse);
}

param::Smoother* Parameter::EnableSmoothing(SmoothingType type, double rateMs) {
  // Growing the list moves only the owning pointers, so addresses already handed out stay valid.
  smoothers_.push_back(std::make_unique<param::Smoother>(type, rateMs, GetPlain()));
  param::Smoother* s = smoothers_.back().get();
  attachSmoother(s);
  return s;
}

void Parameter::DisableSmoothing() { attachSmoother(nullptr); }

void Parameter::attachSmoother(param::Smoother* smoother) { smoother_.store(smoother); }

param::Smoother* Parameter::Smoother() const { return smoother_.load(); }

double Parameter::SmoothedValue() const {
  // One load serves both the test and the call, so a concurrent DisableSmoothing cannot slip a
  // null in between.
  if (param::Smoother* s = smoother_.load()) return s->Value();
  return GetPlain();
}

double Parameter::Advance() {
  if (param::Smoother* s = smoother_.load()) return s->Next();
  return GetPlain();
}

}  // namespace corvex::param
