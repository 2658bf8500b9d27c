// Builder: makes a Parameter step by step, recording mistakes instead of
// failing at each step, and validates everything once in TryBuild.
//
//     auto [dc, err] = param::New(0, "DC Filter Freq.")
//                          .ShortName("DC Frq.").Range(1, 100).Default(12)
//                          .Logarithmic(100).Unit("Hz").TryBuild();
//
// A Builder is a handle: copies refer to the same parameter under
// construction. Build on one thread, before the parameter is registered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "framework/param/parameter.h"

namespace corvex::param {

struct ChoiceOption;

class Builder {
 public:
  // Plain range; checked only in TryBuild.
  Builder& Range(double min, double max);
  Builder& ShortName(std::string text);
  // The stable machine name (a C identifier); by default made from the name.
  Builder& Symbol(std::string text);
  Builder& Unit(std::string text);
  // n >= 0; 0 makes the parameter continuous.
  Builder& Steps(int32_t n);
  // Default in the plain domain; must be finite.
  Builder& Default(double plain);
  // Logarithmic curve with factor f: finite and > 0.
  Builder& Logarithmic(double factor);
  // Display callbacks (either may be empty).
  Builder& Formatter(FormatFunc format, ParseFunc parse);
  // Flag bits: OR in, replace, clear.
  Builder& AddFlags(uint32_t bits);
  Builder& Flags(uint32_t bits);
  Builder& RemoveFlags(uint32_t bits);
  // A two-state switch: range 0..1 with one step.
  Builder& Toggle();
  // The plug-in's bypass switch: a toggle flagged kIsBypass.
  Builder& Bypass();
  // Shown but not changeable from outside: kIsReadOnly, not automatable.
  Builder& ReadOnly();
  // Neither shown nor changeable from outside: kIsHidden and kIsReadOnly,
  // not automatable.
  Builder& Hidden();

  // The errors the steps have recorded so far, joined (none if none).
  Error Err() const;

  // Sets the default, starts the value there, validates. The parameter is
  // returned also when the error is set.
  std::pair<ParameterPtr, Error> TryBuild();
  // TryBuild without the report.
  ParameterPtr Build();

 private:
  friend Builder New(uint32_t id, std::string name);
  friend Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

  struct State {
    ParameterPtr param;
    double rawDefault = 0.0;   // plain
    std::vector<Error> errs;   // in call order
  };

  explicit Builder(ParameterPtr param);
  void record(Error err) { s_->errs.push_back(std::move(err)); }
  Error validate() const;

  std::shared_ptr<State> s_;
};

// A continuous parameter 0..1, automatable, plain default 0, linear.
Builder New(uint32_t id, std::string name);

}  // namespace corvex::param
