// The parameter and state checks: texts and values through the edit
// controller, and the state blob against what the instance plays.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "base/format.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"

namespace corvex::cli::validate {
namespace {

constexpr double kSameSound = 1e-5;  // below -100 dB: the same output

bool automatable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kCanAutomate) != 0 && (p.flags & ::vst3::kIsReadOnly) == 0 &&
         (p.flags & ::vst3::kIsProgramChange) == 0;
}

// A normalized value on the parameter's grid (its steps, if any).
double onGrid(const hostlib::ParameterReport& p, double v) {
  return p.stepCount > 0 ? std::round(v * p.stepCount) / p.stepCount : v;
}

// Values worth a look: the ends, the default, the steps (or a spread).
std::vector<double> probeValues(const hostlib::ParameterReport& p, Level level, std::mt19937* random) {
  std::vector<double> v = {0, 1, p.defaultNormalized};
  if (p.stepCount > 0 && p.stepCount <= 64) {
    for (int k = 1; k < p.stepCount; ++k) v.push_back(static_cast<double>(k) / p.stepCount);
  } else {
    for (double x : {0.1, 0.25, 0.5, 0.75, 0.9}) v.push_back(x);
  }
  const int randoms = level == Level::kQuick ? 2 : level == Level::kStandard ? 8 : 64;
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int i = 0; i < randoms; ++i) v.push_back(onGrid(p, uniform(*random)));
  return v;
}

// A value well away from the default, on the grid.
double awayFromDefault(const hostlib::ParameterReport& p) {
  return onGrid(p, p.defaultNormalized < 0.5 ? 0.8 : 0.2);
}

void checkTexts(hostlib::Session& s, Level level, Report* r) {
  std::mt19937 random(7);
  std::vector<std::string> bad;
  size_t probes = 0;
  for (const auto& p : s.parameters()) {
    for (double v : probeValues(p, level, &random)) {
      ++probes;
      const std::string text = s.ValueText(p.id, v);
      if (text.empty()) {
        bad.push_back(Sprintf("%q: no text for %v", p.title, v));
        break;
      }
      double back = 0;
      if (Error err = s.ParseValue(p.id, text, &back)) {
        bad.push_back(Sprintf("%q: its own text %q is not read back (%s)", p.title, text, err.Message()));
        break;
      }
      const std::string again = s.ValueText(p.id, back);
      if (again != text) {
        bad.push_back(Sprintf("%q: the text %q of %v reads back as %v, shown as %q", p.title, text, v, back, again));
        break;
      }
    }
  }
  if (bad.empty()) {
    r->Pass("parameter texts", Sprintf("%d values of %d parameters: text, value, same text", probes, s.parameters().size()));
  } else {
    r->Fail("parameter texts", JoinText(bad, "; "));
  }
}

void checkValues(hostlib::Session& s, Level level, Report* r) {
  auto* e = s.controller();
  std::mt19937 random(11);
  std::vector<std::string> bad;
  for (const auto& p : s.parameters()) {
    // Normalized to plain and back, and to plain again: the same number.
    // (A range of one value, such as a program list of one, maps every
    // normalized value to it.)
    const bool oneValue =
        e->vtbl->normalizedParamToPlain(e, p.id, 0) == e->vtbl->normalizedParamToPlain(e, p.id, 1);
    for (double v : probeValues(p, level, &random)) {
      const double plain = e->vtbl->normalizedParamToPlain(e, p.id, v);
      const double back = e->vtbl->plainParamToNormalized(e, p.id, plain);
      const double again = e->vtbl->normalizedParamToPlain(e, p.id, back);
      const bool sameNormalized = oneValue || std::fabs(back - v) <= 1e-7;
      if (!std::isfinite(plain) || !sameNormalized || !(std::fabs(again - plain) <= 1e-9 * std::max(1.0, std::fabs(plain)))) {
        bad.push_back(Sprintf("%q: %v is plain %v, which is normalized %v", p.title, v, plain, back));
        break;
      }
    }
    // setParamNormalized with ends, NaN, out of range and random values.
    std::vector<double> values = {0, 1, std::numeric_limits<double>::quiet_NaN(), -0.5, 1.5,
                                  std::numeric_limits<double>::infinity()};
    for (double v : probeValues(p, level, &random)) values.push_back(v);
    for (double v : values) {
      e->vtbl->setParamNormalized(e, p.id, v);
      const double got = e->vtbl->getParamNormalized(e, p.id);
      if (!(got >= 0 && got <= 1)) {
        bad.push_back(Sprintf("%q: after setParamNormalized(%v) it holds %v", p.title, v, got));
        break;
      }
      const double tolerance = p.stepCount > 0 ? 0.5 / p.stepCount + 1e-9 : 1e-9;
      if (!oneValue && v >= 0 && v <= 1 && !(std::fabs(got - v) <= tolerance)) {
        bad.push_back(Sprintf("%q: setParamNormalized(%v) then holds %v", p.title, v, got));
        break;
      }
      s.ValueText(p.id, v);  // the text of any value, NaN included, must not crash
    }
    e->vtbl->setParamNormalized(e, p.id, p.defaultNormalized);
  }
  if (bad.empty()) {
    r->Pass("parameter values", "normalized/plain round trip; 0, 1, NaN, infinity, out of range and random values held in range");
  } else {
    r->Fail("parameter values", JoinText(bad, "; "));
  }
}

}  // namespace

void CheckParameters(const Target& t, Report* r) {
  Isolated("parameters", kGroupTimeoutSeconds, [&](Report* r) {
    std::unique_ptr<hostlib::Session> s;
    if (Error err = OpenSession(t, &s)) return r->Fail("parameter info", err.Message());
    auto* e = s->controller();
    if (e == nullptr) return r->Warn("parameter info", "no edit controller: parameters not checked");
    std::vector<std::string> bad;
    const int32_t count = e->vtbl->getParameterCount(e);
    if (count != static_cast<int32_t>(s->parameters().size())) {
      bad.push_back(Sprintf("getParameterCount is %d but %d infos were given", count, s->parameters().size()));
    }
    ::vst3::ParameterInfo beyond{};
    if (e->vtbl->getParameterInfo(e, count, &beyond) == ::vst3::kResultOk) {
      bad.push_back(Sprintf("getParameterInfo(%d) beyond the last answered kResultOk", count));
    }
    std::vector<uint32_t> ids;
    for (const auto& p : s->parameters()) {
      if (std::find(ids.begin(), ids.end(), p.id) != ids.end()) bad.push_back(Sprintf("parameter ID %d repeats", p.id));
      ids.push_back(p.id);
      if (p.title.empty()) bad.push_back(Sprintf("parameter %d has no title", p.id));
      if (!(p.defaultNormalized >= 0 && p.defaultNormalized <= 1)) {
        bad.push_back(Sprintf("%q: default %v is outside 0 to 1", p.title, p.defaultNormalized));
      }
      if (p.stepCount < 0) bad.push_back(Sprintf("%q: step count %d", p.title, p.stepCount));
    }
    if (bad.empty()) {
      r->Pass("parameter info", Sprintf("%d parameters, distinct IDs, defaults in range", count));
    } else {
      r->Fail("parameter info", JoinText(bad, "; "));
    }
    checkTexts(*s, t.level, r);
    checkValues(*s, t.level, r);
  }, r);
}

void CheckState(const Target& t, Report* r) {
  Isolated("state", kGroupTimeoutSeconds, [&](Report* r) {
    std::unique_ptr<hostlib::Session> probe;
    if (Error err = OpenSession(t, &probe)) return r->Fail("state round trip", err.Message());
    std::vector<hostlib::ParameterReport> params;
    for (const auto& p : probe->parameters()) {
      if (automatable(p)) params.push_back(p);
    }
    const int channels = std::max(InputChannels(*probe), 1);
    probe.reset();
    const double rate = 48000;
    const Channels quiet = Constant(channels, 64, 0.0f);

    // Every parameter away from its default, saved, loaded into a fresh
    // instance and saved again: the same bytes.
    RunPlan setAll;
    setAll.keepState = true;
    for (const auto& p : params) setAll.changes.push_back({0, p.id, awayFromDefault(p)});
    RunResult a, b;
    if (Error err = Run(t, quiet, setAll, &a)) return r->Fail("state round trip", err.Message());
    RunPlan reload;
    reload.keepState = true;
    reload.state = a.state;
    if (Error err = Run(t, quiet, reload, &b)) return r->Fail("state round trip", "loading its own state: " + err.Message());
    if (a.state == b.state) {
      r->Pass("state round trip", Sprintf("%d bytes, the same after loading into a fresh instance", a.state.size()));
    } else {
      size_t at = 0;
      while (at < a.state.size() && at < b.state.size() && a.state[at] == b.state[at]) ++at;
      r->Fail("state round trip", Sprintf("saved %d bytes, loaded and saved again %d, first difference at byte %d",
                                          a.state.size(), b.state.size(), at));
    }

    // Each parameter: the state holds it, and a loaded state plays as the
    // value set by automation does.
    RunResult defaults;
    RunPlan plain;
    plain.keepState = true;
    if (Error err = Run(t, quiet, plain, &defaults)) return r->Fail("state carries parameters", err.Message());
    const Channels signal = TestSignal(channels, 4096, rate);
    std::vector<std::string> bad;
    for (const auto& p : params) {
      RunPlan one;
      one.keepState = true;
      one.changes = {{0, p.id, awayFromDefault(p)}};
      RunResult saved, byState, byAutomation;
      if (Error err = Run(t, quiet, one, &saved)) {
        bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
        continue;
      }
      if (saved.state == defaults.state) {
        bad.push_back(Sprintf("%q at %v: the state is the default's", p.title, awayFromDefault(p)));
        continue;
      }
      RunPlan loaded;
      loaded.state = saved.state;
      RunPlan automated;
      automated.changes = one.changes;
      if (Error err = Run(t, signal, loaded, &byState)) {
        bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
        continue;
      }
      if (Error err = Run(t, signal, automated, &byAutomation)) {
        bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
        continue;
      }
      const double d = MaxDifference(byState.out, byAutomation.out);
      if (!(d <= kSameSound)) {
        bad.push_back(Sprintf("%q at %v: a loaded state plays differently from the value set by automation (by %s)",
                              p.title, awayFromDefault(p), Describe(d)));
      }
    }
    if (bad.empty()) {
      r->Pass("state carries parameters", Sprintf("%d parameters each change the state and play the same when loaded",
                                                  params.size()));
    } else {
      r->Fail("state carries parameters", JoinText(bad, "; "));
    }

    // Truncated states: refusing is right, accepting is allowed; a refused
    // state must leave the instance as it was.
    std::vector<size_t> cuts = {0, 1, a.state.size() / 2};
    if (a.state.size() > 1) cuts.push_back(a.state.size() - 1);
    std::vector<std::string> accepted, changed;
    for (size_t cut : cuts) {
      std::unique_ptr<hostlib::Session> s;
      if (Error err = OpenSession(t, &s)) return r->Fail("truncated states", err.Message());
      std::vector<uint8_t> before, after;
      s->GetState(&before);
      const std::vector<uint8_t> part(a.state.begin(), a.state.begin() + static_cast<std::ptrdiff_t>(cut));
      if (!s->SetState(part)) {
        accepted.push_back(Sprintf("%d", cut));
        continue;
      }
      s->GetState(&after);
      if (after != before) changed.push_back(Sprintf("%d", cut));
    }
    if (!changed.empty()) {
      r->Fail("truncated states", "refused but changed the instance, cut to " + JoinText(changed, ", ") + " bytes");
    } else if (!accepted.empty()) {
      r->Warn("truncated states", Sprintf("accepts its state cut to %s of %d bytes", JoinText(accepted, ", "), a.state.size()));
    } else {
      r->Pass("truncated states", Sprintf("refuses its state cut to 0, 1, half and all but one of %d bytes, unchanged",
                                          a.state.size()));
    }
  }, r);
}

}  // namespace corvex::cli::validate
