// What a user suffers when a plug-in and a host disagree: a saved state
// loaded where hosts load it, a tail shorter than the sound, a default that
// is not where a fresh instance starts, and the maximum block sizes hosts
// announce.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/format.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"

namespace corvex::cli::validate {
namespace {

constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;
constexpr double kRate = 48000;

bool writable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kIsReadOnly) == 0 && (p.flags & (::vst3::kIsProgramChange | ::vst3::kIsBypass)) == 0;
}

// Blocks of 512 under a maximum of 512, as a host sets up for the buffer it
// sends (some plug-ins do their work only in blocks of the maximum).
RunPlan hostPlan() {
  RunPlan p;
  p.maxBlock = 512;
  p.blocks = {512};
  return p;
}

// The channels of `c` from sample `from` on.
Channels from(const Channels& c, size_t at) {
  Channels out;
  for (const auto& ch : c) out.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(std::min(at, ch.size())), ch.end());
  return out;
}

struct Probe {
  int channels = 1;
  uint32_t latency = 0, tail = 0;  // after setupProcessing at 48 kHz
  std::vector<hostlib::ParameterReport> params;
};

// `setUp` false: the latency as reported before setupProcessing, for a
// check whose first instance set up must be its own.
Error probe(const Target& t, Probe* out, bool setUp = true) {
  std::unique_ptr<hostlib::Session> s;
  if (Error err = OpenSession(t, &s)) return err;
  out->channels = std::max(InputChannels(*s), 1);
  out->params = s->parameters();
  if (!setUp) {
    out->latency = s->Latency();
    return Error();
  }
  if (Error err = s->Start(kRate, 512)) return err;
  out->latency = s->Latency();
  out->tail = s->Tail();
  return s->Stop();
}

// A saved state loaded into fresh instances where hosts load one must sound
// as the instance did before the save, twice over: the state of an instance
// nobody touched (a project saved with the plug-in just inserted), and the
// state after a user set every parameter the plug-in saves, automatable or
// not, hidden or not, away from its default in an editor. The untouched
// instance is the first this process sets up, as in a project reopened in
// a fresh host process: some plug-ins fill a table their instances share
// in the first setupProcessing, which that first instance itself misses.
// The second half of the signal is compared: a plug-in that eases into a
// value has arrived by then.
void stateInHostOrder(const Target& t, Report* r) {
  const std::string check = "state in a host's order";
  Probe shape;
  if (Error err = probe(t, &shape, false)) return r->Fail(check, err.Message());
  Channels signal = TestSignal(shape.channels, 24000 + 2 * shape.latency, kRate);
  RunPlan untouched = hostPlan();
  untouched.keepState = true;
  RunResult first;
  if (Error err = Run(t, signal, untouched, &first)) return r->Fail(check, "an untouched instance: " + err.Message());
  if (first.latency > shape.latency) {
    // Known only after setupProcessing: long enough this time.
    shape.latency = first.latency;
    signal = TestSignal(shape.channels, 24000 + 2 * shape.latency, kRate);
    if (Error err = Run(t, signal, untouched, &first)) return r->Fail(check, "an untouched instance: " + err.Message());
  }
  RunPlan edited = hostPlan();
  edited.keepState = true;
  edited.edits = true;
  std::vector<std::string> names;
  for (const auto& p : shape.params) {
    if (!writable(p)) continue;
    edited.changes.push_back({0, p.id, AwayFromDefault(p)});
    names.push_back(Quote(p.title));
  }
  const size_t half = signal[0].size() / 2;
  struct Point {
    RunPlan::StateLoad load;
    const char* name;
  };
  const Point points[] = {{RunPlan::StateLoad::kBeforeSetup, "before setupProcessing"},
                          {RunPlan::StateLoad::kAfterActivate, "after setActive(true)"},
                          {RunPlan::StateLoad::kBetweenCalls, "between process calls"}};
  std::vector<std::string> bad;
  // One finding per saved state; loads that went the same way share it.
  auto loadEverywhere = [&](const char* what, const RunResult& saved) {
    std::vector<std::pair<std::string, std::string>> found;  // where loaded, what happened
    for (const Point& at : points) {
      RunPlan loaded = hostPlan();
      loaded.state = saved.state;
      loaded.stateLoad = at.load;
      RunResult res;
      if (Error err = Run(t, signal, loaded, &res)) {
        found.emplace_back(at.name, ": " + err.Message());
        continue;
      }
      int64_t where = 0;
      const double d = MaxDifference(from(saved.out, half), from(res.out, half), &where);
      if (!(d <= kSameSound)) {
        found.emplace_back(at.name, Sprintf(" sounds other than before the save, by %s at sample %d", Describe(d),
                                            where + static_cast<int64_t>(half)));
      }
    }
    for (size_t i = 0; i < found.size();) {
      std::vector<std::string> at = {found[i].first};
      size_t j = i + 1;
      for (; j < found.size() && found[j].second == found[i].second; ++j) at.push_back(found[j].first);
      const std::string places =
          at.size() == 3 ? "wherever a host loads one (" + JoinText(at, ", ") + ")" : JoinText(at, " and ");
      bad.push_back(Sprintf("the state of %s loaded %s%s", what, places, found[i].second));
      i = j;
    }
  };
  loadEverywhere("an untouched instance", first);
  const size_t untouchedFindings = bad.size();
  if (!names.empty()) {
    RunResult saved;
    if (Error err = Run(t, signal, edited, &saved)) {
      bad.push_back("an edited instance: " + err.Message());
    } else {
      loadEverywhere("an edited instance", saved);
    }
  }
  const std::string loads = "loaded before setupProcessing, after setActive(true) and between process calls, ";
  if (bad.empty()) {
    r->Pass(check, loads + (names.empty() ? std::string("the state of an untouched instance sounds as before the save "
                                                        "(no parameter to set)")
                                          : Sprintf("the states of an untouched instance and of one with %d parameters "
                                                    "set in an editor sound as before the save",
                                                    names.size())));
  } else if (names.empty()) {
    // Nothing to lose (the state round trip says so too): a host's message
    // at most, never another sound.
    r->Warn(check, JoinText(bad, "; ") + " (it has no parameter to lose)");
  } else if (bad.size() == untouchedFindings) {
    r->Fail(check, JoinText(bad, "; "));
  } else {
    r->Fail(check, JoinText(bad, "; ") +
                       Sprintf(" (%d parameters set in an editor: %s)", names.size(), JoinText(names, ", ")));
  }
}

// An impulse at -60 dBFS, then silence until the output has stayed 50 dB
// below it (under -110 dBFS) for half a second: the tail a host must play
// after the input ends, against what getTailSamples says. The output for
// silence is taken away first (a DC, a steady noise floor). A DC filter's
// settling starts more than 50 dB down and is not counted: cutting it off
// is never heard, while a reverb's or a delay's tail is.
void tail(const Target& t, const Probe& shape, Level level, Report* r) {
  const std::string check = "tail";
  if (shape.tail == kInfiniteTail) return r->Pass(check, "reports an infinite tail (kInfiniteTail)");
  constexpr double kImpulse = 1e-3, kQuiet = kImpulse * 3.1622776601683795e-3;  // -50 dB
  const double longest = level == Level::kQuick ? 4 : level == Level::kStandard ? 10 : 30;  // seconds
  // Most plug-ins fall quiet within a second: listen that long first (or
  // to the reported tail and half a second), and longer only when needed.
  const double first = std::min(longest, std::max(1.0, shape.tail / kRate + 0.5));
  int64_t frames = 0, last = -1;  // the last sample above the threshold
  for (double seconds : {first, longest}) {
    frames = static_cast<int64_t>(seconds * kRate) + shape.latency;
    Channels impulse = Constant(shape.channels, frames, 0.0f);
    for (auto& ch : impulse) ch[0] = static_cast<float>(kImpulse);
    RunResult heard, quiet;
    const RunPlan plan = hostPlan();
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
    if (last < frames - static_cast<int64_t>(kRate / 2)) break;  // quiet for the last half second
  }
  const double reported = shape.tail / kRate;
  if (last >= frames - static_cast<int64_t>(kRate / 2)) {
    return r->Fail(check, Sprintf("after a -60 dBFS impulse the output still sounds above -110 dBFS after %v s, while "
                                  "the plug-in reports a tail of %v s (%d samples): hosts that trust it cut the sound "
                                  "off; report the tail, or kInfiniteTail",
                                  longest, reported, shape.tail));
  }
  // Samples after the input ends (it ends after sample 0), the latency aside.
  const int64_t measured = std::max<int64_t>(last - static_cast<int64_t>(shape.latency), 0);
  if (measured > static_cast<int64_t>(shape.tail) + static_cast<int64_t>(kRate / 100)) {
    r->Fail(check, Sprintf("after a -60 dBFS impulse the output sounds %v s (%d samples) longer, above -110 dBFS, "
                           "while the plug-in reports a tail of %v s (%d samples): hosts that trust it cut the "
                           "sound off",
                           measured / kRate, measured, reported, shape.tail));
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
  Isolated("state in a host's order", kGroupTimeoutSeconds, [&](Report* r) { stateInHostOrder(t, r); }, r);
  Isolated("host use", kGroupTimeoutSeconds, [&](Report* r) {
    Probe shape;
    if (Error err = probe(t, &shape)) return r->Fail("host use", err.Message());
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
      Probe p;
      if (Error err = probe(t, &p)) return r->Fail(check, err.Message());
      const Channels signal = TestSignal(p.channels, 24000 + p.latency, kRate);
      const RunPlan reference = hostPlan();
      RunPlan larger = hostPlan();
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
