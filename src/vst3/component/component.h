// Component: the operations through which the bridge reaches the framework
// side of one instance. Records here are framework copies of the host's
// records; the bridge converts them to the host's layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace vst3 {
// Declared only by name: Process passes a pointer, so files that include this header need no
// definition of the struct.
struct ProcessData;
}

namespace corvex::bridge {

struct BusInfoRecord {
  int32_t mediaType = 0;
  int32_t direction = 0;
  int32_t channelCount = 0;
  std::string name;
  int32_t busType = 0;
  // componentImpl::GetBusInfo writes 1 here when the bus is active by default and 0 otherwise.
  uint32_t flags = 0;
};

struct ParameterInfoRecord {
  uint32_t id = 0;
  std::string title;
  std::string shortTitle;
  std::string units;
  int32_t stepCount = 0;
  double defaultNormalizedValue = 0;
  int32_t unitId = 0;
  int32_t flags = 0;
};

struct ProcessSetupRecord {
  int32_t processMode = 0;
  int32_t symbolicSampleSize = 0;
  int32_t maxSamplesPerBlock = 0;
  double sampleRate = 0;
};

// FactoryProgramListInfo fills this by position (id, name, count), so reordering the fields means
// changing that initialiser too.
struct ProgramListRecord {
  int32_t id = 0;
  std::string name;
  int32_t programCount = 0;
};

// Value and error travel together and are returned by position, value first. Test err before using
// value: the failure paths put an empty or zero value beside the error.
template <class T>
struct Result {
  T value{};
  Error err;
};

class Component {
 public:
  // Virtual because componentWrapper owns the instance through a unique_ptr to this base, while
  // createInstance builds a componentImpl.
  virtual ~Component() = default;

  virtual Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) = 0;
  virtual Error CanProcessSampleSize(int32_t symbolicSampleSize) = 0;
  // Takes no media type: componentImpl looks among the audio buses only.
  virtual Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) = 0;
  virtual int32_t GetBusCount(int32_t mediaType, int32_t direction) = 0;
  virtual Result<BusInfoRecord> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) = 0;
  virtual std::array<uint8_t, 16> GetControllerClassID() = 0;
  virtual uint32_t GetLatencySamples() = 0;
  virtual double GetParamNormalized(uint32_t id) = 0;
  virtual Result<std::string> GetParamStringByValue(uint32_t id, double normalized) = 0;
  virtual Result<double> GetParamValueByString(uint32_t id, const std::string& text) = 0;
  virtual int32_t GetParameterCount() = 0;
  virtual Result<ParameterInfoRecord> GetParameterInfo(int32_t index) = 0;
  virtual Result<std::vector<uint8_t>> GetState() = 0;
  virtual uint32_t GetTailSamples() = 0;
  virtual Error Initialize(void* hostContext) = 0;
  // There is no error to return here: for an id without a parameter, componentImpl hands the value
  // back unchanged, and PlainParamToNormalized does the same.
  virtual double NormalizedParamToPlain(uint32_t id, double value) = 0;
  virtual double PlainParamToNormalized(uint32_t id, double value) = 0;
  virtual Error Process(::vst3::ProcessData* data) = 0;
  virtual Error SetActive(bool state) = 0;
  virtual Error SetBusArrangements(const std::vector<uint64_t>& inputs, const std::vector<uint64_t>& outputs) = 0;
  virtual Error SetIOMode(int32_t mode) = 0;
  // For an ordinary parameter componentImpl limits the value to 0..1, so 1.5 is stored as 1. A NaN
  // or infinity is ignored with success if the id is registered.
  virtual Error SetParamNormalized(uint32_t id, double value) = 0;
  virtual Error SetProcessing(bool state) = 0;
  virtual Error SetState(const std::vector<uint8_t>& state) = 0;
  virtual Error SetupProcessing(const ProcessSetupRecord& setup) = 0;
  virtual Error Terminate() = 0;

  // MIDI mapping and factory programs.
  virtual bool HasMIDIControllerMapping() = 0;
  virtual Result<uint32_t> GetMIDIControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller) = 0;
  // componentImpl answers 0 or 1, which is why FactoryProgramListInfo takes no index.
  virtual int32_t FactoryProgramListCount() = 0;
  virtual Result<ProgramListRecord> FactoryProgramListInfo() = 0;
  virtual Result<std::string> FactoryProgramName(int32_t listId, int32_t index) = 0;

  // Passes one trace record to the processor's host-call observer, if any.
  virtual void TraceHostCall(const char* method, int64_t a, int64_t b, int64_t c, double f) = 0;
};

}  // namespace corvex::bridge
