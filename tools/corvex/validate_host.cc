// What a user suffers when a plug-in and a host disagree: a tail shorter
// than the sound, a default that is not where a fresh instance starts, and
// the maximum block sizes hosts announce; first of all a saved state loaded
// where hosts load it (validate_state_order.cc).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/format.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"

namespace corvex::cli::validate {
namespace {

constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// An impulse at -60 dBFS, then silence until the output has stayed 50 dB
// below it (under -110 dBFS) for half a second: the tail a host must play
// after the input ends, against what getTailSamples says. The output for
// silence is taken away first (a DC, a steady noise floor). A DC filter's
// settling starts more than 50 dB down and is not counted: cutting it off
// is never heard, while a reverb's or a delay's tail is.
void tail(const Target& t, const ClassShape& shape, Level level, Report* r) {
  const std::string check = "tail";
  if (shape.tail == kInfiniteTail) return r->Pass(check, "reports an infinite tail (kInfiniteTail)");
  constexpr double kImpulse = 1e-3, kQuiet = kImpulse * 3.1622776601683795e-3;  // -50 dB
  const double longest = level == Level::kQuick ? 4 : level == Level::kStandard ? 10 : 30;  // seconds
  // Most plug-ins fall quiet within a second: listen that long first (or
  // to the reported tail and half a second), and longer only when needed.
  const double first = std::min(longest, std::max(1.0, shape.tail / kHostRate + 0.5));
  int64_t frames = 0, last = -1;  // the last sample above the threshold
  for (double seconds : {first, longest}) {
    frames = static_cast<int64_t>(seconds * kHostRate) + shape.latency;
    Channels impulse = Constant(shape.channels, frames, 0.0f);
    for (auto& ch : impulse) ch[0] = static_cast<float>(kImpulse);
    RunResult heard, quiet;
    const RunPlan plan = HostPlan();
    if (Error err = Run(t, impulse, plan, &heard)) return r->Fail(check, err.Message());
    if (Error err = Run(t, Constant(shape.channels, frames, 0.0f), plan, &quiet)) return r->Fail(check, err.Message());
    last = -1;
    for (size_t c = 0; c < heard.out.size(); ++c) {
      for (int64_t i = frames - 1; i > last; --i) {
        if (std::fabs(static_cast<double>(heard.out[c][static_cast<size_t>(i)]) - quiet.out[c][static_cast<size_t>(i)]) >
            kQuiet) {
          last = i;
          break;
        }
      }
    }
    if (last < frames - static_cast<int64_t>(kHostRate / 2)) break;  // quiet for the last half second
  }
  const double reported = shape.tail / kHostRate;
  if (last >= frames - static_cast<int64_t>(kHostRate / 2)) {
    return r->Fail(check, Sprintf("after a -60 dBFS impulse the output still sounds above -110 dBFS after %v s, while "
                                  "the plug-in reports a tail of %v s (%d samples): hosts that trust it cut the sound "
                                  "off; report the tail, or kInfiniteTail",
                                  longest, reported, shape.tail));
  }
  // Samples after the input ends (it ends after sample 0), the latency aside.
  const int64_t measured = std::max<int64_t>(last - static_cast<int64_t>(shape.latency), 0);
  if (measured > static_cast<int64_t>(shape.tail) + static_cast<int64_t>(kHostRate / 100)) {
    r->Fail(check, Sprintf("after a -60 dBFS impulse the output sounds %v s (%d samples) longer, above -110 dBFS, "
                           "while the plug-in reports a tail of %v s (%d samples): hosts that trust it cut the "
                           "sound off",
                           measured / kHostRate, measured, reported, shape.tail));
  } else {
    r->Pass(check, Sprintf("reports %d samples; after a -60 dBFS impulse the output falls below -110 dBFS within %d",
                           shape.tail, measured));
  }
}

// What a fresh instance holds against the default it reports: a host's
// "reset to default" must give the sound of a fresh instance.
void defaults(const Target& t, Report* r) {
  const std::string check = "defaults";
  std::unique_ptr<hostlib::Session> s;
  if (Error err = OpenSession(t, &s)) return r->Fail(check, err.Message());
  auto* e = s->controller();
  if (e == nullptr) return r->Pass(check, "no edit controller");
  std::vector<std::string> bad;
  size_t checked = 0;
  for (const auto& p : s->parameters()) {
    if ((p.flags & ::vst3::kIsReadOnly) != 0) continue;  // meters move on their own
    ++checked;
    const double start = e->vtbl->getParamNormalized(e, p.id);
    // Single precision holds a default within a few units of 2^-24.
    if (std::fabs(start - p.defaultNormalized) <= 1e-6) continue;
    const std::string startText = s->ValueText(p.id, start);
    bad.push_back(Sprintf("%q reports default %s (%v) but starts at %s (%v)", p.title,
                          p.defaultText.empty() ? std::string("?") : Quote(p.defaultText), p.defaultNormalized,
                          startText.empty() ? std::string("?") : Quote(startText), start));
  }
  if (bad.empty()) {
    r->Pass(check, Sprintf("%d parameters start at their reported defaults", checked));
  } else {
    r->Fail(check, JoinText(bad, "; ") + ": a host's reset to default gives another sound than a fresh instance");
  }
}

}  // namespace

void CheckHostUse(const Target& t, Report* r) {
  CheckStateInHostOrder(t, r);
  Isolated("host use", kGroupTimeoutSeconds, [&](Report* r) {
    ClassShape shape;
    if (Error err = ProbeShape(t, &shape)) return r->Fail("host use", err.Message());
    tail(t, shape, t.level, r);
    defaults(t, r);
  }, r);
  // The maximum block sizes hosts announce, each in a child of its own (a
  // plug-in that aborts on one loses that one only): blocks of 512 under a
  // larger maximum, and a maximum that is not a power of two, against
  // blocks of 512 under a maximum of 512.
  for (int32_t maxBlock : {8192, 16384, 1000}) {
    const std::string check = Sprintf("maximum block %d", maxBlock);
    Isolated(check, kGroupTimeoutSeconds, [&](Report* r) {
      ClassShape p;
      if (Error err = ProbeShape(t, &p)) return r->Fail(check, err.Message());
      const Channels signal = TestSignal(p.channels, 24000 + p.latency, kHostRate);
      const RunPlan reference = HostPlan();
      RunPlan larger = HostPlan();
      larger.maxBlock = maxBlock;
      RunResult ref, res;
      if (Error err = Run(t, signal, reference, &ref)) return r->Fail(check, "under a maximum of 512: " + err.Message());
      if (Error err = Run(t, signal, larger, &res)) return r->Fail(check, err.Message());
      int64_t where = 0;
      const double d = MaxDifference(ref.out, res.out, &where);
      if (res.nonFinite > 0) {
        r->Fail(check, Sprintf("%d samples of NaN or infinity, the first at sample %d", res.nonFinite, res.firstNonFinite));
      } else if (d > 1e-4) {
        r->Fail(check, Sprintf("blocks of 512 under a maximum of %d sound other than under a maximum of 512, by %s at "
                               "sample %d",
                               maxBlock, Describe(d), where));
      } else {
        r->Pass(check, Sprintf("blocks of 512 under a maximum of %d sound as under a maximum of 512", maxBlock));
      }
    }, r);
  }
}

}  // namespace corvex::cli::validate
