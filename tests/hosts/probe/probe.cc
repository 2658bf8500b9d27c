// Probe.vst3: a host-behaviour probe. It logs every call a host makes into
// it, with the arguments and the answer given, so we can see in which order
// a real host (such as a plug-in scanner) talks to a module and what it does
// with each answer. It is written straight on our ABI declarations, with no
// framework code, so what it logs is the host's behaviour and nothing of ours.
//
// One class, one object answering for IComponent, IAudioProcessor and
// IEditController (getControllerClassId answers kNotImplemented, as the real
// component does); every other interface answers kNoInterface. Plausible
// answers: one stereo main audio input "Stereo In" and output "Stereo Out",
// no event buses, one parameter, latency 0, tail 0, 32-bit samples only.
//
// Environment:
//   CORVEX_PROBE_LOG=FILE   append one line per call to FILE (nothing if unset)
//   CORVEX_PROBE_CATEGORY=TEXT  the class's category (default "Audio Module Class")
//   CORVEX_PROBE_FAIL=Interface.method=CODE[,...]
//                           answer CODE instead of the normal result from those
//                           methods (tresult methods only), e.g.
//                           "IComponent.initialize=1,IAudioProcessor.setupProcessing=3";
//                           "queryInterface.NAME=-1" refuses interface NAME on
//                           the component object (any nonzero code refuses).
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/stream.h"

namespace {

using namespace vst3;

// The probe's one class.
constexpr Uid kProbeCid = makeUid(0xC0DE5CA1, 0x7E574A11, 0x9A0B0E00, 0x00000001);

// ---- logging ---------------------------------------------------------------

std::mutex logMu;

// The attribute makes the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* fmt, ...) {
  const char* path = std::getenv("CORVEX_PROBE_LOG");
  // With no log file named, the probe still answers the host as usual and just records nothing.
  if (path == nullptr || *path == '\0') return;
  // Held over open, write and close, so that lines from different host threads do not mix.
  std::lock_guard<std::mutex> lock(logMu);
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(f, fmt, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);  // closed each time: a host may kill the scan at any point
}

// Formats the 16 raw bytes of an interface or class ID as 32 hex digits, in memory order.
std::string hex16(const void* p) {
  if (p == nullptr) return "(null)";
  const auto* b = static_cast<const uint8_t*>(p);
  char out[33];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The last one lands in out[32], which is why the buffer has 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", b[i]);
  return out;
}

// The names returned here also form the "queryInterface.NAME" keys of CORVEX_PROBE_FAIL, so
// renaming an entry changes what a user must type there. The strings are literals and stay valid
// for the life of the module.
const char* iidName(const void* p) {
  static const struct {
    const Uid* iid;
    const char* name;
  } known[] = {
      {&kFUnknownIID, "FUnknown"},
      {&kIPluginBaseIID, "IPluginBase"},
      {&kIPluginFactoryIID, "IPluginFactory"},
      {&kIPluginFactory2IID, "IPluginFactory2"},
      {&kIPluginFactory3IID, "IPluginFactory3"},
      {&kIComponentIID, "IComponent"},
      {&kIAudioProcessorIID, "IAudioProcessor"},
      {&kIProcessContextRequirementsIID, "IProcessContextRequirements"},
      {&kIEditControllerIID, "IEditController"},
      {&kIEditController2IID, "IEditController2"},
      {&kIComponentHandlerIID, "IComponentHandler"},
      {&kIComponentHandler2IID, "IComponentHandler2"},
      {&kIConnectionPointIID, "IConnectionPoint"},
      {&kIMidiMappingIID, "IMidiMapping"},
      {&kIUnitInfoIID, "IUnitInfo"},
      {&kIBStreamIID, "IBStream"},
      {&kIEventListIID, "IEventList"},
      {&kIParameterChangesIID, "IParameterChanges"},
      {&kIParamValueQueueIID, "IParamValueQueue"},
      {&kIHostApplicationIID, "IHostApplication"},
      {&kIPlugViewIID, "IPlugView"},
      {&kIPlugFrameIID, "IPlugFrame"},
      {&kIPlugViewContentScaleSupportIID, "IPlugViewContentScaleSupport"},
      {&kIRunLoopIID, "IRunLoop"},
      {&kITimerHandlerIID, "ITimerHandler"},
      {&kIEventHandlerIID, "IEventHandler"},
  };
  for (const auto& k : known) {
    if (k.iid->matches(p)) return k.name;
  }
  return "unknown";
}

std::string utf16ToAscii(const char16* s, size_t cap) {
  std::string out;
  for (size_t i = 0; i < cap && s[i] != 0; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// Copies at most cap - 1 characters and then terminates, cutting longer text short. cap must be at
// least 1, because the terminator is written in any case.
void putAscii16(char16* dst, size_t cap, const char* src) {
  size_t i = 0;
  for (; i + 1 < cap && src[i] != '\0'; ++i) dst[i] = static_cast<char16>(src[i]);
  dst[i] = 0;
}

// ---- fault injection -------------------------------------------------------

// Returns `normal`, or the code CORVEX_PROBE_FAIL names for `method`.
tresult answer(const char* method, tresult normal) {
  // Read again on each call, so no parsed copy of the setting is kept. Most methods do their work
  // before calling this, so an override changes the code the host sees but not what was stored or
  // written.
  const char* spec = std::getenv("CORVEX_PROBE_FAIL");
  if (spec == nullptr) return normal;
  const std::string key = std::string(method) + "=";
  // Searches for "method=" anywhere in the setting, then accepts a hit only at the very start or
  // right after a comma, so that a name ending in the same text does not match. With
  // "IComponent.initialize=1,IAudioProcessor.setupProcessing=3" and the second method, the hit
  // follows a comma and atoi reads 3.
  for (const char* p = spec; (p = std::strstr(p, key.c_str())) != nullptr; p += key.size()) {
    // atoi stops at the comma before the next entry. The first matching entry wins, and a space
    // after a comma would keep an entry from matching.
    if (p == spec || p[-1] == ',') return static_cast<tresult>(std::atoi(p + key.size()));
  }
  return normal;
}

// Logs "method(args) -> result" and returns the (possibly overridden) result.
#define PROBE_RETURN(method, normal, fmt, ...)                     \
  do {                                                             \
    const tresult r_ = answer(method, (normal));                   \
    logLine("%s(" fmt ") -> %d", method __VA_OPT__(, ) __VA_ARGS__, int(r_)); \
    return r_;                                                     \
  } while (0)

// ---- the component object: three faces, one reference count ---------------

struct Probe {
  // The three faces must stay in this order at the front of the struct: fromProcessor and
  // fromController find the object by subtracting the sizes of the faces before theirs.
  IComponent component;  // first: the object's address is this face's
  IAudioProcessor processor;
  IEditController controller;
  // Starts at 1 for the creator. fCreateInstance drops that reference once the query has taken one
  // for the host.
  std::atomic<uint32_t> refs{1};
  // Normalized value, shared by the whole object. It matches the default reported by
  // eGetParameterInfo and stands for 0 dB on the -12 to +12 scale.
  ParamValue gain = 0.5;
  bool initialized = false;
};

// The component is the first member, so its address is also the address of the Probe and no offset
// is needed.
Probe* fromComponent(void* self) { return static_cast<Probe*>(self); }
// The host passes back the address of the processor face, which lies one IComponent past the start
// of the object.
Probe* fromProcessor(void* self) {
  return reinterpret_cast<Probe*>(static_cast<char*>(self) - sizeof(IComponent));
}
// The controller lies behind two faces, so both sizes are taken off.
Probe* fromController(void* self) {
  return reinterpret_cast<Probe*>(static_cast<char*>(self) - sizeof(IComponent) -
                                  sizeof(IAudioProcessor));
}

// The one query routine behind all three faces, so each face gives the same answers and shares one
// count. The face argument only tells the log which pointer the host used.
tresult probeQuery(Probe* p, const char* face, const uint8_t* iid, void** obj) {
  void* found = nullptr;
  // Builds a key such as "queryInterface.IAudioProcessor" for the lookup in CORVEX_PROBE_FAIL.
  const std::string refusal = std::string("queryInterface.") + iidName(iid);
  // The configured code serves only as a yes or no here. The host receives kNoInterface for a
  // refused interface, whatever nonzero number was set.
  if (answer(refusal.c_str(), kResultOk) != kResultOk) {
    // refused on request (CORVEX_PROBE_FAIL=queryInterface.IAudioProcessor=-1)
  } else if (kFUnknownIID.matches(iid) || kIPluginBaseIID.matches(iid) || kIComponentIID.matches(iid)) {
    // FUnknown must give the same pointer from whichever face it is asked, as hosts compare those
    // pointers to tell whether two interfaces belong to one object. IPluginBase also leads here,
    // even when asked through the controller face.
    found = &p->component;
  } else if (kIAudioProcessorIID.matches(iid)) {
    found = &p->processor;
  } else if (kIEditControllerIID.matches(iid)) {
    found = &p->controller;
  }
  // Stays in force when obj is null: there is nowhere to store a pointer, so no reference is taken
  // either.
  tresult r = kInvalidArgument;
  if (obj != nullptr) {
    *obj = found;
    r = found != nullptr ? kResultOk : kNoInterface;
    // The reference belongs to the caller and is counted only when a pointer is really handed out.
    if (found != nullptr) p->refs.fetch_add(1);
  }
  logLine("%s.queryInterface(%s %s%s) -> %d", face, hex16(iid).c_str(), iidName(iid),
          obj != nullptr ? "" : ", obj=null", int(r));
  return r;
}

uint32_t probeAddRef(Probe* p, const char* face) {
  // fetch_add returns the count before the change, so 1 is added to report the new one.
  const uint32_t n = p->refs.fetch_add(1) + 1;
  logLine("%s.addRef() -> %u", face, n);
  return n;
}

uint32_t probeRelease(Probe* p, const char* face) {
  // The result is computed from the atomic step itself. Reading refs again could see another
  // thread's change, and two callers might then both take themselves for the last.
  const uint32_t n = p->refs.fetch_sub(1) - 1;
  logLine("%s.release() -> %u%s", face, n, n == 0 ? " (destroyed)" : "");
  // Frees the object for all three faces at once. Only the local n may be used after this.
  if (n == 0) delete p;
  return n;
}

// A stream call's outcome, for the log.
std::string streamRead(IBStream* s, int32_t want) {
  if (s == nullptr) return "stream=null";
  // Bounds the request: want must not exceed 64. The callers here ask for 8.
  char buf[64] = {};
  // Preset to -1, so a logged "got -1" shows that the stream never set the count.
  int32_t got = -1;
  const tresult r = s->vtbl->read(s, buf, want, &got);
  return "read(" + std::to_string(want) + ") -> " + std::to_string(r) + " got " +
         std::to_string(got);
}

std::string streamWrite(IBStream* s, const char* bytes) {
  if (s == nullptr) return "stream=null";
  int32_t put = -1;
  // The cast only satisfies the parameter type of write. The length leaves out the terminator, so
  // "PROBE-ST" goes out as 8 bytes, the same number the read side asks for.
  const tresult r = s->vtbl->write(s, const_cast<char*>(bytes),
                                   static_cast<int32_t>(std::strlen(bytes)), &put);
  return "write(" + std::to_string(std::strlen(bytes)) + ") -> " + std::to_string(r) + " put " +
         std::to_string(put);
}

// -- IComponent --------------------------------------------------------------

tresult cQuery(void* self, const uint8_t* iid, void** obj) {
  return probeQuery(fromComponent(self), "IComponent", iid, obj);
}
uint32_t cAddRef(void* self) { return probeAddRef(fromComponent(self), "IComponent"); }
uint32_t cRelease(void* self) { return probeRelease(fromComponent(self), "IComponent"); }

// Shared by the component and controller faces: both are one object.
tresult pluginInitialize(Probe* p, const char* method, FUnknown* context) {
  if (context != nullptr) {
    // What the host's context offers, answered here so the log shows it.
    for (const Uid* iid : {&kIHostApplicationIID, &kIComponentHandlerIID, &kIRunLoopIID}) {
      void* out = nullptr;
      const tresult r = context->vtbl->queryInterface(context, iid->bytes, &out);
      logLine("  host context.queryInterface(%s) -> %d", iidName(iid->bytes), int(r));
      // A successful query hands over a reference, which is given back at once because only the
      // answer matters.
      if (r == kResultOk && out != nullptr) release(out);
    }
  }
  p->initialized = true;
  PROBE_RETURN(method, kResultOk, "context=%s", context != nullptr ? "ptr" : "null");
}

tresult cInitialize(void* self, FUnknown* context) {
  return pluginInitialize(fromComponent(self), "IComponent.initialize", context);
}
tresult cTerminate(void*) { PROBE_RETURN("IComponent.terminate", kResultOk, ""); }
tresult cGetControllerClassId(void*, uint8_t* cid) {
  // Clears the caller's 16 bytes, so a host that reads them despite kNotImplemented finds zeros
  // instead of leftover memory.
  if (cid != nullptr) std::memset(cid, 0, 16);
  PROBE_RETURN("IComponent.getControllerClassId", kNotImplemented, "");
}
tresult cSetIoMode(void*, IoMode mode) { PROBE_RETURN("IComponent.setIoMode", kResultOk, "%d", mode); }
// Returns a count and not a tresult, so it logs directly and CORVEX_PROBE_FAIL cannot change it.
// Audio has one bus in each direction, and other media types have none.
int32_t cGetBusCount(void*, MediaType type, BusDirection dir) {
  const int32_t n = type == kAudio ? 1 : 0;
  logLine("IComponent.getBusCount(type=%d, dir=%d) -> %d", type, dir, n);
  return n;
}
tresult cGetBusInfo(void*, MediaType type, BusDirection dir, int32_t index, BusInfo* bus) {
  tresult r = kInvalidArgument;
  // dir is not checked here. It picks the name and is echoed back in the record.
  if (type == kAudio && index == 0 && bus != nullptr) {
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = 2;
    putAscii16(bus->name, 128, dir == kInput ? "Stereo In" : "Stereo Out");
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    r = kResultOk;
  }
  PROBE_RETURN("IComponent.getBusInfo", r, "type=%d, dir=%d, index=%d", type, dir, index);
}
tresult cGetRoutingInfo(void*, RoutingInfo* in, RoutingInfo*) {
  // -9 in the log marks a null input record.
  PROBE_RETURN("IComponent.getRoutingInfo", kNotImplemented, "in={%d,%d,%d}", in ? in->mediaType : -9,
               in ? in->busIndex : -9, in ? in->channel : -9);
}
tresult cActivateBus(void*, MediaType type, BusDirection dir, int32_t index, TBool state) {
  // Accepts the same bus that cGetBusInfo describes, and keeps no active state.
  const tresult r = type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
  PROBE_RETURN("IComponent.activateBus", r, "type=%d, dir=%d, index=%d, state=%d", type, dir, index,
               state);
}
tresult cSetActive(void*, TBool state) { PROBE_RETURN("IComponent.setActive", kResultOk, "%d", state); }
tresult cSetState(void*, IBStream* s) {
  // The bytes are read only to see how the host's stream behaves, then dropped. A null stream is
  // logged and still answered with kResultOk.
  const std::string io = streamRead(s, 8);
  PROBE_RETURN("IComponent.setState", kResultOk, "%s", io.c_str());
}
tresult cGetState(void*, IBStream* s) {
  // Writes a short fixed marker, so a later setState can be recognised by its byte count.
  const std::string io = streamWrite(s, "PROBE-ST");
  PROBE_RETURN("IComponent.getState", kResultOk, "%s", io.c_str());
}

// The host calls by slot position, so the entries must follow the declaration order of
// IComponentVtbl. The three tables differ in their first slots only by the face they convert from.
const IComponentVtbl kComponentVtbl = {
    cQuery,       cAddRef,      cRelease,   cInitialize,          cTerminate,
    cGetControllerClassId, cSetIoMode, cGetBusCount, cGetBusInfo, cGetRoutingInfo,
    cActivateBus, cSetActive,   cSetState,  cGetState,
};

// -- IAudioProcessor ---------------------------------------------------------

std::string arrangements(const SpeakerArrangement* a, int32_t n) {
  std::string out = "[";
  for (int32_t i = 0; a != nullptr && i < n; ++i) {
    // The longest entry takes 20 bytes: a comma, "0x", 16 digits and the terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s0x%" PRIX64, i ? "," : "", a[i]);
    out += buf;
  }
  return out + "]";
}

tresult pQuery(void* self, const uint8_t* iid, void** obj) {
  return probeQuery(fromProcessor(self), "IAudioProcessor", iid, obj);
}
uint32_t pAddRef(void* self) { return probeAddRef(fromProcessor(self), "IAudioProcessor"); }
uint32_t pRelease(void* self) { return probeRelease(fromProcessor(self), "IAudioProcessor"); }
tresult pSetBusArrangements(void*, SpeakerArrangement* ins, int32_t numIns, SpeakerArrangement* outs,
                            int32_t numOuts) {
  // The counts are tested first, so the first elements are read only when there is exactly one bus
  // on each side. Any other layout gets kResultFalse, and nothing is stored.
  const bool stereo = numIns == 1 && numOuts == 1 && ins[0] == kStereo && outs[0] == kStereo;
  PROBE_RETURN("IAudioProcessor.setBusArrangements", stereo ? kResultOk : kResultFalse,
               "ins=%s, outs=%s", arrangements(ins, numIns).c_str(),
               arrangements(outs, numOuts).c_str());
}
tresult pGetBusArrangement(void*, BusDirection dir, int32_t index, SpeakerArrangement* arr) {
  tresult r = kInvalidArgument;
  // The answer is stereo for both directions, whatever was last asked for in setBusArrangements.
  if (index == 0 && arr != nullptr) {
    *arr = kStereo;
    r = kResultOk;
  }
  PROBE_RETURN("IAudioProcessor.getBusArrangement", r, "dir=%d, index=%d", dir, index);
}
tresult pCanProcessSampleSize(void*, int32_t size) {
  PROBE_RETURN("IAudioProcessor.canProcessSampleSize", size == kSample32 ? kResultOk : kResultFalse,
               "%d", size);
}
uint32_t pGetLatencySamples(void*) {
  logLine("IAudioProcessor.getLatencySamples() -> 0");
  return 0;
}
tresult pSetupProcessing(void*, ProcessSetup* s) {
  // The macro contains a return, so a null setup never reaches the line below that reads its
  // fields.
  if (s == nullptr) PROBE_RETURN("IAudioProcessor.setupProcessing", kInvalidArgument, "null");
  PROBE_RETURN("IAudioProcessor.setupProcessing", kResultOk,
               "mode=%d, sampleSize=%d, maxBlock=%d, rate=%g", s->processMode, s->symbolicSampleSize,
               s->maxSamplesPerBlock, s->sampleRate);
}
tresult pSetProcessing(void*, TBool state) {
  PROBE_RETURN("IAudioProcessor.setProcessing", kResultOk, "%d", state);
}
// Only describes the block. The audio buffers are neither read nor written, and the null check
// returns before any field is used.
tresult pProcess(void*, ProcessData* d) {
  if (d == nullptr) PROBE_RETURN("IAudioProcessor.process", kInvalidArgument, "null");
  PROBE_RETURN("IAudioProcessor.process", kResultOk,
               "mode=%d, sampleSize=%d, samples=%d, ins=%d, outs=%d, context=%s", d->processMode,
               d->symbolicSampleSize, d->numSamples, d->numInputs, d->numOutputs,
               d->processContext != nullptr ? "ptr" : "null");
}
uint32_t pGetTailSamples(void*) {
  logLine("IAudioProcessor.getTailSamples() -> 0");
  return 0;
}

const IAudioProcessorVtbl kProcessorVtbl = {
    pQuery,          pAddRef,          pRelease, pSetBusArrangements, pGetBusArrangement,
    pCanProcessSampleSize, pGetLatencySamples, pSetupProcessing, pSetProcessing, pProcess,
    pGetTailSamples,
};

// -- IEditController ---------------------------------------------------------

constexpr ParamID kGainId = 7;

tresult eQuery(void* self, const uint8_t* iid, void** obj) {
  return probeQuery(fromController(self), "IEditController", iid, obj);
}
uint32_t eAddRef(void* self) { return probeAddRef(fromController(self), "IEditController"); }
uint32_t eRelease(void* self) { return probeRelease(fromController(self), "IEditController"); }
// Ends in the same routine as the component's initialize, but under its own method name, so
// CORVEX_PROBE_FAIL can fail one and leave the other alone.
tresult eInitialize(void* self, FUnknown* context) {
  return pluginInitialize(fromController(self), "IEditController.initialize", context);
}
tresult eTerminate(void*) { PROBE_RETURN("IEditController.terminate", kResultOk, ""); }
tresult eSetComponentState(void*, IBStream* s) {
  // The host passes the component's saved state here, so the length matches what cGetState writes.
  const std::string io = streamRead(s, 8);
  PROBE_RETURN("IEditController.setComponentState", kResultOk, "%s", io.c_str());
}
tresult eSetState(void*, IBStream* s) {
  const std::string io = streamRead(s, 8);
  PROBE_RETURN("IEditController.setState", kResultOk, "%s", io.c_str());
}
tresult eGetState(void*, IBStream* s) {
  // A different marker from the component's, so the two states can be told apart in a saved
  // project.
  const std::string io = streamWrite(s, "PROBE-CT");
  PROBE_RETURN("IEditController.getState", kResultOk, "%s", io.c_str());
}
int32_t eGetParameterCount(void*) {
  logLine("IEditController.getParameterCount() -> 1");
  return 1;
}
tresult eGetParameterInfo(void*, int32_t index, ParameterInfo* info) {
  tresult r = kInvalidArgument;
  if (index == 0 && info != nullptr) {
    // Fields not set below, such as the step count, are then zero instead of whatever the host's
    // memory held.
    std::memset(info, 0, sizeof *info);
    info->id = kGainId;
    putAscii16(info->title, 128, "Gain");
    putAscii16(info->shortTitle, 128, "Gain");
    putAscii16(info->units, 128, "dB");
    info->defaultNormalizedValue = 0.5;
    info->flags = kCanAutomate;
    r = kResultOk;
  }
  PROBE_RETURN("IEditController.getParameterInfo", r, "index=%d", index);
}
tresult eGetParamStringByValue(void*, ParamID id, ParamValue v, char16* out) {
  char text[32];
  // Maps the normalized range 0 to 1 onto -12 to +12 dB: 0 gives "-12.0", 0.5 gives "0.0" and 1
  // gives "12.0". The text is written even for an unknown id, where only the result code reports
  // the problem.
  std::snprintf(text, sizeof text, "%.1f", v * 24 - 12);
  if (out != nullptr) putAscii16(out, 128, text);
  PROBE_RETURN("IEditController.getParamStringByValue", id == kGainId ? kResultOk : kInvalidArgument,
               "id=%u, value=%g", id, v);
}
tresult eGetParamValueByString(void*, ParamID id, char16* text, ParamValue* out) {
  const std::string s = text != nullptr ? utf16ToAscii(text, 128) : "(null)";
  // The inverse of the mapping above: "6" gives 18 / 24 = 0.75. atof yields 0 for text that is not
  // a number, so such text, and the "(null)" placeholder too, comes out as 0.5. Nothing is
  // clamped.
  if (out != nullptr) *out = (std::atof(s.c_str()) + 12) / 24;
  PROBE_RETURN("IEditController.getParamValueByString", id == kGainId ? kResultOk : kInvalidArgument,
               "id=%u, text=\"%s\"", id, s.c_str());
}
// The same formula as the text conversion, and the two must change together. The id is logged but
// does not affect the value.
ParamValue eNormalizedParamToPlain(void*, ParamID id, ParamValue v) {
  logLine("IEditController.normalizedParamToPlain(id=%u, %g) -> %g", id, v, v * 24 - 12);
  return v * 24 - 12;
}
ParamValue ePlainParamToNormalized(void*, ParamID id, ParamValue v) {
  logLine("IEditController.plainParamToNormalized(id=%u, %g) -> %g", id, v, (v + 12) / 24);
  // Undoes normalizedParamToPlain: 6 dB becomes 0.75 again.
  return (v + 12) / 24;
}
ParamValue eGetParamNormalized(void* self, ParamID id) {
  // The gain is returned for any id; the logged id shows what the host asked for.
  const ParamValue v = fromController(self)->gain;
  logLine("IEditController.getParamNormalized(id=%u) -> %g", id, v);
  return v;
}
tresult eSetParamNormalized(void* self, ParamID id, ParamValue v) {
  // Stored as given, without clamping, and before the answer is chosen, so a forced error code
  // does not stop the change.
  if (id == kGainId) fromController(self)->gain = v;
  PROBE_RETURN("IEditController.setParamNormalized", id == kGainId ? kResultOk : kInvalidArgument,
               "id=%u, value=%g", id, v);
}
tresult eSetComponentHandler(void*, IComponentHandler* h) {
  // The handler is only logged, never kept, so no reference is taken on it.
  PROBE_RETURN("IEditController.setComponentHandler", kResultOk, "%s", h != nullptr ? "ptr" : "null");
}
IPlugView* eCreateView(void*, FIDString name) {
  // A null view tells the host that there is no custom editor. The requested view type is still
  // logged.
  logLine("IEditController.createView(\"%s\") -> null", name != nullptr ? name : "(null)");
  return nullptr;
}

// Slot order again follows the declaration, with the four functions shared in shape with the
// component's table at the front.
const IEditControllerVtbl kControllerVtbl = {
    eQuery,          eAddRef,         eRelease,         eInitialize,
    eTerminate,      eSetComponentState, eSetState,     eGetState,
    eGetParameterCount, eGetParameterInfo, eGetParamStringByValue, eGetParamValueByString,
    eNormalizedParamToPlain, ePlainParamToNormalized, eGetParamNormalized, eSetParamNormalized,
    eSetComponentHandler, eCreateView,
};

// ---- the factory (static; reference counting is a no-op) -------------------

tresult fQuery(void* self, const uint8_t* iid, void** obj) {
  // Only the base factory is offered. Requests for IPluginFactory2 or IPluginFactory3 are refused,
  // and the log names them.
  const bool ok = kFUnknownIID.matches(iid) || kIPluginFactoryIID.matches(iid);
  if (obj != nullptr) *obj = ok ? self : nullptr;
  logLine("IPluginFactory.queryInterface(%s %s) -> %d", hex16(iid).c_str(), iidName(iid),
          ok ? 0 : -1);
  return ok ? kResultOk : kNoInterface;
}
uint32_t fAddRef(void*) {
  logLine("IPluginFactory.addRef()");
  // A constant, since the factory is a static object that is never freed. fRelease answers the
  // same, however often it is called.
  return 1;
}
uint32_t fRelease(void*) {
  logLine("IPluginFactory.release()");
  return 1;
}
tresult fGetFactoryInfo(void*, PFactoryInfo* info) {
  if (info != nullptr) {
    // Cleared first, so the fields not set here, such as the e-mail, read as empty strings.
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->vendor, sizeof info->vendor, "Corvex Probe");
    std::snprintf(info->url, sizeof info->url, "https://probe.example");
    info->flags = kUnicode;
  }
  PROBE_RETURN("IPluginFactory.getFactoryInfo", kResultOk, "");
}
int32_t fCountClasses(void*) {
  logLine("IPluginFactory.countClasses() -> 1");
  return 1;
}
tresult fGetClassInfo(void*, int32_t index, PClassInfo* info) {
  tresult r = kInvalidArgument;
  if (index == 0 && info != nullptr) {
    std::memset(info, 0, sizeof *info);
    // The same ID that fCreateInstance checks, so a host can pass back what it reads here.
    std::memcpy(info->cid, kProbeCid.bytes, 16);
    info->cardinality = kManyInstances;
    // Overriding the category shows how a scanner treats classes of another kind. snprintf cuts
    // the text to the size of the field.
    const char* category = std::getenv("CORVEX_PROBE_CATEGORY");
    std::snprintf(info->category, sizeof info->category, "%s",
                  category != nullptr ? category : "Audio Module Class");
    std::snprintf(info->name, sizeof info->name, "Probe");
    r = kResultOk;
  }
  PROBE_RETURN("IPluginFactory.getClassInfo", r, "index=%d", index);
}
tresult fCreateInstance(void*, FIDString cid, FIDString iid, void** obj) {
  // Both IDs have a string type but hold 16 raw bytes, so they are printed as hex. The arguments
  // are logged before any work, so the query and release lines of the new object follow them and
  // the result comes last.
  logLine("IPluginFactory.createInstance(cid=%s, iid=%s %s)", hex16(cid).c_str(), hex16(iid).c_str(),
          iidName(iid));
  // Returns without a result line, so in the log a null obj shows up as an arguments line with
  // nothing after it.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!kProbeCid.matches(cid)) PROBE_RETURN("IPluginFactory.createInstance", kNoInterface, "");
  // Aggregate initialisation fills the three vtable pointers in member order; the count, gain and
  // flag take their defaults.
  auto* p = new Probe{{&kComponentVtbl}, {&kProcessorVtbl}, {&kControllerVtbl}};
  const tresult r = probeQuery(p, "(new)", reinterpret_cast<const uint8_t*>(iid), obj);
  // On success the count goes 1, 2, 1 and the host owns what is left. If the interface was refused
  // it goes from 1 to 0, which destroys the object here while *obj stays null.
  probeRelease(p, "(new)");  // the query holds the host's reference
  PROBE_RETURN("IPluginFactory.createInstance", r, "");
}

const IPluginFactoryVtbl kFactoryVtbl = {
    fQuery, fAddRef, fRelease, fGetFactoryInfo, fCountClasses, fGetClassInfo, fCreateInstance,
};
// Lives as long as the module, so the pointer from GetPluginFactory stays valid until unload.
IPluginFactory factory{&kFactoryVtbl};

}  // namespace

// ---- module entry points -----------------------------------------------------

extern "C" __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
  logLine("GetPluginFactory()");
  return &factory;
}
// Called by the host after it loads the library. Returning false would report a failed load.
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void* handle) {
  logLine("ModuleEntry(%s)", handle != nullptr ? "ptr" : "null");
  return true;
}
// The counterpart, called before unloading. There is nothing to free, because the log file is
// closed after each line.
extern "C" __attribute__((visibility("default"))) bool ModuleExit() {
  logLine("ModuleExit()");
  return true;
}
