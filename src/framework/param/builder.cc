/*
 * Fills in one Parameter through chained setters that work on a shared State. Steps, Default and
 * Logarithmic turn down a bad argument by recording an error and keeping the previous value; the
 * other setters store what they get. TryBuild then derives the normalized default and the symbol,
 * and validate adds the checks that compare fields, which must wait because the setters may run in
 * any order.
 */
#include "framework/param/builder.h"

#include <cmath>

#include "base/crmath/crmath.h"
#include "base/format.h"
#include "framework/param/errors.h"
#include "framework/param/symbol.h"

namespace corvex::param {

Builder New(uint32_t id, std::string name) {
  return Builder(ParameterPtr(new Parameter(id, std::move(name))));
}

Builder::Builder(ParameterPtr param) : s_(std::make_shared<State>()) {
  s_->param = std::move(param);
}

Builder& Builder::Range(double min, double max) {
  s_->param->Min = min;
  s_->param->Max = max;
  return *this;
}

Builder& Builder::ShortName(std::string text) {
  s_->param->ShortName = std::move(text);
  return *this;
}

Builder& Builder::Symbol(std::string text) {
  s_->param->Symbol = std::move(text);
  return *this;
}

Builder& Builder::Unit(std::string text) {
  s_->param->Unit = std::move(text);
  return *this;
}

Builder& Builder::Steps(int32_t n) {
  if (n < 0) {
    record(Errorf("step count %d: %w", n, ErrInvalidStepCount));
  } else {
    s_->param->StepCount = n;
  }
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!std::isfinite(plain)) {
    record(Errorf("default value %v: %w", plain, ErrInvalidNumber));
  } else {
    // Stays in plain units until TryBuild, so Default may come before Range or Logarithmic in the
    // chain.
    s_->rawDefault = plain;
  }
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!std::isfinite(factor) || !(factor > 0.0)) {
    record(Errorf("factor %v: %w", factor, ErrInvalidCurveFactor));
  } else {
    s_->param->logarithmicFactor_ = factor;
    // Derived from the factor, so the two fields must change together.
    s_->param->logarithmicScale_ = crmath::log1p(factor);
  }
  return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
  s_->param->SetFormatter(std::move(format), std::move(parse));
  return *this;
}

Builder& Builder::AddFlags(uint32_t bits) {
  s_->param->Flags |= bits;
  return *this;
}

Builder& Builder::Flags(uint32_t bits) {
  // Also drops bits set by earlier calls such as Bypass, so it belongs before them in a chain.
  s_->param->Flags = bits;
  return *this;
}

Builder& Builder::RemoveFlags(uint32_t bits) {
  s_->param->Flags &= ~bits;
  return *this;
}

Builder& Builder::Toggle() { return Range(0.0, 1.0).Steps(1); }

Builder& Builder::Bypass() { return Toggle().AddFlags(kIsBypass); }

Builder& Builder::ReadOnly() { return AddFlags(kIsReadOnly).RemoveFlags(kCanAutomate); }

Builder& Builder::Hidden() {
  return AddFlags(kIsHidden | kIsReadOnly).RemoveFlags(kCanAutomate);
}

Error Builder::Err() const { return Join(s_->errs); }

std::pair<ParameterPtr, Error> Builder::TryBuild() {
  Parameter& p = *s_->param;
  p.DefaultValue = p.Normalize(s_->rawDefault);
  p.SetNormalized(p.DefaultValue);
  if (p.Symbol.empty()) p.Symbol = SymbolFromName(p.Name);
  return {s_->param, validate()};
}

ParameterPtr Builder::Build() { return TryBuild().first; }

Error Builder::validate() const {
  const Parameter& p = *s_->param;
  // A copy, so that calling TryBuild again does not pile up the errors added below in the shared
  // state.
  std::vector<Error> errs = s_->errs;
  if (p.Name.empty()) errs.push_back(ErrMissingName);
  if (!ValidSymbol(p.Symbol)) errs.push_back(Errorf("%q: symbol %q is not a C identifier", p.Name, p.Symbol));
  // Negated so that a NaN bound, which fails the comparison, is reported as well.
  if (!(p.Min < p.Max)) {
    errs.push_back(Errorf("%q: min %v, max %v: %w", p.Name, p.Min, p.Max, ErrInvalidRange));
  }
  double span = p.Max - p.Min;
  // Steps are one plain unit apart: 2..5 needs exactly 3 steps.
  if (p.StepCount > 0 && !(static_cast<double>(p.StepCount) == span)) {
    errs.push_back(Errorf("%q: range %v..%v does not span %d steps: %w", p.Name, p.Min, p.Max,
                          p.StepCount, ErrInvalidStepCount));
  }
  if (p.logarithmicFactor_ > 0.0 && p.StepCount > 0) {
    errs.push_back(Errorf("%q: logarithmic normalization requires a continuous parameter: %w",
                          p.Name, ErrInvalidStepCount));
  }
  // Finite bounds can still overflow here: -1e308..1e308 has an infinite span.
  if (p.logarithmicFactor_ > 0.0 && !std::isfinite(span)) {
    errs.push_back(Errorf("%q: logarithmic normalization requires a finite range span: %w",
                          p.Name, ErrInvalidRange));
  }
  return Join(std::move(errs));
}

}  // namespace corvex::param
