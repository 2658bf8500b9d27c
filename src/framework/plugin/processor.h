// The processor contract: what every processor offers the framework.
//
// Every component owns exactly one processor; all calls to it come from the
// framework. Optional features are the capability interfaces in
// capabilities.h, which a processor class implements beside Processor and
// which the framework tests for where it needs them.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace corvex::bus {
class Configuration;
}
namespace corvex::process {
class Context;
}
namespace corvex::param {
class Registry;
}

namespace corvex::plugin {

class Processor {
 public:
  virtual ~Processor() = default;

  // The bus layout; may be null. Asked after each successful initialize and
  // by setupProcessing when the component has none yet. [main thread]
  virtual bus::Configuration* GetBuses() = 0;

  // Current latency in samples. [main thread]
  virtual int32_t GetLatencySamples() = 0;

  // The same registry for the processor's whole life; may be null. [any thread]
  virtual param::Registry* GetParameters() = 0;

  // Tail length in samples. [main thread]
  virtual int32_t GetTailSamples() = 0;

  // Prepares for a rate and block size; called again by every processing
  // setup, so it must accept repeated calls. [main thread, under the component lock]
  virtual Error Initialize(double sampleRate, int32_t maxBlockSize) = 0;

  // Processes one block or one sample-accurate chunk of a block.
  // [audio thread, while processing]
  virtual void ProcessAudio(process::Context& context) = 0;

  // Told when the host activates or deactivates the component. [main thread]
  virtual Error SetActive(bool active) = 0;
};

}  // namespace corvex::plugin
