// How the validator drives one instance: a fresh session, a test signal in
// blocks of chosen sizes, automation at exact samples, and the output with
// what it held (non-finite and subnormal samples) and what the process
// calls did (allocations and locks, when the watch is installed).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "corvex/audio_thread_watch.h"
#include "corvex/validate_checks.h"
#include "hostlib/session.h"

namespace corvex::cli::validate {

using Channels = std::vector<std::vector<float>>;

struct Change {
  int64_t sample = 0;
  uint32_t id = 0;
  double value = 0;
};

struct RunPlan {
  double rate = 48000;
  int32_t maxBlock = 4096;
  std::vector<int32_t> blocks = {512};  // repeated in turn; 0 is a flush of no samples
  std::vector<Change> changes;          // in time order
  // The changes are a user's edits in an editor (a host's generic one or the
  // plug-in's own): setParamNormalized on the controller, then the value in
  // the process call that reaches the change, as a host sends performEdit's.
  // Some plug-ins learn a value from their controller's message alone.
  bool edits = false;
  std::vector<uint8_t> state;           // loaded when not empty, at `stateLoad`
  // Where a host loads a state: before setupProcessing (opening a project),
  // after setActive(true), or between process calls (a preset chosen while
  // playing: after `silentBlocks` calls of silence, before the input).
  // kBetweenCalls without a state gives those calls of silence alone: what
  // a loaded state must sound like, for a plug-in whose sound moves with
  // time (an oscillator runs on through the silence).
  enum class StateLoad { kBeforeSetup, kAfterActivate, kBetweenCalls } stateLoad = StateLoad::kBeforeSetup;
  int silentBlocks = 4;
  bool keepState = false;               // getState after the run into RunResult::state
  int passes = 1;                       // more: setActive(false), setActive(true) and the input again
};

struct RunResult {
  Channels out;               // every channel of the main output bus, the passes one after another
  int64_t nonFinite = 0;      // over all output buses
  int64_t firstNonFinite = -1;
  int64_t subnormal = 0;
  int64_t calls = 0;
  watch::Counts first;        // the first process call
  watch::Counts later;        // every later one
  std::vector<uint8_t> state;
  uint32_t latency = 0;       // reported after the first setupProcessing
  int64_t outputPoints = 0;   // what the plug-in sent back: output parameter points
  int64_t outputEvents = 0;   // and output events
};

// The rate the host-use checks run at.
inline constexpr double kHostRate = 48000;

// Blocks of 512 under a maximum of 512, as a host sets up for the buffer it
// sends (some plug-ins do their work only in blocks of the maximum).
RunPlan HostPlan();

// What the host-use checks learn of a class before they run it.
struct ClassShape {
  int channels = 1;
  uint32_t latency = 0, tail = 0;  // after setupProcessing at kHostRate
  std::vector<hostlib::ParameterReport> params;
};

// `setUp` false: the latency as reported before setupProcessing, for a
// check whose first instance set up must be its own.
Error ProbeShape(const Target& t, ClassShape* out, bool setUp = true);

// A deterministic test signal for `channels` channels: a rising tone under
// low noise, peaking near -6 dBFS.
Channels TestSignal(int channels, int64_t frames, double rate);
Channels Constant(int channels, int64_t frames, float value);

// The main input bus's channel count, 0 without one.
int InputChannels(const hostlib::Session& s);

Error OpenSession(const Target& t, std::unique_ptr<hostlib::Session>* out);

// Runs `in` (all of its frames) through a fresh instance.
Error Run(const Target& t, const Channels& in, const RunPlan& plan, RunResult* out);

// The largest difference between two outputs (infinity when their sizes
// differ), and where it is.
double MaxDifference(const Channels& a, const Channels& b, int64_t* at = nullptr);

std::string Describe(double difference);  // "1.2e-05 (-98.4 dB)"

// Two outputs this close (below -100 dB) are the same sound.
inline constexpr double kSameSound = 1e-5;

// A normalized value on the parameter's grid (its steps, if any).
double OnGrid(const hostlib::ParameterReport& p, double v);
// A value well away from the default, on the grid.
double AwayFromDefault(const hostlib::ParameterReport& p);

}  // namespace corvex::cli::validate
