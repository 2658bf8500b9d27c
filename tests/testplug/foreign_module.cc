// Foreign.vst3: a module written straight against the binary interface, the
// way plug-ins of other frameworks are, for the validator's and the host
// library's tests. Each class is a stereo gain (parameter 0 "Gain", kept as a
// float; parameter 1 "Level", a read-only meter sent back through the output
// parameter changes) with a separate controller class. Like such plug-ins:
//   - the factory's getClassInfo indexes its table with any index (one past
//     the last class crashes);
//   - the controller's getParameterInfo throws std::out_of_range for an index
//     past the last;
//   - the controller answers setComponentState with kNotImplemented and
//     learns the gain from the component's IConnectionPoint message, made
//     through the host context's createInstance;
//   - process requires the output parameter changes, both event lists and a
//     transport with a valid tempo (it aborts without them), and writing the
//     meter from the host aborts too.
// Faults by class, one each (the first has none):
//   "Foreign Gain"               none
//   "Foreign Allocating Gain"    allocates in every process call
//   "Foreign Allocates Once"     allocates in the third process call only
//   "Foreign Late Automation"    applies a block's automation in the next block
//   "Foreign Slight Block Size"  odd-sized blocks 0.2 % louder
//   "Foreign No Reset"           a feedback path that setActive does not clear
//   "Foreign Latency"            no fault: delays by 1 ms and reports it, known
//                                only after setupProcessing (44 samples before)
//   "Foreign No Text Entry"      no fault: getParamValueByString answers
//                                kNotImplemented; its output bus is marked
//                                kIsControlVoltage
//   "Foreign MIDI Proxies"       no fault: parameter 2 "MIDI CC 1", hidden,
//                                stands for a MIDI controller; the plug-in
//                                moves it itself and setParamNormalized
//                                answers kInvalidArgument
//   "Foreign Room By Message"    parameter 2 "Room", hidden and not
//                                automatable, reaches the component by the
//                                controller's message alone; a loaded state
//                                keeps the value without playing it
//   "Foreign Dry Until Changed"  the first instance a process sets up plays
//                                its input dry until a process call changes
//                                a parameter (a loaded state does not count);
//                                later ones start wet (a table the module
//                                shares, filled by the first setupProcessing)
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/connection_point.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/events.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/stream.h"

#define FOREIGN_EXPORT extern "C" __attribute__((visibility("default")))

namespace foreign {

using namespace ::vst3;

enum Fault { kNone, kAllocates, kAllocatesOnce, kLateAutomation, kSlightBlockSize, kNoReset, kLatency, kNoTextEntry,
             kMidiProxies, kRoomByMessage, kDryUntilChanged };

struct ClassDef {
  const char* name;
  Fault fault;
};
constexpr ClassDef kClasses[] = {{"Foreign Gain", kNone},
                                 {"Foreign Allocating Gain", kAllocates},
                                 {"Foreign Allocates Once", kAllocatesOnce},
                                 {"Foreign Late Automation", kLateAutomation},
                                 {"Foreign Slight Block Size", kSlightBlockSize},
                                 {"Foreign No Reset", kNoReset},
                                 {"Foreign Latency", kLatency},
                                 {"Foreign No Text Entry", kNoTextEntry},
                                 {"Foreign MIDI Proxies", kMidiProxies},
                                 {"Foreign Room By Message", kRoomByMessage},
                                 {"Foreign Dry Until Changed", kDryUntilChanged}};
constexpr int kPairs = sizeof kClasses / sizeof kClasses[0];

// Class IDs: component 2k, controller 2k + 1.
Uid classId(int index) { return makeUid(0x466F7265, 0x69676E00, 0, static_cast<uint32_t>(index)); }

// Host-side faces this module talks to, declared as it sees them.
struct HostAppVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*getName)(void* self, char16* name);
  tresult (*createInstance)(void* self, const uint8_t* cid, const uint8_t* iid, void** obj);
};
struct MessageVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  const char* (*getMessageID)(void* self);
  void (*setMessageID)(void* self, const char* id);
  void* (*getAttributes)(void* self);
};
struct AttributesVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*setInt)(void*, const char*, int64_t);
  tresult (*getInt)(void*, const char*, int64_t*);
  tresult (*setFloat)(void*, const char*, double);
  tresult (*getFloat)(void*, const char*, double*);
};
constexpr Uid kIMessage = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

template <class T>
T* vt(void* obj) {
  return *static_cast<T**>(obj);
}

// Sends `value` as message `id` to `peer` (an IConnectionPoint), made
// through the host's createInstance.
void sendValue(void* host, void* peer, const char* id, double value) {
  if (host == nullptr || peer == nullptr) return;
  void* msg = nullptr;
  if (vt<HostAppVtbl>(host)->createInstance(host, kIMessage.bytes, kIMessage.bytes, &msg) != kResultOk || !msg) return;
  vt<MessageVtbl>(msg)->setMessageID(msg, id);
  void* attrs = vt<MessageVtbl>(msg)->getAttributes(msg);
  if (attrs != nullptr) vt<AttributesVtbl>(attrs)->setFloat(attrs, "value", value);
  vt<IConnectionPointVtbl>(peer)->notify(peer, msg);
  vt<MessageVtbl>(msg)->release(msg);
}

// The value of `msg` when its ID is `id`.
bool receiveValue(void* msg, const char* id, double* value) {
  const char* got = vt<MessageVtbl>(msg)->getMessageID(msg);
  void* attrs = vt<MessageVtbl>(msg)->getAttributes(msg);
  return got != nullptr && std::strcmp(got, id) == 0 && attrs != nullptr &&
         vt<AttributesVtbl>(attrs)->getFloat(attrs, "value", value) == kResultOk;
}

bool gTableFilled = false;  // kDryUntilChanged: by the first setupProcessing in the process

void fatal(const char* what) {
  std::fprintf(stderr, "foreign: %s\n", what);
  std::abort();
}

// ---- component ----------------------------------------------------------

struct Component {
  struct Face {
    const void* vtbl;
    Component* owner;
  };
  Face component, audio, connection;
  int refs = 1;
  Fault fault;
  int index;
  void* host = nullptr;  // IHostApplication, when the context offers one
  void* peer = nullptr;  // the controller's IConnectionPoint
  float gain = 0.5f;
  float room = 0, roomHeard = 0;  // kRoomByMessage: saved, and what plays
  bool wet = true;                // kDryUntilChanged
  float pendingGain = -1;  // kLateAutomation: the value for the next block
  double rate = 44100;  // until setupProcessing
  double feedback = 0;  // kNoReset
  float delay[2][256] = {};  // kLatency: a ring per channel
  int delayAt = 0;
  int64_t calls = 0;

  static Component* of(void* self) { return static_cast<Face*>(self)->owner; }

  // Tells the controller the values, as such plug-ins do after a setState.
  void sendValues() {
    sendValue(host, peer, "gain", gain);
    if (fault == kRoomByMessage) sendValue(host, peer, "room", room);
  }
  int32_t stateSize() const { return fault == kRoomByMessage ? 12 : 8; }
};

tresult componentQuery(void* self, const uint8_t* iid, void** obj);
uint32_t componentAddRef(void* self) { return static_cast<uint32_t>(++Component::of(self)->refs); }
uint32_t componentRelease(void* self) {
  Component* c = Component::of(self);
  const int n = --c->refs;
  if (n == 0) delete c;
  return static_cast<uint32_t>(n);
}

// The host context's IHostApplication, kept by initialize for messages and
// let go by terminate (both faces do so).
tresult keepHost(FUnknown* context, void** host) {
  void* found = nullptr;
  if (context != nullptr && queryInterface(context, kIHostApplicationIID, &found) == kResultOk) *host = found;
  return kResultOk;
}
tresult dropHost(void** host) {
  if (*host != nullptr) release(*host);
  *host = nullptr;
  return kResultOk;
}

tresult cInitialize(void* self, FUnknown* context) { return keepHost(context, &Component::of(self)->host); }
tresult cTerminate(void* self) { return dropHost(&Component::of(self)->host); }
tresult cControllerId(void* self, uint8_t* id) {
  const Uid u = classId(2 * Component::of(self)->index + 1);
  std::memcpy(id, u.bytes, 16);
  return kResultOk;
}
tresult cSetIoMode(void*, IoMode) { return kNotImplemented; }
int32_t cBusCount(void*, MediaType type, BusDirection) { return type == kAudio ? 1 : 0; }
tresult cBusInfo(void* self, MediaType type, BusDirection dir, int32_t index, BusInfo* bus) {
  if (type != kAudio || index != 0 || bus == nullptr) return kInvalidArgument;
  std::memset(bus, 0, sizeof *bus);
  bus->mediaType = kAudio;
  bus->direction = dir;
  bus->channelCount = 2;
  const char* name = dir == kInput ? "In" : "Out";
  for (int i = 0; name[i]; ++i) bus->name[i] = static_cast<char16>(name[i]);
  bus->busType = kMain;
  bus->flags = kDefaultActive | (Component::of(self)->fault == kNoTextEntry && dir == kOutput ? 2u : 0u);
  return kResultOk;
}
tresult cRouting(void*, RoutingInfo*, RoutingInfo*) { return kNotImplemented; }
tresult cActivateBus(void*, MediaType, BusDirection, int32_t, TBool) { return kResultOk; }
tresult cSetActive(void* self, TBool on) {
  Component* c = Component::of(self);
  if (on && c->fault != kNoReset) c->feedback = 0;
  if (on) {
    std::memset(c->delay, 0, sizeof c->delay);
    c->delayAt = 0;
  }
  c->pendingGain = -1;
  return kResultOk;
}
constexpr char kMagic[4] = {'F', 'R', 'G', 'N'};
tresult cSetState(void* self, IBStream* s) {
  if (s == nullptr) return kInvalidArgument;
  Component* c = Component::of(self);
  char bytes[12];
  int32_t got = 0;
  const int32_t size = c->stateSize();
  if (s->vtbl->read(s, bytes, size, &got) != kResultOk || got != size || std::memcmp(bytes + 4, kMagic, 4) != 0) {
    return kResultFalse;
  }
  std::memcpy(&c->gain, bytes, 4);
  if (c->fault == kRoomByMessage) std::memcpy(&c->room, bytes + 8, 4);  // kept, not played
  c->sendValues();
  return kResultOk;
}
tresult cGetState(void* self, IBStream* s) {
  if (s == nullptr) return kInvalidArgument;
  const Component* c = Component::of(self);
  char bytes[12];
  std::memcpy(bytes, &c->gain, 4);
  std::memcpy(bytes + 4, kMagic, 4);
  std::memcpy(bytes + 8, &c->room, 4);
  int32_t put = 0;
  const int32_t size = c->stateSize();
  return s->vtbl->write(s, bytes, size, &put) == kResultOk && put == size ? kResultOk : kResultFalse;
}

tresult aSetArrangements(void*, SpeakerArrangement* in, int32_t nIn, SpeakerArrangement* out, int32_t nOut) {
  return nIn == 1 && nOut == 1 && in[0] == 3 && out[0] == 3 ? kResultOk : kResultFalse;
}
tresult aGetArrangement(void*, BusDirection, int32_t index, SpeakerArrangement* arr) {
  if (index != 0 || arr == nullptr) return kInvalidArgument;
  *arr = 3;  // stereo
  return kResultOk;
}
tresult aCanSample(void*, int32_t size) { return size == kSample32 ? kResultOk : kResultFalse; }
uint32_t latencyOf(const Component* c) { return c->fault == kLatency ? static_cast<uint32_t>(c->rate / 1000) : 0; }
uint32_t aLatency(void* self) { return latencyOf(Component::of(self)); }
tresult aSetup(void* self, ProcessSetup* setup) {
  if (setup == nullptr) return kInvalidArgument;
  Component* c = Component::of(self);
  c->rate = setup->sampleRate;
  if (c->fault == kDryUntilChanged) {
    if (gTableFilled) c->wet = true;  // the first instance misses the table it fills
    gTableFilled = true;
  }
  return kResultOk;
}
tresult aSetProcessing(void*, TBool) { return kResultOk; }
uint32_t aTail(void*) { return 0; }

// Not inlined, so an allocation's first frame outside the runtime is here.
__attribute__((noinline)) float* scratchFor(int32_t samples) {
  float* p = new float[static_cast<size_t>(samples) + 1];
  p[samples] = 0;
  return p;
}

tresult aProcess(void* self, ProcessData* d) {
  Component* c = Component::of(self);
  if (d == nullptr) return kInvalidArgument;
  // What every host passes; without them this wrapper stops the program.
  if (d->outputParameterChanges == nullptr) fatal("no output parameter changes");
  if (d->inputEvents == nullptr || d->outputEvents == nullptr) fatal("no event lists");
  if (d->processContext == nullptr || !(d->processContext->state & kTempoValid) || d->processContext->tempo <= 0) {
    fatal("no transport with a tempo");
  }
  ++c->calls;
  if (c->fault == kAllocates || (c->fault == kAllocatesOnce && c->calls == 3)) {
    float* scratch = scratchFor(d->numSamples);
    scratch[0] = 0;
    delete[] scratch;
  }
  if (c->fault == kLateAutomation && c->pendingGain >= 0) {
    c->gain = c->pendingGain;
    c->pendingGain = -1;
  }
  if (IParameterChanges* in = d->inputParameterChanges) {
    for (int32_t q = 0, n = in->vtbl->getParameterCount(in); q < n; ++q) {
      IParamValueQueue* queue = in->vtbl->getParameterData(in, q);
      if (queue == nullptr || queue->vtbl->getParameterId(queue) != 0) continue;
      const int32_t points = queue->vtbl->getPointCount(queue);
      int32_t offset = 0;
      double value = 0;
      if (points > 0 && queue->vtbl->getPoint(queue, points - 1, &offset, &value) == kResultOk && value >= 0 &&
          value <= 1) {
        (c->fault == kLateAutomation ? c->pendingGain : c->gain) = static_cast<float>(value);
        c->wet = true;
      }
    }
  }
  const int32_t n = d->numSamples;
  double peak = 0;
  if (n > 0 && d->numOutputs > 0 && d->numInputs > 0) {
    float** in = d->inputs[0].channelBuffers32;
    float** out = d->outputs[0].channelBuffers32;
    const double wobble = c->fault == kSlightBlockSize && n % 2 == 1 ? 1.002 : 1.0;
    const double level = (c->wet ? static_cast<double>(c->gain) : 1.0) * (1 - 0.5 * static_cast<double>(c->roomHeard));
    for (int32_t i = 0; i < n; ++i) {
      double echo = 0;
      if (c->fault == kNoReset) {
        echo = 0.25 * c->feedback;
        c->feedback = in[0][i] * level + echo;
        if (c->feedback < 1e-20 && c->feedback > -1e-20) c->feedback = 0;
      }
      const uint32_t latency = latencyOf(c);
      for (int ch = 0; ch < 2; ++ch) {
        double y = in[ch][i] * level * wobble + echo;
        if (latency > 0) {
          // A ring of 256: the sample written `latency` calls ago comes out.
          c->delay[ch][c->delayAt] = static_cast<float>(y);
          y = c->delay[ch][(c->delayAt + 256 - latency) % 256];
        }
        out[ch][i] = static_cast<float>(y);
        peak = std::max(peak, y < 0 ? -y : y);
      }
      c->delayAt = (c->delayAt + 1) % 256;
    }
  }
  // The meter, sent back as hosts expect.
  const ParamID meter = 1;
  int32_t at = 0;
  if (IParamValueQueue* q = d->outputParameterChanges->vtbl->addParameterData(d->outputParameterChanges, &meter, &at)) {
    q->vtbl->addPoint(q, 0, peak > 1 ? 1 : peak, &at);
  }
  return kResultOk;
}

tresult connConnect(void* self, void* other) {
  Component::of(self)->peer = other;
  return kResultOk;
}
tresult connDisconnect(void* self, void*) {
  Component::of(self)->peer = nullptr;
  return kResultOk;
}
// kRoomByMessage: the room comes from the controller, played at once.
tresult connNotify(void* self, void* msg) {
  if (msg == nullptr) return kInvalidArgument;
  Component* c = Component::of(self);
  double value = 0;
  if (c->fault == kRoomByMessage && receiveValue(msg, "room", &value)) c->room = c->roomHeard = static_cast<float>(value);
  return kResultOk;
}

const IComponentVtbl kComponentVtbl = {componentQuery, componentAddRef, componentRelease, cInitialize, cTerminate,
                                       cControllerId,  cSetIoMode,      cBusCount,        cBusInfo,    cRouting,
                                       cActivateBus,   cSetActive,      cSetState,        cGetState};
const IAudioProcessorVtbl kAudioVtbl = {componentQuery, componentAddRef, componentRelease, aSetArrangements,
                                        aGetArrangement, aCanSample,     aLatency,         aSetup,
                                        aSetProcessing,  aProcess,       aTail};
const IConnectionPointVtbl kComponentConnVtbl = {componentQuery, componentAddRef, componentRelease,
                                                 connConnect,    connDisconnect,  connNotify};

tresult componentQuery(void* self, const uint8_t* iid, void** obj) {
  Component* c = Component::of(self);
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (kFUnknownIID.matches(iid) || kIPluginBaseIID.matches(iid) || kIComponentIID.matches(iid)) {
    *obj = &c->component;
  } else if (kIAudioProcessorIID.matches(iid)) {
    *obj = &c->audio;
  } else if (kIConnectionPointIID.matches(iid)) {
    *obj = &c->connection;
  } else {
    return kNoInterface;
  }
  ++c->refs;
  return kResultOk;
}

// ---- controller -----------------------------------------------------------

struct Controller {
  struct Face {
    const void* vtbl;
    Controller* owner;
  };
  Face controller, connection;
  int refs = 1;
  float gain = 0.5f;  // kept as a float, as many plug-ins keep their values
  float meter = 0;
  float room = 0;
  Fault fault = kNone;
  void* host = nullptr;  // IHostApplication, for messages
  void* peer = nullptr;  // the component's IConnectionPoint
  static Controller* of(void* self) { return static_cast<Face*>(self)->owner; }
};

tresult controllerQuery(void* self, const uint8_t* iid, void** obj);
uint32_t controllerAddRef(void* self) { return static_cast<uint32_t>(++Controller::of(self)->refs); }
uint32_t controllerRelease(void* self) {
  Controller* c = Controller::of(self);
  const int n = --c->refs;
  if (n == 0) delete c;
  return static_cast<uint32_t>(n);
}
tresult eInitialize(void* self, FUnknown* context) { return keepHost(context, &Controller::of(self)->host); }
tresult eTerminate(void* self) { return dropHost(&Controller::of(self)->host); }
tresult eSetComponentState(void*, IBStream*) { return kNotImplemented; }  // the values come by message
tresult eSetState(void*, IBStream*) { return kResultOk; }
tresult eGetState(void*, IBStream*) { return kResultOk; }
int32_t parameterCount(const Controller* c) { return c->fault == kMidiProxies || c->fault == kRoomByMessage ? 3 : 2; }
int32_t eCount(void* self) { return parameterCount(Controller::of(self)); }
void put(String128 dst, const char* text) {
  int i = 0;
  for (; text[i] && i < 127; ++i) dst[i] = static_cast<char16>(text[i]);
  dst[i] = 0;
}
tresult eInfo(void* self, int32_t index, ParameterInfo* info) {
  if (index < 0 || index >= parameterCount(Controller::of(self))) {
    throw std::out_of_range("parameter index");  // as a checked array does
  }
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  const bool room = Controller::of(self)->fault == kRoomByMessage;
  info->id = static_cast<ParamID>(index);
  put(info->title, index == 0 ? "Gain" : index == 1 ? "Level" : room ? "Room" : "MIDI CC 1");
  put(info->units, index == 0 ? "%" : "");
  info->defaultNormalizedValue = index == 0 ? 0.5 : 0;
  info->flags = index == 0 ? kCanAutomate : index == 1 ? kIsReadOnly : room ? kIsHidden : kCanAutomate | kIsHidden;
  return kResultOk;
}
tresult eToString(void* self, ParamID id, ParamValue v, char16* out) {
  if (static_cast<int32_t>(id) >= parameterCount(Controller::of(self)) || out == nullptr) return kInvalidArgument;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(static_cast<float>(v)) * 100);
  put(out, text);
  return kResultOk;
}
tresult eFromString(void* self, ParamID id, char16* in, ParamValue* v) {
  if (Controller::of(self)->fault == kNoTextEntry) return kNotImplemented;
  if (static_cast<int32_t>(id) >= parameterCount(Controller::of(self)) || in == nullptr || v == nullptr) {
    return kInvalidArgument;
  }
  char text[128];
  int i = 0;
  for (; in[i] && i < 127; ++i) text[i] = static_cast<char>(in[i]);
  text[i] = 0;
  char* end = nullptr;
  const double percent = std::strtod(text, &end);
  if (end == text) return kResultFalse;
  *v = static_cast<float>(percent / 100);
  return kResultOk;
}
ParamValue eToPlain(void*, ParamID, ParamValue v) { return static_cast<float>(v) * 100.0; }
ParamValue eToNormalized(void*, ParamID, ParamValue p) { return static_cast<float>(p / 100.0); }
ParamValue eGet(void* self, ParamID id) {
  Controller* c = Controller::of(self);
  return id == 0 ? c->gain : id == 1 ? c->meter : c->room;
}
tresult eSet(void* self, ParamID id, ParamValue v) {
  Controller* c = Controller::of(self);
  if (id == 1) fatal("the host wrote the read-only meter");
  if (id == 2 && c->fault == kRoomByMessage) {
    c->room = static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v == v ? v : 0);
    sendValue(c->host, c->peer, "room", c->room);
    return kResultOk;
  }
  if (id != 0) return kInvalidArgument;  // a MIDI controller's proxy moves with the controller alone
  c->gain = static_cast<float>(v < 0 ? 0 : v > 1 ? 1 : v == v ? v : 0);
  return kResultOk;
}
tresult eHandler(void*, IComponentHandler*) { return kResultOk; }
IPlugView* eView(void*, FIDString) { return nullptr; }

tresult ctlConnect(void* self, void* other) {
  Controller::of(self)->peer = other;
  return kResultOk;
}
tresult ctlDisconnect(void* self, void*) {
  Controller::of(self)->peer = nullptr;
  return kResultOk;
}
tresult ctlNotify(void* self, void* msg) {
  if (msg == nullptr) return kInvalidArgument;
  Controller* c = Controller::of(self);
  double value = 0;
  if (receiveValue(msg, "gain", &value)) c->gain = static_cast<float>(value);
  if (receiveValue(msg, "room", &value)) c->room = static_cast<float>(value);
  return kResultOk;
}

const IEditControllerVtbl kControllerVtbl = {
    controllerQuery, controllerAddRef, controllerRelease, eInitialize, eTerminate, eSetComponentState, eSetState,
    eGetState,       eCount,           eInfo,             eToString,   eFromString, eToPlain,          eToNormalized,
    eGet,            eSet,             eHandler,          eView};
const IConnectionPointVtbl kControllerConnVtbl = {controllerQuery, controllerAddRef, controllerRelease,
                                                  ctlConnect,      ctlDisconnect,    ctlNotify};

tresult controllerQuery(void* self, const uint8_t* iid, void** obj) {
  Controller* c = Controller::of(self);
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (kFUnknownIID.matches(iid) || kIPluginBaseIID.matches(iid) || kIEditControllerIID.matches(iid)) {
    *obj = &c->controller;
  } else if (kIConnectionPointIID.matches(iid)) {
    *obj = &c->connection;
  } else {
    return kNoInterface;
  }
  ++c->refs;
  return kResultOk;
}

// ---- factory --------------------------------------------------------------

tresult fQuery(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!kFUnknownIID.matches(iid) && !kIPluginFactoryIID.matches(iid)) return kNoInterface;
  *obj = self;
  return kResultOk;
}
uint32_t fAddRef(void*) { return 1; }
uint32_t fRelease(void*) { return 1; }
tresult fInfo(void*, PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  std::strcpy(info->vendor, "Foreign Test Vendor");
  return kResultOk;
}
int32_t fCount(void*) { return 2 * kPairs; }
tresult fClassInfo(void*, int32_t index, PClassInfo* info) {
  // No range check, as a table lookup in such factories: past the end it
  // reads what is not there.
  if (index < 0 || index >= 2 * kPairs) std::raise(SIGSEGV);
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  const Uid u = classId(index);
  std::memcpy(info->cid, u.bytes, 16);
  info->cardinality = kManyInstances;
  std::strcpy(info->category, index % 2 == 0 ? "Audio Module Class" : "Component Controller Class");
  std::snprintf(info->name, sizeof info->name, "%s%s", kClasses[index / 2].name, index % 2 ? " Controller" : "");
  return kResultOk;
}
tresult fCreate(void*, FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  for (int i = 0; i < 2 * kPairs; ++i) {
    if (!classId(i).matches(cid)) continue;
    void* made = nullptr;
    if (i % 2 == 0) {
      auto* c = new Component();
      c->component = {&kComponentVtbl, c};
      c->audio = {&kAudioVtbl, c};
      c->connection = {&kComponentConnVtbl, c};
      c->fault = kClasses[i / 2].fault;
      c->wet = c->fault != kDryUntilChanged;
      c->index = i / 2;
      made = &c->component;
    } else {
      auto* c = new Controller();
      c->controller = {&kControllerVtbl, c};
      c->connection = {&kControllerConnVtbl, c};
      c->fault = kClasses[i / 2].fault;
      made = &c->controller;
    }
    const tresult r = static_cast<FUnknown*>(made)->vtbl->queryInterface(made, reinterpret_cast<const uint8_t*>(iid), obj);
    static_cast<FUnknown*>(made)->vtbl->release(made);
    return r;
  }
  return kInvalidArgument;
}
const IPluginFactoryVtbl kFactoryVtbl = {fQuery, fAddRef, fRelease, fInfo, fCount, fClassInfo, fCreate};
IPluginFactory gFactory = {&kFactoryVtbl};

}  // namespace foreign

FOREIGN_EXPORT bool ModuleEntry(void*) { return true; }
FOREIGN_EXPORT bool ModuleExit() { return true; }
FOREIGN_EXPORT vst3::IPluginFactory* GetPluginFactory() { return &foreign::gFactory; }
