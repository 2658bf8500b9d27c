// How corvex analyze drives an instance for one measurement, as a host
// does: a fresh instance set up for the rate and the block, the settings
// sent in a call of no samples before the signal (a latency they change is
// read then and the processing restarted, as a host does for
// restartComponent(kLatencyChanged)), then the signal in whole blocks. A
// latency that changes while the signal runs is followed once: the
// processing is restarted and the signal sent again, aligned for the new
// latency. Main thread; the instance's process calls run on it too.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "corvex/validate_checks.h"

namespace corvex::cli::analysis {

struct Setting {
  uint32_t id = 0;
  double normalized = 0;
};

struct RunSetup {
  double rate = 48000;
  int32_t block = 512, maxBlock = 512;
};

// What one measurement met besides its output.
struct RunReport {
  uint32_t latency = 0;       // what the output is aligned for
  uint32_t startLatency = 0;  // the first attempt's, after the settings
  uint32_t endLatency = 0;    // reported after the last attempt: not `latency` when it would not settle
  bool repeated = false;      // the latency changed under the signal: measured again after a restart
  bool unannounced = false;   // ... and no restartComponent(kLatencyChanged) said so
  // kReloadComponent and kIoChanged asked for during the measurement,
  // ORed: not followed (the instance measured is the one set up).
  int32_t otherRestarts = 0;
  bool unsettled() const { return endLatency != latency; }
};

// Runs `signal` (mono, fed to every channel of the main input bus) with
// `settings` in force, followed by the latency's worth of zeros, and gives
// channel 0 of the main output from the latency on: the output lined up
// with the input, `signal.size()` samples. Zeros fill the last block, as a
// host sends whole blocks.
Error RunMeasurement(const validate::Target& t, const RunSetup& setup, const std::vector<double>& signal,
                     const std::vector<Setting>& settings, std::vector<double>* out, RunReport* report);

}  // namespace corvex::cli::analysis
