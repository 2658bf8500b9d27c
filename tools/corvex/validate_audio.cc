// The checks that process audio: rates and block sizes, silence and
// subnormal input, determinism, automation timing, the audio thread's
// allocations and locks, and controller calls during processing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "base/format.h"
#include "corvex/audio_thread_watch.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"

namespace corvex::cli::validate {
namespace {

constexpr double kRates[] = {44100, 48000, 88200, 96000, 192000};
// The messages give this as the block size of runs whose plan names no blocks, so RunPlan's
// default must be the same; the timing check places its change by it too.
constexpr int32_t kBlock = 512;

double seconds(Level level) { return level == Level::kQuick ? 0.1 : level == Level::kStandard ? 0.4 : 4; }

// Odd and even sizes from 1 to 4096, with 0-sample flushes among them.
std::vector<int32_t> mixedBlocks() {
  // One round adds up to 18197 samples, which the 19200 of a standard run at 48 kHz cover. Sizes
  // on and beside powers of two (127, 128; 511, 512, 513) make code that works in such chunks meet
  // both full and broken ones.
  return {1, 2, 3, 0, 5, 7, 16, 31, 64, 100, 127, 128, 0, 255, 256, 333, 511, 512, 513, 1000, 1023, 1024, 2047, 2048, 4095, 4096};
}
std::vector<int32_t> randomBlocks(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> size(1, 4096);
  std::vector<int32_t> b;
  // Places 8, 17, 26 and so on up to 62 hold a 0-sample flush, 7 of the 64. The callers' fixed
  // seeds make a failure repeatable.
  for (int i = 0; i < 64; ++i) b.push_back(i % 9 == 8 ? 0 : size(random));
  return b;
}

bool automatable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kCanAutomate) != 0 && (p.flags & ::vst3::kIsReadOnly) == 0 &&
         (p.flags & ::vst3::kIsProgramChange) == 0;
}

struct Shape {
  int channels = 1;
  uint32_t latency48k = 0;  // reported after setupProcessing at 48 kHz
  std::vector<hostlib::ParameterReport> params;  // the automatable ones
  bool sample64 = false;
};

Error shapeOf(const Target& t, Shape* out) {
  std::unique_ptr<hostlib::Session> s;
  if (Error err = OpenSession(t, &s)) return err;
  // A plug-in without audio inputs still gets one channel: signal[0].size() is the length the
  // checks work with, so the signal must not be without channels.
  out->channels = std::max(InputChannels(*s), 1);
  for (const auto& p : s->parameters()) {
    if (automatable(p)) out->params.push_back(p);
  }
  out->sample64 = s->audio()->vtbl->canProcessSampleSize(s->audio(), ::vst3::kSample64) == ::vst3::kResultOk;
  // An Error is true on failure, so this branch is the successful start. A refused start leaves
  // latency48k at 0 and is not reported here.
  if (!s->Start(48000, 4096)) {
    out->latency48k = s->Latency();
    s->Stop();
  }
  return Error();
}

std::string nonFiniteText(const RunResult& res) {
  return Sprintf("%d samples of NaN or infinity, the first at sample %d", res.nonFinite, res.firstNonFinite);
}

// Output of `a` and `b` over [from, from + n) of every channel.
bool sameSpan(const Channels& a, const Channels& b, size_t from, size_t n) {
  // Exact comparison, with no tolerance. Samples past the end of the shorter output, and channels
  // only one side has, are not compared, so a span wholly past the end counts as the same; a NaN
  // differs even from itself.
  for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
    for (size_t i = from; i < from + n && i < a[c].size() && i < b[c].size(); ++i) {
      if (a[c][i] != b[c][i]) return false;
    }
  }
  return true;
}

}  // namespace

// For each rate one run in even blocks is the reference that the other block schedules are held
// against; at 48 kHz a two-pass run is added for determinism. The signal-then-silence run and the
// 64-bit question follow once, after the rates. A fault at one rate does not keep the others from
// being tested.
void CheckProcessing(const Target& t, Report* r) {
  // The inner r hides the outer one: findings go into the report Isolated hands to the lambda, and
  // the outer report, passed last, is where they end up.
  Isolated("processing", kGroupTimeoutSeconds, [&](Report* r) {
    Shape shape;
    if (Error err = shapeOf(t, &shape)) return r->Fail("processing", err.Message());
    for (double rate : kRates) {
      const std::string at = Sprintf("process at %v Hz", rate);
      // Longer than the latency, so the comparisons see output and not the
      // delay's silence.
      const int64_t delayed = static_cast<int64_t>(std::ceil(shape.latency48k * rate / 48000));
      // The latency is scaled as a fixed time. For a quick run at 96 kHz and a latency of 4800
      // samples at 48 kHz, delayed is 9600 and frames is max(9600, 2 * 9600 + 4096) = 23296, which
      // leaves 13696 samples after the delay.
      const int64_t frames = std::max(static_cast<int64_t>(seconds(t.level) * rate), 2 * delayed + 4096);
      const Channels signal = TestSignal(shape.channels, frames, rate);
      RunPlan reference;
      reference.rate = rate;
      RunResult ref, ref2;
      if (Error err = Run(t, signal, reference, &ref)) {
        r->Fail(at, err.Message());
        continue;
      }
      if (ref.nonFinite > 0) {
        r->Fail(at, nonFiniteText(ref));
      } else {
        r->Pass(at, Sprintf("%d samples in blocks of %d, output finite", signal[0].size(), kBlock));
      }
      std::vector<std::vector<int32_t>> schedules = {mixedBlocks()};
      if (t.level == Level::kThorough) {
        for (uint32_t seed : {3u, 4u, 5u}) schedules.push_back(randomBlocks(seed));
      }
      const std::string blocks = Sprintf("block sizes at %v Hz", rate);
      bool ok = true;
      for (const auto& schedule : schedules) {
        RunPlan mixed;
        mixed.rate = rate;
        mixed.blocks = schedule;
        RunResult res;
        if (Error err = Run(t, signal, mixed, &res)) {
          r->Fail(blocks, err.Message());
          ok = false;
          break;
        }
        int64_t where = 0;
        // A difference above 1e-4 (80 dB below an amplitude of 1) fails, a smaller one warns, and
        // exactly 0 goes on to the next schedule. Non-finite output is looked at before that,
        // because a NaN difference would satisfy neither comparison.
        const double d = MaxDifference(ref.out, res.out, &where);
        if (res.nonFinite > 0) {
          r->Fail(blocks, nonFiniteText(res));
        } else if (d > 1e-4) {
          r->Fail(blocks, Sprintf("the output depends on the block size: blocks of 1 to 4096 and flushes differ from "
                                  "blocks of %d by %s at sample %d", kBlock, Describe(d), where));
        } else if (d > 0) {
          r->Warn(blocks, Sprintf("blocks of 1 to 4096 and flushes differ from blocks of %d by %s", kBlock, Describe(d)));
        } else {
          continue;
        }
        ok = false;
        break;
      }
      if (ok) r->Pass(blocks, Sprintf("blocks of 1 to 4096 and 0-sample flushes give the output of blocks of %d", kBlock));
      // Determinism: a second fresh instance and a reset instance play the same.
      if (rate == 48000) {
        RunPlan twice;
        twice.rate = rate;
        twice.passes = 2;
        if (Error err = Run(t, signal, twice, &ref2)) {
          r->Fail("determinism", err.Message());
        } else {
          const size_t n = signal[0].size();
          Channels first(ref2.out.size()), second(ref2.out.size());
          for (size_t c = 0; c < ref2.out.size(); ++c) {
            first[c].assign(ref2.out[c].begin(), ref2.out[c].begin() + static_cast<std::ptrdiff_t>(n));
            second[c].assign(ref2.out[c].begin() + static_cast<std::ptrdiff_t>(n), ref2.out[c].end());
          }
          const double fresh = MaxDifference(ref.out, first);
          const double reset = MaxDifference(first, second);
          // ref came from another instance, so fresh compares two instances and reset compares one
          // with itself. No tolerance applies to either: the smallest difference is reported.
          if (fresh != 0) {
            r->Fail("determinism", "two fresh instances play the same input differently, by " + Describe(fresh));
          } else if (reset != 0) {
            // Hosts reactivate on a rate change or a stop; a tail of old
            // state is heard once, so it is a WARN.
            r->Warn("determinism", "after setActive(false) and setActive(true) the same input plays differently, by " +
                                       Describe(reset));
          } else {
            r->Pass("determinism", "fresh instances and a reset instance give the same output for the same input");
          }
        }
      }
    }

    // A signal, then silence: the output must stay finite and should not
    // decay into subnormal numbers; then subnormal input must stay finite.
    const double rate = 48000;
    const int64_t signalFrames = 4800, silentFrames = 48000;
    Channels in = TestSignal(shape.channels, signalFrames, rate);
    for (auto& ch : in) {
      ch.resize(static_cast<size_t>(signalFrames + silentFrames), 0.0f);
      // About 1.4e-42 with alternating sign: 1000 times the smallest subnormal, still far below
      // the smallest normal float of about 1.2e-38.
      for (int i = 0; i < 4800; ++i) ch.push_back((i % 2 ? -1 : 1) * std::numeric_limits<float>::denorm_min() * 1000);
    }
    RunResult quiet;
    // No rate is set, so RunPlan's default has to be the 48000 Hz the signal was made for.
    RunPlan plan;
    int64_t decayed = 0;
    if (Error err = Run(t, in, plan, &quiet)) {
      r->Fail("silence and subnormal input", err.Message());
    } else {
      for (const auto& ch : quiet.out) {
        // Only the silent span, samples 4800 to 52799, is searched: behind it the input itself is
        // subnormal, and passing that through is no decay.
        for (int64_t i = signalFrames; i < signalFrames + silentFrames; ++i) {
          if (std::fpclassify(ch[static_cast<size_t>(i)]) == FP_SUBNORMAL) ++decayed;
        }
      }
      if (quiet.nonFinite > 0) {
        r->Fail("silence and subnormal input", nonFiniteText(quiet));
      } else if (decayed > 0) {
        r->Warn("silence and subnormal input",
                Sprintf("%d subnormal output samples from silent input (slow on most processors)", decayed));
      } else {
        r->Pass("silence and subnormal input", "output finite; silence after a signal gives no subnormal output");
      }
    }
    if (shape.sample64) {
      r->Pass("64-bit processing", "kSample64 accepted (its audio is not compared here)");
    } else {
      r->Pass("64-bit processing", "kSample64 refused: only 32-bit processing was tested, nothing is counted for 64-bit");
    }
  }, r);
}

// One dense run with all parameters comes first, then up to four runs for each parameter, so the
// time grows with the parameter count. An Error in a per-parameter run ends the group before the
// split and timing verdicts are given.
void CheckAutomation(const Target& t, Report* r) {
  Isolated("automation", kGroupTimeoutSeconds, [&](Report* r) {
    Shape shape;
    if (Error err = shapeOf(t, &shape)) return r->Fail("automation", err.Message());
    if (shape.params.empty()) return r->Pass("automation", "no automatable parameters");
    const double rate = 48000;
    // Lengthened by the latency: what a change does comes out that much later.
    const int64_t latency = shape.latency48k;
    // At least 0.2 s, 9600 samples, even for quick, since the timing check below needs 3072
    // samples beyond the latency.
    const Channels signal =
        TestSignal(shape.channels, static_cast<int64_t>(std::max(seconds(t.level), 0.2) * rate) + latency, rate);
    const int64_t frames = static_cast<int64_t>(signal[0].size());

    // Dense automation: several points per queue per block, every parameter,
    // with 0, 1 and random values (NaN and out-of-range points are among
    // the robustness probes).
    {
      RunPlan dense;
      dense.blocks = mixedBlocks();
      std::mt19937 random(5);
      std::uniform_real_distribution<double> uniform(0, 1);
      for (int64_t s = 0; s < frames; s += 97) {
        for (size_t k = 0; k < shape.params.size(); ++k) {
          // Adding k shifts the pattern from one parameter to the next, so they do not all reach 0
          // or 1 together. For k = 0, s = 485 gives phase 5 and the value 0, s = 679 gives phase 7
          // and the value 1; phase 35 gives 0, as 5 is tested first.
          const int64_t phase = s / 97 + static_cast<int64_t>(k);
          const double v = phase % 5 == 0 ? 0.0 : phase % 7 == 0 ? 1.0 : uniform(random);
          dense.changes.push_back({s, shape.params[k].id, v});
        }
      }
      RunResult res;
      if (Error err = Run(t, signal, dense, &res)) {
        r->Fail("automation points", err.Message());
      } else if (res.nonFinite > 0) {
        r->Fail("automation points", nonFiniteText(res));
      } else {
        r->Pass("automation points", Sprintf("%d points of 0, 1 and between, several per queue and block: output finite",
                                             dense.changes.size()));
      }
    }

    std::vector<std::string> split, late;
    for (const auto& p : shape.params) {
      const double v = AwayFromDefault(p);
      // A point that repeats the current value, mid-block, changes nothing.
      RunPlan once;
      once.changes = {{0, p.id, v}};
      RunPlan repeated = once;
      // In blocks of 512 these fall at offset 188 of block 1, 276 of block 2, and 52 and 452 of
      // block 4, all away from a block start; v already holds since sample 0.
      for (int64_t s : {700, 1300, 2100, 2500}) {
        if (s < frames) repeated.changes.push_back({s, p.id, v});
      }
      RunResult a, b;
      if (Error err = Run(t, signal, once, &a)) return r->Fail("automation", err.Message());
      if (Error err = Run(t, signal, repeated, &b)) return r->Fail("automation", err.Message());
      const double d = MaxDifference(a.out, b.out);
      // Written with a negation so that a NaN difference counts as a change.
      if (!(d <= kSameSound)) split.push_back(Sprintf("%q (by %s)", p.title, Describe(d)));

      // A change at offset 0 of block 4 is heard in block 4, or as much
      // later as the latency (a plug-in may change what enters its delay):
      // late is no difference over that span and one in the block after.
      // (A value that matters only through what earlier blocks left, such
      // as a gate's depth while it is open, changes neither.)
      const int64_t changeAt = 4 * kBlock;
      // The signal was asked for with at least 9600 samples plus the latency, while 2048 + 1024
      // plus the latency are needed, so this skip matters only when those constants change.
      if (changeAt + 2 * kBlock + latency > frames) continue;
      RunPlan old, changed;
      changed.changes = {{changeAt, p.id, v}};
      RunResult oldOut, changedOut;
      if (Error err = Run(t, signal, old, &oldOut)) return r->Fail("automation", err.Message());
      if (Error err = Run(t, signal, changed, &changedOut)) return r->Fail("automation", err.Message());
      const size_t from = static_cast<size_t>(changeAt);
      const size_t onTime = static_cast<size_t>(kBlock + latency);
      // With a latency of 100, samples 2048 to 2659 must be equal and 2660 to 3171 different for
      // the change to count as late. A change that alters neither span is not reported.
      if (sameSpan(changedOut.out, oldOut.out, from, onTime) &&
          !sameSpan(changedOut.out, oldOut.out, from + onTime, kBlock)) {
        late.push_back(Sprintf("%q", p.title));
      }
    }
    if (split.empty()) {
      r->Pass("automation splits", "a point repeating the current value mid-block leaves the audio unchanged");
    } else {
      r->Fail("automation splits", "a point repeating the current value changes the audio: " + JoinText(split, ", "));
    }
    if (late.empty()) {
      r->Pass("automation timing", "a change at offset 0 is heard in the block that carries it");
    } else {
      r->Fail("automation timing", "a change at offset 0 reaches the audio a block late: " + JoinText(late, ", "));
    }
  }, r);
}

void CheckRealtime(const Target& t, Report* r) {
  // Asked before Isolated, as the answer depends on the build and not on the plug-in. Without a
  // watch, counts of 0 would read as a PASS.
  if (!watch::Installed()) {
    r->Warn("audio thread allocations", "not checked: this build of corvex has no allocation watch (sanitizer build)");
    r->Warn("audio thread locks", "not checked: this build of corvex has no lock watch (sanitizer build)");
    return;
  }
  Isolated("audio thread", kGroupTimeoutSeconds, [&](Report* r) {
    Shape shape;
    if (Error err = shapeOf(t, &shape)) return r->Fail("audio thread", err.Message());
    const double rate = 48000;
    const Channels signal = TestSignal(shape.channels, static_cast<int64_t>(seconds(t.level) * rate), rate);
    RunPlan plan;
    plan.blocks = mixedBlocks();
    std::mt19937 random(9);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int64_t s = 0; s < static_cast<int64_t>(signal[0].size()); s += 301) {
      for (const auto& p : shape.params) plan.changes.push_back({s, p.id, uniform(random)});
    }
    RunResult res;
    if (Error err = Run(t, signal, plan, &res)) return r->Fail("audio thread", err.Message());
    struct Kind {
      const char* check;
      uint64_t first, later;
      std::string firstName;
      std::string laterName;
    };
    // Named by the plug-in's own frame: the runtime's operator new is never
    // the culprit.
    auto name = [](const char* call, const watch::Counts::Stack& stack, const void* caller) {
      const std::string where = watch::DescribeCulprit(stack, caller);
      // Built for each kind even when nothing was counted; call may then be null, which
      // std::string must not be given.
      return std::string(call ? call : "?") + (where.empty() ? "" : " " + where);
    };
    const Kind kinds[] = {
        {"audio thread allocations", res.first.allocations, res.later.allocations,
         name(res.first.firstAllocation, res.first.allocationStack, res.first.firstAllocationCaller),
         name(res.later.firstAllocation, res.later.allocationStack, res.later.firstAllocationCaller)},
        {"audio thread locks", res.first.locks, res.later.locks,
         name(res.first.firstLock, res.first.lockStack, res.first.firstLockCaller),
         name(res.later.firstLock, res.later.lockStack, res.later.firstLockCaller)},
    };
    for (const Kind& k : kinds) {
      // Later calls are tested first so that a FAIL is not lowered to the WARN for the first call.
      // With 3 calls in the first and 2 afterwards, only the 2 are reported.
      if (k.later > 0) {
        r->Fail(k.check, Sprintf("%d calls in %d process calls, the first %s", k.later, res.calls - 1, k.laterName));
      } else if (k.first > 0) {
        r->Warn(k.check, Sprintf("%d calls in the first process call only, the first %s", k.first, k.firstName));
      } else {
        r->Pass(k.check, Sprintf("none in %d process calls with automation", res.calls));
      }
    }
    // Read locks wait only while a writer holds them; a plug-in whose writers
    // run only outside processing never waits on them.
    const uint64_t shared = res.first.sharedLocks + res.later.sharedLocks;
    if (shared > 0) {
      const watch::Counts& c = res.first.sharedLocks > 0 ? res.first : res.later;
      r->Warn("audio thread read locks",
              Sprintf("%d read locks in %d process calls, the first %s: they wait whenever another thread writes",
                      shared, res.calls, name(c.firstSharedLock, c.sharedLockStack, c.firstSharedLockCaller)));
    } else {
      r->Pass("audio thread read locks", Sprintf("none in %d process calls with automation", res.calls));
    }
  }, r);
}

// An audio thread runs a fixed number of process calls while this thread keeps calling the
// controller and getState on the same session. The audio thread leaves its results in atomics, and
// the verdict on them is written only after the join.
void CheckThreads(const Target& t, Report* r) {
  Isolated("threads", kGroupTimeoutSeconds, [&](Report* r) {
    const std::string check = "UI calls during processing";
    std::unique_ptr<hostlib::Session> s;
    if (Error err = OpenSession(t, &s)) return r->Fail(check, err.Message());
    const double rate = 48000;
    if (Error err = s->Start(rate, kBlock)) return r->Fail(check, err.Message());
    // Nothing paces the calls to real time; 400 blocks of 512 hold about 4.3 s of audio at 48 kHz
    // but take as long as the plug-in needs.
    const int blocks = t.level == Level::kQuick ? 100 : t.level == Level::kStandard ? 400 : 2000;
    hostlib::ProcessBlock block(s->busChannels(0), s->busChannels(1), kBlock);
    const Channels signal = TestSignal(1, kBlock, rate);
    std::atomic<bool> done{false};
    std::atomic<int64_t> nonFinite{0};
    std::atomic<int> refused{0};
    std::thread audio([&] {
      for (int b = 0; b < blocks; ++b) {
        auto* d = block.data();
        for (int dir : {0, 1}) {
          for (size_t bus = 0; bus < s->busChannels(dir).size(); ++bus) {
            for (int32_t c = 0; c < s->busChannels(dir)[bus]; ++c) {
              // Inputs are refilled and outputs cleared before every call, so a plug-in that
              // leaves its output alone is read as silence and not as the block before. Only the
              // first input bus gets the signal, the same on each channel.
              auto& ch = block.samples(dir, static_cast<int>(bus), c);
              if (dir == 0 && bus == 0) {
                std::copy(signal[0].begin(), signal[0].end(), ch.begin());
              } else {
                std::fill(ch.begin(), ch.end(), 0.0f);
              }
            }
          }
        }
        if (s->ProcessCall(d) != ::vst3::kResultOk) refused.fetch_add(1);
        for (size_t bus = 0; bus < s->busChannels(1).size(); ++bus) {
          for (int32_t c = 0; c < s->busChannels(1)[bus]; ++c) {
            for (float x : block.samples(1, static_cast<int>(bus), c)) {
              if (!std::isfinite(x)) nonFinite.fetch_add(1);
            }
          }
        }
      }
      done.store(true);
    });
    // The main thread meanwhile, as an editor and a host's project save do.
    int64_t calls = 0;
    std::mt19937 random(13);
    std::uniform_real_distribution<double> uniform(0, 1);
    auto* e = s->controller();
    while (!done.load()) {
      for (const auto& p : s->parameters()) {
        // Leaves the parameter loop only: without a controller the round still calls GetState.
        if (e == nullptr) break;
        if ((p.flags & ::vst3::kIsReadOnly) != 0) continue;  // the plug-in's own, never written by hosts
        const double v = uniform(random);
        e->vtbl->setParamNormalized(e, p.id, v);
        e->vtbl->getParamNormalized(e, p.id);
        s->ValueText(p.id, v);
        calls += 3;
      }
      std::vector<uint8_t> blob;
      s->GetState(&blob);
      ++calls;
    }
    // The join has to come before Stop, which must not meet a process call, and before any return:
    // destroying a std::thread that is still joinable ends the process.
    audio.join();
    if (Error err = s->Stop()) return r->Fail(check, err.Message());
    if (refused.load() > 0) {
      r->Fail(check, Sprintf("process refused %d of %d blocks", refused.load(), blocks));
    } else if (nonFinite.load() > 0) {
      r->Fail(check, Sprintf("%d output samples of NaN or infinity", nonFinite.load()));
    } else {
      r->Pass(check, Sprintf("%d process calls beside %d controller and getState calls", blocks, calls));
    }
  }, r);
}

}  // namespace corvex::cli::validate
