// The probes no host makes: indices at or past a count, NaN and
// out-of-range normalized values (by contract they lie in [0, 1]). Each runs
// in a child of its own and names its input, so a plug-in that trips over
// one loses that probe alone; below --level thorough they are WARNs.
#include <cmath>
#include <limits>
#include <random>

#include "base/format.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"
#include "hostlib/host_context.h"
#include "hostlib/ref.h"
#include "hostlib/result.h"
#include "vst3/abi/iids.h"

namespace corvex::cli::validate {
namespace {

using hostlib::Ref;
using hostlib::ResultName;

// Read-only parameters stay out of both probes that set values, since the plug-in alone moves
// them.
bool writable(const hostlib::ParameterReport& p) { return (p.flags & ::vst3::kIsReadOnly) == 0; }

// Narrower than writable: the host may automate it and it is no program change, since random
// points on one of those would switch programs in the middle of a run.
bool automatable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kCanAutomate) != 0 && writable(p) && (p.flags & ::vst3::kIsProgramChange) == 0;
}

std::string valueName(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  return Sprintf("%v", v);
}

// Four probes, one for each pairing of media type and direction, each with an instance of its own,
// so that what one does to its instance cannot affect the next.
void busProbes(const Target& t, Report* r) {
  const std::string check = "robustness: buses";
  for (int media : {::vst3::kAudio, ::vst3::kEvent}) {
    for (int dir : {::vst3::kInput, ::vst3::kOutput}) {
      const char* what = media == ::vst3::kAudio ? (dir == 0 ? "audio in" : "audio out") : (dir == 0 ? "event in" : "event out");
      IsolatedProbe(check, Sprintf("getBusInfo(%s) one past the last bus", what), [&](Report* r) {
        void* obj = nullptr;
        if (Error err = hostlib::CreateInstance(t.factory, t.info.cid, ::vst3::kIComponentIID, &obj)) {
          return r->Fail(check, err.Message());
        }
        Ref c = Ref::Adopt(obj);
        auto* cp = c.as<::vst3::IComponent>();
        if (cp->vtbl->initialize(cp, hostlib::HostContext()) != ::vst3::kResultOk) return r->Fail(check, "initialize refused");
        // Valid indices run from 0 to count - 1, so count itself is the first invalid one: with
        // two buses the probe asks for index 2. The clamp turns a negative count into 0, and a
        // class with no such bus is asked for index 0.
        const int32_t count = std::max(cp->vtbl->getBusCount(cp, media, dir), 0);
        ::vst3::BusInfo beyond{};
        const ::vst3::tresult res = cp->vtbl->getBusInfo(cp, media, dir, count, &beyond);
        if (res == ::vst3::kResultOk) {
          r->Fail(check, Sprintf("getBusInfo(%s %d) beyond the last bus answered kResultOk", what, count));
        } else {
          r->Pass(check, Sprintf("getBusInfo(%s %d) beyond the last bus answered %s", what, count, ResultName(res)));
        }
        cp->vtbl->terminate(cp);
      }, r);
    }
  }
}

void parameterInfoProbe(const Target& t, Report* r) {
  const std::string check = "robustness: parameter info";
  IsolatedProbe(check, "getParameterInfo one past the last parameter", [&](Report* r) {
    std::unique_ptr<hostlib::Session> s;
    if (Error err = OpenSession(t, &s)) return r->Fail(check, err.Message());
    auto* e = s->controller();
    if (e == nullptr) return r->Pass(check, "no edit controller");
    const int32_t count = e->vtbl->getParameterCount(e);
    ::vst3::ParameterInfo beyond{};
    const ::vst3::tresult res = e->vtbl->getParameterInfo(e, count, &beyond);
    if (res == ::vst3::kResultOk) {
      r->Fail(check, Sprintf("getParameterInfo(%d) beyond the last answered kResultOk", count));
    } else {
      r->Pass(check, Sprintf("getParameterInfo(%d) beyond the last answered %s", count, ResultName(res)));
    }
  }, r);
}

// setParamNormalized of a value outside [0, 1] on every writable parameter:
// it must hold a value in range and still have a text.
void valueProbes(const Target& t, Report* r) {
  std::vector<double> values = {std::numeric_limits<double>::quiet_NaN(), 1.5};
  if (t.level == Level::kThorough) values.insert(values.end(), {-0.5, std::numeric_limits<double>::infinity()});
  // Each value gets a session of its own, so whatever one value leaves behind in the controller
  // cannot colour the next value's verdict.
  for (double v : values) {
    const std::string check = "robustness: setParamNormalized(" + valueName(v) + ")";
    IsolatedProbe(check, "setParamNormalized(" + valueName(v) + ") on each parameter in turn", [&](Report* r) {
      std::unique_ptr<hostlib::Session> s;
      if (Error err = OpenSession(t, &s)) return r->Fail(check, err.Message());
      auto* e = s->controller();
      if (e == nullptr) return r->Pass(check, "no edit controller");
      std::vector<std::string> bad;
      size_t tried = 0;
      for (const auto& p : s->parameters()) {
        if (!writable(p)) continue;
        ++tried;
        e->vtbl->setParamNormalized(e, p.id, v);
        const double got = e->vtbl->getParamNormalized(e, p.id);
        // Written as a negated range test so that NaN fails too: both comparisons are false for
        // NaN, while got < 0 || got > 1 would let it through.
        if (!(got >= 0 && got <= 1)) bad.push_back(Sprintf("%q then holds %v", p.title, got));
        s->ValueText(p.id, v);  // must not crash
        // Back to the default before the next parameter, so a failure is put down to the parameter
        // under test and not to values left in earlier ones.
        e->vtbl->setParamNormalized(e, p.id, p.defaultNormalized);
      }
      if (bad.empty()) {
        r->Pass(check, Sprintf("%d parameters hold a value in range and give a text for it", tried));
      } else {
        r->Fail(check, JoinText(bad, "; "));
      }
    }, r);
  }
}

// Automation points of NaN or out of range among valid ones.
void automationProbes(const Target& t, Report* r) {
  // Has to match RunPlan's default rate: the plan below sets none, and the signal would otherwise
  // be made for one rate and played at another.
  const double rate = 48000;
  const double seconds = t.level == Level::kQuick ? 0.1 : t.level == Level::kStandard ? 0.2 : 2;
  std::vector<double> values = {std::numeric_limits<double>::quiet_NaN()};
  if (t.level == Level::kThorough) values.push_back(1.5);
  for (double bad : values) {
    const std::string check = "robustness: automation points of " + valueName(bad);
    IsolatedProbe(check, Sprintf("automation with points of %s among valid ones", valueName(bad)),
                  [&](Report* r) {
      std::vector<hostlib::ParameterReport> params;
      int channels = 1;
      {
        // This session serves only to read the channel count and the parameters. They are copied
        // out, and the end of the block closes it before Run opens its own.
        std::unique_ptr<hostlib::Session> s;
        if (Error err = OpenSession(t, &s)) return r->Fail(check, err.Message());
        channels = std::max(InputChannels(*s), 1);
        for (const auto& p : s->parameters()) {
          if (automatable(p)) params.push_back(p);
        }
      }
      if (params.empty()) return r->Pass(check, "no automatable parameters");
      const Channels signal = TestSignal(channels, static_cast<int64_t>(seconds * rate), rate);
      const int64_t frames = static_cast<int64_t>(signal[0].size());
      RunPlan plan;
      // Mixed sizes make the points, 97 samples apart, fall at changing offsets in the blocks: one
      // of 31 may hold none, while one of 512 holds five or six for each parameter.
      plan.blocks = {64, 100, 512, 31};
      std::mt19937 random(5);
      std::uniform_real_distribution<double> uniform(0, 1);
      // Time is the outer loop and parameters the inner one, which keeps plan.changes in time
      // order, as Run needs it.
      for (int64_t at = 0; at < frames; at += 97) {
        for (size_t k = 0; k < params.size(); ++k) {
          // Adding k shifts the bad points so that neighbouring parameters do not get theirs
          // together: the first has them at samples 0, 1067 and so on, the second at 970, where at
          // / 97 is 10 and phase is 11.
          const int64_t phase = at / 97 + static_cast<int64_t>(k);
          plan.changes.push_back({at, params[k].id, phase % 11 == 0 ? bad : uniform(random)});
        }
      }
      RunResult res;
      if (Error err = Run(t, signal, plan, &res)) return r->Fail(check, err.Message());
      if (res.nonFinite > 0) {
        r->Fail(check, Sprintf("%d samples of NaN or infinity, the first at sample %d", res.nonFinite, res.firstNonFinite));
      } else {
        r->Pass(check, Sprintf("%d points, every 11th of %s: output finite", plan.changes.size(), valueName(bad)));
      }
    }, r);
  }
}

}  // namespace

void CheckRobustness(const Target& t, Report* r) {
  busProbes(t, r);
  parameterInfoProbe(t, r);
  valueProbes(t, r);
  automationProbes(t, r);
}

}  // namespace corvex::cli::validate
