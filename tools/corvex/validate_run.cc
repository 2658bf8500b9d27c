/*
 * Plays a prepared signal through a plug-in instance and gathers what came out, with helpers that
 * make signals, learn a class's shape and compare outputs. Each run and each shape probe opens its
 * own session, so no instance is shared between them. A run loads any state at the chosen moment,
 * then walks the signal block by block: fill the buffers, queue the changes and notes that are
 * due, call process under the watch, then scan and copy the output. A failed session or process
 * call ends the run with its error, and the result then holds only what was gathered so far.
 */
#include "corvex/validate_run.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "hostlib/event_list.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"

namespace corvex::cli::validate {

Channels TestSignal(int channels, int64_t frames, double rate) {
  Channels c(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  uint32_t noise = 12345;
  for (int ch = 0; ch < channels; ++ch) {
    // Each channel starts 0.3 radians after the one before, and noise is not reset between
    // channels, so swapped or merged channels show up as a difference.
    double phase = 0.3 * ch;
    for (int64_t i = 0; i < frames; ++i) {
      // 40 Hz rising to 4 kHz over the signal, so every block sees a change.
      const double f = 40 * std::pow(100.0, static_cast<double>(i) / static_cast<double>(std::max<int64_t>(frames, 1)));
      // The phase is summed step by step because the frequency changes with each sample; halfway
      // through the signal f is 40 * 100^0.5 = 400 Hz.
      phase += 2 * M_PI * f / rate;
      noise = noise * 1664525u + 1013904223u;
      // The top 24 bits over 2^24 give a value in [0, 1), moved and scaled to [-0.01, 0.01), so a
      // sample stays within about 0.51.
      const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
      c[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(phase) + n);
    }
  }
  return c;
}

Channels Constant(int channels, int64_t frames, float value) {
  return Channels(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), value));
}

int InputChannels(const hostlib::Session& s) {
  const auto& ins = s.busChannels(0);
  return ins.empty() ? 0 : ins[0];
}

Error OpenSession(const Target& t, std::unique_ptr<hostlib::Session>* out) {
  if (Error err = hostlib::Session::Open(t.factory, t.info.cid, out)) return err;
  (*out)->UseProcessMode(::vst3::kRealtime);
  return Error();
}

Error Run(const Target& t, const Channels& in, const RunPlan& plan, RunResult* out) {
  *out = RunResult();
  std::unique_ptr<hostlib::Session> s;
  if (Error err = OpenSession(t, &s)) return err;
  using StateLoad = RunPlan::StateLoad;
  if (!plan.state.empty() && plan.stateLoad == StateLoad::kBeforeSetup) {
    if (Error err = s->SetState(plan.state)) return err;
  }
  if (Error err = s->Start(plan.rate, plan.maxBlock)) return err;
  out->latency = s->Latency();
  const std::vector<int32_t>& inBuses = s->busChannels(0);
  const std::vector<int32_t>& outBuses = s->busChannels(1);
  hostlib::ProcessBlock block(inBuses, outBuses, plan.maxBlock);
  if (plan.stateLoad == StateLoad::kBetweenCalls) {
    block.Fill(0.0f);
    // A first block size of 0 would turn these calls into flushes, so 512 stands in for it. They
    // run outside the watch and are not counted in out->calls.
    block.data()->numSamples = std::min(plan.blocks[0] > 0 ? plan.blocks[0] : 512, plan.maxBlock);
    for (int i = 0; i < plan.silentBlocks; ++i) {
      if (Error err = s->Process(block.data())) return err;
    }
  }
  if (!plan.state.empty() && plan.stateLoad != StateLoad::kBeforeSetup) {
    if (Error err = s->SetState(plan.state)) return err;
  }
  hostlib::ParameterChanges changes;
  // An instrument hears a note: on at the start of each pass, off at three
  // quarters of it, so its output is more than silence.
  hostlib::EventList notes;
  const bool playNotes = s->eventBuses(0) > 0;
  const int64_t frames = in.empty() ? 0 : static_cast<int64_t>(in[0].size());
  const int mainOut = outBuses.empty() ? 0 : outBuses[0];
  out->out.assign(static_cast<size_t>(mainOut), std::vector<float>(static_cast<size_t>(frames * plan.passes)));

  for (int pass = 0; pass < plan.passes; ++pass) {
  // The same instance goes on: it is only stopped and started, and the state is not loaded again,
  // so what outlives a restart is heard in the next pass.
  if (pass > 0) {
    if (Error err = s->Stop()) return err;
    if (Error err = s->Start(plan.rate, plan.maxBlock)) return err;
  }
  const int64_t outAt = frames * pass;
  size_t nextChange = 0;
  size_t nextSize = 0;
  int64_t flushesInARow = 0;
  for (int64_t pos = 0; pos < frames;) {
    const int32_t size = plan.blocks[nextSize++ % plan.blocks.size()];
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::min(size, plan.maxBlock), frames - pos));
    if (n == 0 && ++flushesInARow > 1) continue;  // a schedule of flushes alone would never end
    if (n > 0) flushesInARow = 0;
    // Input: the signal on the main bus, silence elsewhere; outputs start silent.
    for (size_t bus = 0; bus < inBuses.size(); ++bus) {
      for (int32_t c = 0; c < inBuses[bus]; ++c) {
        float* dst = block.samples(0, static_cast<int>(bus), c).data();
        if (bus == 0 && !in.empty()) {
          const auto& src = in[static_cast<size_t>(c) % in.size()];
          std::copy_n(src.begin() + pos, n, dst);
        } else {
          std::fill_n(dst, n, 0.0f);
        }
      }
    }
    for (size_t bus = 0; bus < outBuses.size(); ++bus) {
      for (int32_t c = 0; c < outBuses[bus]; ++c) std::fill_n(block.samples(1, static_cast<int>(bus), c).data(), n, 0.0f);
    }
    changes.Clear();
    auto* data = block.data();
    data->inputParameterChanges = nullptr;
    // A flush takes no changes: with n at 0 they wait for the next block that has samples. A block
    // without changes passes a null list.
    if (n > 0 && nextChange < plan.changes.size() && plan.changes[nextChange].sample < pos + n) {
      std::vector<std::pair<uint32_t, hostlib::ParamValueQueue*>> queues;
      for (; nextChange < plan.changes.size() && plan.changes[nextChange].sample < pos + n; ++nextChange) {
        const Change& c = plan.changes[nextChange];
        // A refusal (a proxy the plug-in moves itself) is the plug-in's answer.
        if (plan.edits) s->SetNormalized(c.id, c.value);
        // All points of one parameter in this block share one queue, as VST3 has a queue for each
        // parameter.
        auto it = std::find_if(queues.begin(), queues.end(), [&](const auto& q) { return q.first == c.id; });
        hostlib::ParamValueQueue* q = it != queues.end() ? it->second : &changes.AddQueue(c.id);
        if (it == queues.end()) queues.emplace_back(c.id, q);
        // Offsets count from the start of the block: a change at sample 1067 in a block from 1024
        // gets offset 43. One placed before sample 0 is moved to 0.
        q->AddPoint(static_cast<int32_t>(std::max<int64_t>(c.sample - pos, 0)), c.value);
      }
      data->inputParameterChanges = changes.face();
    }
    data->numSamples = n;
    data->inputEvents = nullptr;
    if (playNotes) {
      notes.Clear();
      const int64_t off = frames * 3 / 4;
      if (pos == 0 && n > 0) notes.AddNoteOn(0, 0, 60, 0.8f);
      // With 9600 frames the note ends at 7200, which blocks of 512 reach in the block from 7168,
      // at offset 32. The half-open test makes exactly one block carry it, and never a flush.
      if (off >= pos && off < pos + n) notes.AddNoteOff(static_cast<int32_t>(off - pos), 0, 60, 0.0f);
      data->inputEvents = notes.face();
    }
    watch::Reset();
    // Only the plug-in's call lies between Enter and Leave, so allocations made above while
    // filling the queues and notes are not charged to it.
    watch::Enter();
    const ::vst3::tresult result = s->ProcessCall(data);
    watch::Leave();
    const watch::Counts counted = watch::Read();
    watch::Counts& into = out->calls == 0 ? out->first : out->later;
    if (into.firstAllocation == nullptr) {
      into.firstAllocation = counted.firstAllocation;
      into.firstAllocationCaller = counted.firstAllocationCaller;
      into.allocationStack = counted.allocationStack;
    }
    if (into.firstLock == nullptr) {
      into.firstLock = counted.firstLock;
      into.firstLockCaller = counted.firstLockCaller;
      into.lockStack = counted.lockStack;
    }
    if (into.firstSharedLock == nullptr) {
      into.firstSharedLock = counted.firstSharedLock;
      into.firstSharedLockCaller = counted.firstSharedLockCaller;
      into.sharedLockStack = counted.sharedLockStack;
    }
    into.sharedLocks += counted.sharedLocks;
    into.allocations += counted.allocations;
    into.locks += counted.locks;
    ++out->calls;
    if (result != ::vst3::kResultOk) {
      return Errorf("process (%d samples at sample %d, %v Hz) answered %d", n, pos, plan.rate, result);
    }
    for (size_t bus = 0; bus < outBuses.size(); ++bus) {
      for (int32_t c = 0; c < outBuses[bus]; ++c) {
        const float* src = block.samples(1, static_cast<int>(bus), c).data();
        for (int32_t i = 0; i < n; ++i) {
          if (!std::isfinite(src[i])) {
            // The position counts from the start of the current pass, and the scan goes bus by bus
            // and channel by channel within the block.
            if (out->nonFinite++ == 0) out->firstNonFinite = pos + i;
          } else if (std::fpclassify(src[i]) == FP_SUBNORMAL) {
            ++out->subnormal;
          }
        }
        if (bus == 0) std::copy_n(src, n, out->out[static_cast<size_t>(c)].begin() + outAt + pos);
      }
    }
    pos += n;
  }
  }
  out->outputPoints = s->outputParameterPoints();
  out->outputEvents = s->outputEvents();
  if (Error err = s->Stop()) return err;
  if (plan.keepState) {
    if (Error err = s->GetState(&out->state)) return err;
  }
  return Error();
}

RunPlan HostPlan() {
  RunPlan p;
  p.maxBlock = 512;
  p.blocks = {512};
  return p;
}

Error ProbeShape(const Target& t, ClassShape* out, bool setUp) {
  std::unique_ptr<hostlib::Session> s;
  if (Error err = OpenSession(t, &s)) return err;
  out->channels = std::max(InputChannels(*s), 1);
  out->params = s->parameters();
  // Nothing is started on this path, so the latency is the answer of an instance not yet set up,
  // and out->tail keeps the value it came with.
  if (!setUp) {
    out->latency = s->Latency();
    return Error();
  }
  if (Error err = s->Start(kHostRate, 512)) return err;
  out->latency = s->Latency();
  out->tail = s->Tail();
  return s->Stop();
}

double MaxDifference(const Channels& a, const Channels& b, int64_t* at) {
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double worst = 0;
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < a[c].size(); ++i) {
      const double d = std::fabs(static_cast<double>(a[c][i]) - b[c][i]);
      // NaN never compares greater, so it is tested apart and counts as infinite. Two equal
      // infinities land here too, as their difference is NaN.
      if (d > worst || std::isnan(d)) {
        worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
        if (at != nullptr) *at = static_cast<int64_t>(i);
      }
    }
  }
  return worst;
}

std::string Describe(double difference) {
  if (!std::isfinite(difference)) return "unbounded";
  return Sprintf("%.3g (%.1f dB)", difference, 20 * std::log10(difference));
}

double OnGrid(const hostlib::ParameterReport& p, double v) {
  // With four steps 0.8 becomes round(3.2) / 4 = 0.75. A stepCount of 0 means a continuous
  // parameter and leaves v as it is.
  return p.stepCount > 0 ? std::round(v * p.stepCount) / p.stepCount : v;
}

// Before rounding, the target lies at least 0.3 from the default. A switch (stepCount 1) with
// default 0 gives round(0.8) = 1.
double AwayFromDefault(const hostlib::ParameterReport& p) { return OnGrid(p, p.defaultNormalized < 0.5 ? 0.8 : 0.2); }

}  // namespace corvex::cli::validate
