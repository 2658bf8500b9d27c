/*
 * Plays one mono signal through a newly opened plug-in session and returns the first output
 * channel shifted back by the latency. RunMeasurement opens and starts the session, sends the
 * settings, takes the latency that results and hands it to pass, which feeds the blocks and drops
 * that many samples from the front. The latency is then read again, and a change leads to a stop,
 * a start and a second pass that overwrites the first one's output. The component handler collects
 * restart flags throughout, which tells an announced change from a silent one.
 */
#include "corvex/analysis_run.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/format.h"
#include "corvex/automation.h"
#include "corvex/start_values.h"
#include "corvex/validate_run.h"
#include "hostlib/component_handler.h"
#include "hostlib/process_data.h"

namespace corvex::cli::analysis {
namespace {

// The signal through a started session, its output aligned for `latency`.
Error pass(hostlib::Session& s, const RunSetup& setup, const std::vector<double>& signal, uint32_t latency,
           std::vector<double>* out) {
  const std::vector<int32_t>& ins = s.busChannels(0);
  const std::vector<int32_t>& outs = s.busChannels(1);
  if (outs.empty() || outs[0] == 0) return Error::New("the class has no audio output");
  const size_t block = static_cast<size_t>(setup.block);
  // Rounds up to whole blocks so the delayed tail still comes out: 48000 samples with a latency of
  // 64 and blocks of 512 give 94 blocks, 48128 frames.
  const size_t frames = (signal.size() + latency + block - 1) / block * block;
  hostlib::ProcessBlock pb(ins, outs, setup.block);
  out->assign(signal.size(), 0.0);
  for (size_t pos = 0; pos < frames; pos += block) {
    for (size_t bus = 0; bus < ins.size(); ++bus) {
      for (int32_t c = 0; c < ins[bus]; ++c) {
        std::vector<float>& in = pb.samples(0, static_cast<int>(bus), c);
        for (size_t i = 0; i < block; ++i) {
          in[i] = bus == 0 && pos + i < signal.size() ? static_cast<float>(signal[pos + i]) : 0.0f;
        }
      }
    }
    for (size_t bus = 0; bus < outs.size(); ++bus) {
      for (int32_t c = 0; c < outs[bus]; ++c) {
        std::fill(pb.samples(1, static_cast<int>(bus), c).begin(), pb.samples(1, static_cast<int>(bus), c).end(), 0.0f);
      }
    }
    ::vst3::ProcessData* data = pb.data();
    data->numSamples = setup.block;
    data->inputParameterChanges = nullptr;
    data->inputEvents = nullptr;
    if (Error err = s.Process(data)) return Errorf("the process call at sample %d: %w", pos, err);
    for (size_t bus = 0; bus < outs.size(); ++bus) {
      for (int32_t c = 0; c < outs[bus]; ++c) {
        const std::vector<float>& y = pb.samples(1, static_cast<int>(bus), c);
        for (size_t i = 0; i < block; ++i) {
          // Looks at every channel of every output bus, though just the first channel of the first
          // bus is returned, so a bad value elsewhere fails the measurement too.
          if (!std::isfinite(y[i])) return Errorf("the output holds NaN or infinity (first at sample %d)", pos + i);
        }
      }
    }
    const std::vector<float>& y = pb.samples(1, 0, 0);
    for (size_t i = 0; i < block; ++i) {
      // The first test must come first: the subtraction is unsigned and would wrap for samples
      // before the latency.
      if (pos + i >= latency && pos + i - latency < out->size()) (*out)[pos + i - latency] = y[i];
    }
  }
  return Error();
}

}  // namespace

Error RunMeasurement(const validate::Target& t, const RunSetup& setup, const std::vector<double>& signal,
                     const std::vector<Setting>& settings, std::vector<double>* out, RunReport* report) {
  *report = RunReport();
  hostlib::ComponentHandler handler;  // before the session: it outlives the instance that holds it
  std::unique_ptr<hostlib::Session> s;
  if (Error err = validate::OpenSession(t, &s)) return err;
  if (::vst3::IEditController* c = s->controller()) c->vtbl->setComponentHandler(c, handler.face());
  if (Error err = s->Start(setup.rate, setup.maxBlock)) return err;
  std::vector<AutomationPoint> points;
  for (const Setting& v : settings) points.push_back({0, v.id, v.normalized});
  uint32_t latency = 0;
  if (Error err = SendStartValues(*s, points, setup.rate, setup.maxBlock, &latency)) return err;
  report->startLatency = latency;
  // Restart requests made during setup are counted as seen, so they cannot pass for an
  // announcement of a change under the signal.
  size_t seen = handler.restarts().size();
  // At most two passes: the second ends the loop whether or not the latency held, and endLatency
  // then differs from latency if it did not.
  for (int attempt = 0;; ++attempt) {
    if (Error err = pass(*s, setup, signal, latency, out)) return err;
    const std::vector<int32_t> restarts = handler.restarts();
    bool announced = false;
    for (size_t i = seen; i < restarts.size(); ++i) announced = announced || (restarts[i] & ::vst3::kLatencyChanged) != 0;
    seen = restarts.size();
    report->latency = latency;
    report->endLatency = s->Latency();
    // Polled as well as announced: a change a host would never hear of
    // still misaligns what is measured.
    if (report->endLatency == latency || attempt == 1) break;
    report->repeated = true;
    report->unannounced = !announced;
    if (Error err = s->Stop()) return err;
    if (Error err = s->Start(setup.rate, setup.maxBlock)) return err;
    // Read anew after the restart rather than taken from endLatency, since starting may change it
    // again.
    latency = s->Latency();
  }
  for (int32_t flags : handler.restarts()) report->otherRestarts |= flags & (::vst3::kReloadComponent | ::vst3::kIoChanged);
  return s->Stop();
}

}  // namespace corvex::cli::analysis
