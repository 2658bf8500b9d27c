// Parameter: the description of one automatable value plus its current value.
//
// The value is held in the VST 3 normalized domain [0, 1] as the bits of a
// double in a 64-bit atomic; writers exchange, readers load, the last store
// wins. Everything else is a descriptor written while building (see
// builder.h) and only read afterwards, so any thread may read it without
// synchronization. Parameters are shared by pointer and never copied.
//
// Curves (Normalize / Denormalize): linear, stepped (StepCount > 0: the
// plain values Min, Min+1, ..., Min+StepCount) and logarithmic with factor f:
// normalized = ln(1 + f*t) / ln(1 + f), t the linear position in the range.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "framework/param/smoother.h"

namespace corvex::param {

// VST 3 parameter-info flag bits.
inline constexpr uint32_t kCanAutomate = 0x1;
inline constexpr uint32_t kIsReadOnly = 0x2;
inline constexpr uint32_t kIsWrapAround = 0x4;
inline constexpr uint32_t kIsList = 0x8;
inline constexpr uint32_t kIsHidden = 0x10;
inline constexpr uint32_t kIsProgramChange = 0x8000;
inline constexpr uint32_t kIsBypass = 0x10000;

// Display callbacks; both work with plain values.
using FormatFunc = std::function<std::string(double plain)>;
using ParseFunc = std::function<std::pair<double, Error>(std::string_view text)>;

class Builder;

class Parameter {
 public:
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // --- descriptor (written while building, read-only afterwards) ---
  uint32_t ID = 0;
  std::string Name;
  std::string ShortName;
  // Machine name, unique in the registry's formats that use one (LV2 port
  // symbols): Builder::Symbol, else made from Name when built; never
  // changed afterwards (framework/param/symbol.h).
  std::string Symbol;
  std::string Unit;       // unit label, may be empty
  double Min = 0.0;       // plain value at normalized 0
  double Max = 1.0;       // plain value at normalized 1
  double DefaultValue = 0.0;  // normalized
  int32_t StepCount = 0;  // 0 = continuous
  uint32_t Flags = kCanAutomate;
  int32_t UnitID = 0;

  double LogarithmicFactor() const { return logarithmicFactor_; }

  // --- curves: pure, any thread, no allocation ---
  double Normalize(double plain) const;
  double Denormalize(double normalized) const;

  // --- the value: any thread, lock-free, no allocation ---
  // Non-finite input is ignored; the rest is limited to [0, 1]. An attached
  // smoother gets the plain value as its new target.
  void SetNormalized(double normalized);
  void SetPlain(double plain);
  double GetNormalized() const;
  double GetPlain() const;

  // Same as the four above.
  void SetValue(double normalized) { SetNormalized(normalized); }
  double GetValue() const { return GetNormalized(); }
  void SetPlainValue(double plain) { SetPlain(plain); }
  double GetPlainValue() const { return GetPlain(); }

  // --- display text: UI thread, allocates ---
  // The formatter's text, or the plain value with two decimals (continuous)
  // or none (stepped).
  std::string FormatValue(double normalized) const;
  // The parser's result, or the text read as a number (number_text.h);
  // the result is normalized. On error the value is 0.
  std::pair<double, Error> ParseValue(std::string_view text) const;

  // Replaces the display callbacks (either may be empty). Like the builder
  // step, only before the parameter is shared with other threads.
  void SetFormatter(FormatFunc format, ParseFunc parse);

  // --- smoothing (no processor of this product uses it) ---
  // Main thread, before processing starts: attaches a new smoother starting
  // at the current plain value and returns it. A smoother once attached
  // lives as long as the parameter, so an audio thread still holding it
  // after DisableSmoothing stays safe.
  param::Smoother* EnableSmoothing(SmoothingType type, double rateMs);
  // Any thread: detaches the smoother; SetNormalized stops feeding it.
  void DisableSmoothing();
  // Any thread: the attached smoother, or null.
  param::Smoother* Smoother() const;
  // Any thread: the smoother's current value, or GetPlain() without one.
  double SmoothedValue() const;
  // Audio thread: one sample of the attached smoother (its Next); GetPlain()
  // without one.
  double Advance();

 private:
  friend class Builder;
  friend Builder New(uint32_t id, std::string name);
  Parameter(uint32_t id, std::string name);

  void attachSmoother(param::Smoother* smoother);

  std::atomic<uint64_t> value_;
  std::atomic<param::Smoother*> smoother_{nullptr};
  double logarithmicFactor_ = 0.0;  // 0 = linear
  double logarithmicScale_ = 0.0;   // ln(1 + factor)
  FormatFunc formatFunc_;
  ParseFunc parseFunc_;
  std::vector<std::unique_ptr<param::Smoother>> smoothers_;  // every one ever attached
};

using ParameterPtr = std::shared_ptr<Parameter>;

}  // namespace corvex::param
