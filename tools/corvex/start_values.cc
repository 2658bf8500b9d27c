/*
 * Gathers the points at sample 0 into one queue per parameter ID and sends them in a single
 * process call, then compares the latency read before and after it. An error from the call or the
 * restart is returned at once.
 */
#include "corvex/start_values.h"

#include <algorithm>
#include <utility>

#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"

namespace corvex::cli {

Error SendStartValues(hostlib::Session& session, const std::vector<AutomationPoint>& points, double rate,
                      int32_t maxBlock, uint32_t* latency) {
  *latency = session.Latency();
  hostlib::ParameterChanges changes;
  std::vector<std::pair<uint32_t, hostlib::ParamValueQueue*>> queues;
  for (const AutomationPoint& p : points) {
    // The first later point ends the scan, so the list must be sorted by sample.
    if (p.sample != 0) break;  // in time order
    auto it = std::find_if(queues.begin(), queues.end(), [&](const auto& q) { return q.first == p.id; });
    hostlib::ParamValueQueue* q = it != queues.end() ? it->second : &changes.AddQueue(p.id);
    if (it == queues.end()) queues.emplace_back(p.id, q);
    // Several points for one ID share its queue, in list order, all at offset 0.
    q->AddPoint(0, p.normalized);
  }
  if (queues.empty()) return Error();
  hostlib::ProcessBlock block(session.busChannels(0), session.busChannels(1), 0);
  auto* data = block.data();
  data->processMode = ::vst3::kOffline;
  data->numSamples = 0;
  data->inputParameterChanges = changes.face();
  if (Error err = session.Process(data)) return err;
  const uint32_t now = session.Latency();
  if (now == *latency) return Error();
  if (Error err = session.Stop()) return err;
  if (Error err = session.Start(rate, maxBlock)) return err;
  *latency = session.Latency();
  return Error();
}

}  // namespace corvex::cli
