// The parameter and state checks: texts and values through the edit
// controller, and the state blob against what the instance plays.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <cctype>
#include <cstdlib>

#include "base/format.h"
#include "base/utf16.h"
#include "hostlib/result.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"

namespace corvex::cli::validate {
namespace {


bool automatable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kCanAutomate) != 0 && (p.flags & ::vst3::kIsReadOnly) == 0 &&
         (p.flags & ::vst3::kIsProgramChange) == 0;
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
  for (int i = 0; i < randoms; ++i) v.push_back(OnGrid(p, uniform(*random)));
  return v;
}


// The first number in a value text and the digits shown after its point;
// false when the text holds none.
bool shownNumber(const std::string& text, double* value, int* decimals) {
  size_t i = text.find_first_of("0123456789");
  if (i == std::string::npos) return false;
  const size_t start = i > 0 && (text[i - 1] == '-' || text[i - 1] == '+') ? i - 1 : i;
  std::string digits;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++];
  *decimals = 0;
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
    digits += '.';
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      digits += text[i];
      ++*decimals;
    }
  }
  *value = std::strtod(digits.c_str(), nullptr) * (text[start] == '-' ? -1 : 1);
  return true;
}

// Normalized values stored in single precision differ by a few units of
// 2^-24; the same value as far as any host or user can tell.
constexpr double kSinglePrecision = 4.0 / (1 << 24);

void checkTexts(hostlib::Session& s, Level level, Report* r) {
  auto* e = s.controller();
  std::mt19937 random(7);
  std::vector<std::string> failed, unsteady, unparsed, shownOnly;
  size_t probes = 0;
  for (const auto& p : s.parameters()) {
    // A read-only parameter's text is only shown, never typed in: a fault
    // in reading it back hurts nobody and is a WARN.
    std::vector<std::string>& bad = (p.flags & ::vst3::kIsReadOnly) != 0 ? shownOnly : failed;
    for (double v : probeValues(p, level, &random)) {
      ++probes;
      const std::string text = s.ValueText(p.id, v);
      if (text.empty()) {
        bad.push_back(Sprintf("%q: no text for %v", p.title, v));
        break;
      }
      ::vst3::String128 in{};
      putUTF16(in, text);
      double back = 0;
      const ::vst3::tresult res = e->vtbl->getParamValueByString(e, p.id, in, &back);
      if (res == ::vst3::kNotImplemented) {
        // An allowed answer: the host then offers no text entry.
        unparsed.push_back(Sprintf("%q", p.title));
        break;
      }
      if (res != ::vst3::kResultOk) {
        bad.push_back(Sprintf("%q: its own text %q is not read back (getParamValueByString: %s)", p.title, text,
                              hostlib::ResultName(res)));
        break;
      }
      const std::string again = s.ValueText(p.id, back);
      if (again == text) continue;
      // Read back within what the text shows (one unit of its last digit,
      // or what single precision holds of the number): the text only moved.
      double shown = 0, shownAgain = 0;
      int decimals = 0, decimalsAgain = 0;
      bool close = std::fabs(back - v) <= kSinglePrecision;
      if (shownNumber(text, &shown, &decimals) && shownNumber(again, &shownAgain, &decimalsAgain)) {
        const double unit = std::pow(10.0, -decimals);
        close = close || std::fabs(shownAgain - shown) <= std::max(unit, std::fabs(shown) * 8 * kSinglePrecision) * (1 + 1e-9);
      }
      if (close) {
        unsteady.push_back(Sprintf("%q: %q reads back as %v, shown as %q", p.title, text, back, again));
      } else {
        bad.push_back(Sprintf("%q: the text %q of %v reads back as %v, shown as %q", p.title, text, v, back, again));
      }
      break;
    }
  }
  const std::string skipped =
      unparsed.empty() ? "" : "; not read back (getParamValueByString kNotImplemented): " + JoinText(unparsed, ", ");
  if (!shownOnly.empty()) unsteady.push_back("read-only, only shown: " + JoinText(shownOnly, "; "));
  if (!failed.empty()) {
    r->Fail("parameter texts", JoinText(failed, "; ") + skipped);
  } else if (!unsteady.empty()) {
    r->Warn("parameter texts", "the text changes on a second round trip, within its precision: " +
                                   JoinText(unsteady, "; ") + skipped);
  } else {
    r->Pass("parameter texts",
            Sprintf("%d values of %d parameters: text, value, same text", probes, s.parameters().size()) + skipped);
  }
}

void checkValues(hostlib::Session& s, Level level, Report* r) {
  auto* e = s.controller();
  std::mt19937 random(11);
  std::vector<std::string> bad, single, shownOnly;  // shownOnly: read-only parameters, a WARN
  std::vector<std::string> refused;                 // setParamNormalized refused, the value kept
  size_t readOnly = 0;
  for (const auto& p : s.parameters()) {
    // Normalized to plain and back, and to plain again: the same number
    // within single precision, or within the step of a stepped parameter.
    // (A range of one value, such as a program list of one, maps every
    // normalized value to it.)
    const bool oneValue =
        e->vtbl->normalizedParamToPlain(e, p.id, 0) == e->vtbl->normalizedParamToPlain(e, p.id, 1);
    const double step = p.stepCount > 0 ? 0.5 / p.stepCount + 1e-9 : 0;
    bool floatSeen = false;
    for (double v : probeValues(p, level, &random)) {
      const double plain = e->vtbl->normalizedParamToPlain(e, p.id, v);
      const double back = e->vtbl->plainParamToNormalized(e, p.id, plain);
      const double again = e->vtbl->normalizedParamToPlain(e, p.id, back);
      const double off = std::fabs(back - v);
      const bool sameNormalized = oneValue || off <= std::max(1e-7, step);
      const bool samePlain = std::fabs(again - plain) <= 1e-9 * std::max(1.0, std::fabs(plain));
      if (std::isfinite(plain) && sameNormalized && samePlain) continue;
      const bool nearly = std::isfinite(plain) && (oneValue || off <= std::max(kSinglePrecision, step)) &&
                          std::fabs(again - plain) <= kSinglePrecision * std::max(1.0, std::fabs(plain)) * 4;
      if (nearly) {
        if (!floatSeen) single.push_back(Sprintf("%q: %v is plain %v, which is normalized %v", p.title, v, plain, back));
        floatSeen = true;
        continue;
      }
      ((p.flags & ::vst3::kIsReadOnly) != 0 ? shownOnly : bad)
          .push_back(Sprintf("%q: %v is plain %v, which is normalized %v", p.title, v, plain, back));
      break;
    }
    // Read-only parameters (meters, host-side values) belong to the
    // plug-in: hosts never write them, and neither does this check.
    if ((p.flags & ::vst3::kIsReadOnly) != 0) {
      ++readOnly;
      continue;
    }
    // setParamNormalized with the ends and values within: held as given.
    // A refusal that keeps the value (a hidden proxy for MIDI controllers,
    // which the plug-in moves itself) is an answer, not a lost value.
    std::vector<double> values = {0, 1};
    for (double v : probeValues(p, level, &random)) values.push_back(v);
    for (double v : values) {
      const double before = e->vtbl->getParamNormalized(e, p.id);
      const ::vst3::tresult answer = e->vtbl->setParamNormalized(e, p.id, v);
      const double got = e->vtbl->getParamNormalized(e, p.id);
      if (answer != ::vst3::kResultOk && (got == before || (std::isnan(got) && std::isnan(before)))) {
        refused.push_back(Sprintf("%q (%s)", p.title, hostlib::ResultName(answer)));
        break;
      }
      if (!(got >= 0 && got <= 1)) {
        bad.push_back(Sprintf("%q: after setParamNormalized(%v) it holds %v", p.title, v, got));
        break;
      }
      if (oneValue || std::fabs(got - v) <= std::max(1e-9, step)) continue;
      if (std::fabs(got - v) <= kSinglePrecision) {
        if (!floatSeen) single.push_back(Sprintf("%q: setParamNormalized(%v) then holds %v", p.title, v, got));
        floatSeen = true;
        continue;
      }
      bad.push_back(Sprintf("%q: setParamNormalized(%v) then holds %v", p.title, v, got));
      break;
    }
    e->vtbl->setParamNormalized(e, p.id, p.defaultNormalized);
  }
  std::string untouched = readOnly == 0 ? "" : Sprintf("; %d read-only parameters not written", readOnly);
  if (!refused.empty()) untouched += "; setParamNormalized refused, the value kept: " + JoinText(refused, ", ");
  if (!bad.empty()) {
    r->Fail("parameter values", JoinText(bad, "; ") + untouched);
  } else if (!shownOnly.empty()) {
    r->Warn("parameter values", "read-only, only shown: " + JoinText(shownOnly, "; ") +
                                    (single.empty() ? "" : "; normalized values kept in single precision: " +
                                                               JoinText(single, "; ")) + untouched);
  } else if (!single.empty()) {
    r->Warn("parameter values", "normalized values kept in single precision: " + JoinText(single, "; ") + untouched);
  } else {
    r->Pass("parameter values", "normalized/plain round trip; 0, 1 and random values held" + untouched);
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
    for (const auto& p : params) setAll.changes.push_back({0, p.id, AwayFromDefault(p)});
    RunResult a, b;
    if (Error err = Run(t, quiet, setAll, &a)) return r->Fail("state round trip", err.Message());
    RunPlan reload;
    reload.keepState = true;
    reload.state = a.state;
    if (Error err = Run(t, quiet, reload, &b)) {
      // With no parameter to carry nothing is lost: a host that reports the
      // refusal restores the same instance anyway.
      if (params.empty()) {
        return r->Warn("state round trip", Sprintf("refuses its own state of %d bytes (it has no parameter to lose): %s",
                                                   a.state.size(), err.Message()));
      }
      return r->Fail("state round trip", "loading its own state: " + err.Message());
    }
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
    // Longer than the latency, so what is compared is output.
    const Channels signal = TestSignal(channels, 4096 + defaults.latency, rate);
    std::vector<std::string> bad, inert;
    for (const auto& p : params) {
      RunPlan one;
      one.keepState = true;
      one.changes = {{0, p.id, AwayFromDefault(p)}};
      RunResult saved, byState, byAutomation;
      if (Error err = Run(t, quiet, one, &saved)) {
        bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
        continue;
      }
      if (saved.state == defaults.state) {
        // Lost only if it was heard: a value the plug-in ignores here (a
        // switch that another one overrides) changes neither.
        RunPlan automated;
        automated.changes = one.changes;
        RunResult heard, plainOut;
        if (Error err = Run(t, signal, automated, &heard)) {
          bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
          continue;
        }
        if (Error err = Run(t, signal, RunPlan(), &plainOut)) {
          bad.push_back(Sprintf("%q: %s", p.title, err.Message()));
          continue;
        }
        const double d = MaxDifference(heard.out, plainOut.out);
        if (d <= kSameSound) {
          inert.push_back(Sprintf("%q at %v", p.title, AwayFromDefault(p)));
        } else {
          bad.push_back(Sprintf("%q at %v: the state is the default's, though the value is heard (by %s)", p.title,
                                AwayFromDefault(p), Describe(d)));
        }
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
                              p.title, AwayFromDefault(p), Describe(d)));
      }
    }
    if (!bad.empty()) {
      r->Fail("state carries parameters", JoinText(bad, "; "));
    } else if (!inert.empty()) {
      r->Warn("state carries parameters", "set alone, these change neither the state nor the sound: " +
                                              JoinText(inert, ", "));
    } else {
      r->Pass("state carries parameters", Sprintf("%d parameters each change the state and play the same when loaded",
                                                  params.size()));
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
      // Hosts load whole states; a refused one that left traces is a WARN.
      r->Warn("truncated states", "refused but changed the instance, cut to " + JoinText(changed, ", ") + " bytes");
    } else if (!accepted.empty()) {
      r->Warn("truncated states", Sprintf("accepts its state cut to %s of %d bytes", JoinText(accepted, ", "), a.state.size()));
    } else {
      r->Pass("truncated states", Sprintf("refuses its state cut to 0, 1, half and all but one of %d bytes, unchanged",
                                          a.state.size()));
    }
  }, r);
}

}  // namespace corvex::cli::validate
