/*
 * Presents one plug-in instance to the host as several C-style interfaces that share one heap
 * object. A host call arrives through a table of function pointers with a face pointer as its
 * first argument; the entry recovers the owning object from that face, takes the instance's handle
 * and passes the call to a Bridge function. Queries, reference counts and a few fixed answers are
 * dealt with here. One count covers all faces, and the release that empties it gives up the handle
 * before freeing the memory. createComponent must fill every face before the pointer leaves it.
 */
#include "vst3/objects/component_object.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vst3/objects/view_object.h"
#include "vst3/bridge/bridge.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/unit_info.h"

namespace corvex::iface {

namespace {

// Declared ahead because Face stores a pointer to the object while the object contains the faces
// by value.
struct ComponentObject;

// A face: a table pointer followed by the owning object.
template <class Vtbl>
struct Face {
  // Must stay the first member: the host treats the face's address as an interface pointer and
  // reads the table pointer from its start.
  const Vtbl* vtbl;
  // A plain back pointer, not counted. The face lies inside its owner, so the two always end
  // together. It also means the object can't be copied or moved, since the copy's faces would
  // still name the old one.
  ComponentObject* owner;
};

struct ComponentObject {
  const vst3::IComponentVtbl* componentVtbl;  // the object's own address is the IComponent face
  Face<vst3::IAudioProcessorVtbl> audio;
  Face<vst3::IEditControllerVtbl> controller;
  Face<vst3::IMidiMappingVtbl> midiMapping;
  Face<vst3::IUnitInfoVtbl> unitInfo;
  // Holds the same id as handle; createComponent sets both. The unit entries read this one through
  // unitHandle, while queryObject, the other entries and the final release read handle, so the two
  // must stay equal.
  uint64_t unitInfoHandle;
  // Counts references taken through any face. A host that keeps only the audio face therefore
  // keeps the controller and the others alive as well.
  std::atomic<uint32_t> refCount;
  uint64_t handle;
};

// object() casts an incoming pointer straight to ComponentObject, and queryObject hands out the
// object's own address as IComponent. Both are right only while the table pointer sits at offset
// 0.
static_assert(offsetof(ComponentObject, componentVtbl) == 0);

// For IComponent entries only, where self is the object. With 8-byte pointers the audio face
// starts 8 bytes in, so using this cast on it would read every field, handle included, 8 bytes too
// far along.
ComponentObject* object(void* self) { return static_cast<ComponentObject*>(self); }
template <class Vtbl>
ComponentObject* owner(void* face) {
  // Vtbl must be the table type of the face that was really passed. The cast from void* gives the
  // compiler nothing to check, which is why each interface below has its own named helper and its
  // entries use no other.
  return static_cast<Face<Vtbl>*>(face)->owner;
}
ComponentObject* audio(void* self) { return owner<vst3::IAudioProcessorVtbl>(self); }
ComponentObject* controller(void* self) { return owner<vst3::IEditControllerVtbl>(self); }
ComponentObject* midi(void* self) { return owner<vst3::IMidiMappingVtbl>(self); }
ComponentObject* units(void* self) { return owner<vst3::IUnitInfoVtbl>(self); }

// --- FUnknown, shared by every face -----------------------------------------

// [any thread] The answer depends on the identifier and the processor's
// capabilities only, never on the face asked.
vst3::tresult queryObject(ComponentObject* o, const uint8_t* iid, void** out) {
  // Without a place for the answer nothing can be written, so this is the one path that leaves no
  // result behind. Every later path stores either a face or null in *out.
  if (out == nullptr) return vst3::kInvalidArgument;
  void* face = nullptr;
  // A null identifier skips the comparisons and ends as kNoInterface with *out set to null.
  if (iid != nullptr) {
    if (vst3::kFUnknownIID.matches(iid) || vst3::kIPluginBaseIID.matches(iid) ||
        vst3::kIComponentIID.matches(iid)) {
      // FUnknown, IPluginBase and IComponent all give the object's own address. Component rules
      // need FUnknown to yield the same pointer from every face, because hosts compare those
      // pointers to tell whether two interfaces belong to one object.
      face = o;
    } else if (vst3::kIAudioProcessorIID.matches(iid)) {
      face = &o->audio;
    } else if (vst3::kIEditControllerIID.matches(iid)) {
      face = &o->controller;
    } else if (vst3::kIUnitInfoIID.matches(iid)) {
      // Offered only when the instance has a program list. For a count of 0 the face stays null
      // and the host sees no unit support at all, instead of an interface with an empty list.
      if (BridgeFactoryProgramListCount(o->handle) != 0) face = &o->unitInfo;
    } else if (vst3::kIMidiMappingIID.matches(iid)) {
      if (BridgeHasMIDIControllerMapping(o->handle) != 0) face = &o->midiMapping;
    }
  }
  *out = face;
  if (face == nullptr) return vst3::kNoInterface;
  // Counted only after a face was found, so a refused query leaves nothing to release. Relaxed
  // order is enough because the caller already holds a reference, which keeps the object alive
  // during the increment.
  o->refCount.fetch_add(1, std::memory_order_relaxed);
  return vst3::kResultOk;
}

// fetch_add returns the value before the addition, hence the + 1: a count of 1 becomes 2 and 2 is
// returned.
uint32_t addRefObject(ComponentObject* o) { return o->refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// The release that brings the count to 0 tears the instance down; the host
// makes no further call on the object after it.
uint32_t releaseObject(ComponentObject* o) {
  // The acquire and release order makes everything other threads did before dropping their
  // references visible to the thread that destroys the object. Relaxed order here would allow the
  // delete to overtake their last accesses.
  uint32_t count = o->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    // Comes before the delete because the handle is read from the object. The bridge lets go of
    // the instance first, then the memory that the host's pointers referred to goes away.
    BridgeReleaseComponent(o->handle);
    delete o;
  }
  // Uses the local copy, since the object may already be gone. A count that was 1 gives 0 here.
  return count;
}

// --- IComponent -------------------------------------------------------------

vst3::tresult component_queryInterface(void* self, const uint8_t* iid, void** out) {
  return queryObject(object(self), iid, out);
}
uint32_t component_addRef(void* self) { return addRefObject(object(self)); }
uint32_t component_release(void* self) { return releaseObject(object(self)); }
// The context is passed on as it came; no reference to it is taken at this level.
vst3::tresult component_initialize(void* self, vst3::FUnknown* context) {
  return BridgeComponentInitialize(object(self)->handle, context);
}
vst3::tresult component_terminate(void* self) { return BridgeComponentTerminate(object(self)->handle); }
// The component is its own controller: hosts then query IEditController here.
vst3::tresult component_getControllerClassId(void*, uint8_t*) { return vst3::kNotImplemented; }
vst3::tresult component_setIoMode(void* self, vst3::IoMode mode) {
  return BridgeComponentSetIoMode(object(self)->handle, mode);
}
int32_t component_getBusCount(void* self, vst3::MediaType type, vst3::BusDirection dir) {
  return BridgeComponentGetBusCount(object(self)->handle, type, dir);
}
vst3::tresult component_getBusInfo(void* self, vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                   vst3::BusInfo* bus) {
  return BridgeComponentGetBusInfo(object(self)->handle, type, dir, index, bus);
}
vst3::tresult component_getRoutingInfo(void*, vst3::RoutingInfo*, vst3::RoutingInfo*) {
  return vst3::kNotImplemented;
}
vst3::tresult component_activateBus(void* self, vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                                    vst3::TBool state) {
  // The host's TBool is an integer type, so any non-zero value is turned into true before it
  // reaches the bridge. setActive and setProcessing do the same.
  return BridgeComponentActivateBus(object(self)->handle, type, dir, index, state != 0);
}
vst3::tresult component_setActive(void* self, vst3::TBool state) {
  return BridgeComponentSetActive(object(self)->handle, state != 0);
}
vst3::tresult component_setState(void* self, vst3::IBStream* stream) {
  return BridgeComponentSetState(object(self)->handle, stream);
}
vst3::tresult component_getState(void* self, vst3::IBStream* stream) {
  return BridgeComponentGetState(object(self)->handle, stream);
}

// The entries are matched to the table by position, not by name. setState and getState have the
// same signature, so exchanging them would still compile and would send a host's save request to
// the load function. The order must follow IComponentVtbl.
constexpr vst3::IComponentVtbl componentVtbl = {
    component_queryInterface, component_addRef,      component_release,        component_initialize,
    component_terminate,      component_getControllerClassId, component_setIoMode, component_getBusCount,
    component_getBusInfo,     component_getRoutingInfo, component_activateBus,  component_setActive,
    component_setState,       component_getState,
};

// --- IAudioProcessor --------------------------------------------------------

vst3::tresult audio_queryInterface(void* self, const uint8_t* iid, void** out) {
  return queryObject(audio(self), iid, out);
}
uint32_t audio_addRef(void* self) { return addRefObject(audio(self)); }
uint32_t audio_release(void* self) { return releaseObject(audio(self)); }
vst3::tresult audio_setBusArrangements(void* self, vst3::SpeakerArrangement* inputs, int32_t numIns,
                                       vst3::SpeakerArrangement* outputs, int32_t numOuts) {
  // Arrays and counts go through unchecked; judging null pointers or negative counts is left to
  // the bridge.
  return BridgeAudioSetBusArrangements(audio(self)->handle, inputs, numIns, outputs, numOuts);
}
vst3::tresult audio_getBusArrangement(void* self, vst3::BusDirection dir, int32_t index,
                                      vst3::SpeakerArrangement* arr) {
  return BridgeAudioGetBusArrangement(audio(self)->handle, dir, index, arr);
}
vst3::tresult audio_canProcessSampleSize(void* self, int32_t size) {
  return BridgeAudioCanProcessSampleSize(audio(self)->handle, size);
}
uint32_t audio_getLatencySamples(void* self) { return BridgeAudioGetLatencySamples(audio(self)->handle); }
vst3::tresult audio_setupProcessing(void* self, vst3::ProcessSetup* setup) {
  return BridgeAudioSetupProcessing(audio(self)->handle, setup);
}
vst3::tresult audio_setProcessing(void* self, vst3::TBool state) {
  return BridgeAudioSetProcessing(audio(self)->handle, state != 0);
}
// [audio thread]
vst3::tresult audio_process(void* self, vst3::ProcessData* data) {
  // This layer adds only the owner lookup and one call per block: no lock, no allocation and no
  // change of the reference count. Keep it so, as it runs under the audio deadline.
  return BridgeAudioProcess(audio(self)->handle, data);
}
uint32_t audio_getTailSamples(void* self) { return BridgeAudioGetTailSamples(audio(self)->handle); }

// Position decides here too: getLatencySamples and getTailSamples share one signature with addRef
// and release, so the compiler would accept them in each other's places.
constexpr vst3::IAudioProcessorVtbl audioProcessorVtbl = {
    audio_queryInterface,    audio_addRef,          audio_release,       audio_setBusArrangements,
    audio_getBusArrangement, audio_canProcessSampleSize, audio_getLatencySamples, audio_setupProcessing,
    audio_setProcessing,     audio_process,         audio_getTailSamples,
};

// --- IEditController --------------------------------------------------------

vst3::tresult controller_queryInterface(void* self, const uint8_t* iid, void** out) {
  return queryObject(controller(self), iid, out);
}
uint32_t controller_addRef(void* self) { return addRefObject(controller(self)); }
uint32_t controller_release(void* self) { return releaseObject(controller(self)); }
// Only IComponent's initialize and terminate reach the lifecycle.
vst3::tresult controller_initialize(void*, vst3::FUnknown*) { return vst3::kResultOk; }
// Success without any action, as for initialize above. Both interfaces live in one object, so a
// host that drives component and controller separately would otherwise start or end the same
// instance twice.
vst3::tresult controller_terminate(void*) { return vst3::kResultOk; }
// Component state given to the controller, the controller's own state, and IComponent's setState
// reach three separate bridge entries. They must not be merged merely because one object answers
// for all of them.
vst3::tresult controller_setComponentState(void* self, vst3::IBStream* stream) {
  return BridgeEditControllerSetComponentState(controller(self)->handle, stream);
}
vst3::tresult controller_setState(void* self, vst3::IBStream* stream) {
  return BridgeEditControllerSetState(controller(self)->handle, stream);
}
vst3::tresult controller_getState(void* self, vst3::IBStream* stream) {
  return BridgeEditControllerGetState(controller(self)->handle, stream);
}
int32_t controller_getParameterCount(void* self) {
  return BridgeEditControllerGetParameterCount(controller(self)->handle);
}
vst3::tresult controller_getParameterInfo(void* self, int32_t index, vst3::ParameterInfo* info) {
  return BridgeEditControllerGetParameterInfo(controller(self)->handle, index, info);
}
vst3::tresult controller_getParamStringByValue(void* self, vst3::ParamID id, vst3::ParamValue value,
                                               vst3::char16* text) {
  return BridgeEditControllerGetParamStringByValue(controller(self)->handle, id, value, text);
}
vst3::tresult controller_getParamValueByString(void* self, vst3::ParamID id, vst3::char16* text,
                                               vst3::ParamValue* value) {
  return BridgeEditControllerGetParamValueByString(controller(self)->handle, id, text, value);
}
// Returns a plain number, so there is no result code with which to report an unknown id; whatever
// the bridge returns goes to the host as it is. The reverse conversion and getParamNormalized work
// the same way.
vst3::ParamValue controller_normalizedParamToPlain(void* self, vst3::ParamID id, vst3::ParamValue value) {
  return BridgeEditControllerNormalizedParamToPlain(controller(self)->handle, id, value);
}
vst3::ParamValue controller_plainParamToNormalized(void* self, vst3::ParamID id, vst3::ParamValue value) {
  return BridgeEditControllerPlainParamToNormalized(controller(self)->handle, id, value);
}
vst3::ParamValue controller_getParamNormalized(void* self, vst3::ParamID id) {
  return BridgeEditControllerGetParamNormalized(controller(self)->handle, id);
}
vst3::tresult controller_setParamNormalized(void* self, vst3::ParamID id, vst3::ParamValue value) {
  return BridgeEditControllerSetParamNormalized(controller(self)->handle, id, value);
}
vst3::tresult controller_setComponentHandler(void* self, vst3::IComponentHandler* handler) {
  return BridgeEditControllerSetComponentHandler(controller(self)->handle, handler);
}
// Editors are offered under the name "editor" only, and only by processors
// that provide one (the bridge refuses the rest).
vst3::IPlugView* controller_createView(void* self, vst3::FIDString name) {
  // The null test must come first because strcmp may not be given null. The match is exact and
  // case-sensitive: "Editor" gets no view.
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  // The view is given self, which is the controller face and not the object's address, along with
  // the handle. Code that receives it must treat it as an IEditController pointer.
  return static_cast<vst3::IPlugView*>(createPlugView(self, controller(self)->handle));
}

// The two value conversions have identical signatures, as do the three state entries, so only
// their position in this list keeps them apart.
constexpr vst3::IEditControllerVtbl editControllerVtbl = {
    controller_queryInterface,        controller_addRef,
    controller_release,               controller_initialize,
    controller_terminate,             controller_setComponentState,
    controller_setState,              controller_getState,
    controller_getParameterCount,     controller_getParameterInfo,
    controller_getParamStringByValue, controller_getParamValueByString,
    controller_normalizedParamToPlain, controller_plainParamToNormalized,
    controller_getParamNormalized,    controller_setParamNormalized,
    controller_setComponentHandler,   controller_createView,
};

// --- IMidiMapping -----------------------------------------------------------

vst3::tresult midi_mapping_query(void* self, const uint8_t* iid, void** out) {
  return queryObject(midi(self), iid, out);
}
uint32_t midi_mapping_add_ref(void* self) { return addRefObject(midi(self)); }
uint32_t midi_mapping_release(void* self) { return releaseObject(midi(self)); }
vst3::tresult midi_mapping_assignment(void* self, int32_t busIndex, int16_t channel, int16_t controllerNumber,
                                      vst3::ParamID* id) {
  // Only the output pointer is checked here. Bus, channel and controller number are passed on
  // without a range check.
  if (id == nullptr) return vst3::kInvalidArgument;
  return BridgeGetMIDIControllerAssignment(midi(self)->handle, busIndex, channel, controllerNumber, id);
}

constexpr vst3::IMidiMappingVtbl midiMappingVtbl = {
    midi_mapping_query, midi_mapping_add_ref, midi_mapping_release, midi_mapping_assignment};

// --- IUnitInfo: the factory program list as one unit ------------------------

uint64_t unitHandle(void* self) { return static_cast<const Face<vst3::IUnitInfoVtbl>*>(self)->owner->unitInfoHandle; }

vst3::tresult programs_query(void* self, const uint8_t* iid, void** out) { return queryObject(units(self), iid, out); }
uint32_t programs_add_ref(void* self) { return addRefObject(units(self)); }
uint32_t programs_release(void* self) { return releaseObject(units(self)); }
// Always 1, which fits programs_unit_info: index 0 is the only one it accepts.
int32_t programs_unit_count(void*) { return 1; }
vst3::tresult programs_unit_info(void* self, int32_t unitIndex, vst3::UnitInfo* info) {
  if (unitIndex != 0 || info == nullptr) return vst3::kInvalidArgument;
  // Filled through a local so that a failed lookup returns before the caller's structure has been
  // touched.
  vst3::ProgramListInfo list{};
  vst3::tresult result = BridgeFactoryProgramListInfo(unitHandle(self), &list);
  if (result != vst3::kResultOk) return result;
  std::memset(info, 0, sizeof *info);
  info->id = 0;             // the root unit
  info->parentUnitId = -1;  // no parent
  // Copies the full fixed-size array, terminator included, so no length has to be found. The
  // source array must be at least as large as info->name.
  std::memcpy(info->name, list.name, sizeof info->name);
  // Ties the root unit to the program list, so the host can pass this id back to programs_name.
  info->programListId = list.id;
  return vst3::kResultOk;
}
// Asks the bridge each time instead of storing the number; queryObject bases its decision to offer
// this face on the same function.
int32_t programs_list_count(void* self) { return BridgeFactoryProgramListCount(unitHandle(self)); }
vst3::tresult programs_list_info(void* self, int32_t listIndex, vst3::ProgramListInfo* info) {
  if (listIndex != 0 || info == nullptr) return vst3::kInvalidArgument;
  return BridgeFactoryProgramListInfo(unitHandle(self), info);
}
vst3::tresult programs_name(void* self, vst3::ProgramListID list, int32_t index, vst3::char16* name) {
  if (name == nullptr) return vst3::kInvalidArgument;
  // The list id and program index are not compared with anything here; the bridge receives both
  // and its result is returned unchanged.
  return BridgeFactoryProgramName(unitHandle(self), list, index, name);
}
vst3::tresult programs_info(void*, vst3::ProgramListID, int32_t, vst3::FIDString, vst3::char16*) {
  return vst3::kResultFalse;
}
vst3::tresult programs_has_pitch_names(void*, vst3::ProgramListID, int32_t) { return vst3::kResultFalse; }
vst3::tresult programs_pitch_name(void*, vst3::ProgramListID, int32_t, int16_t, vst3::char16*) {
  return vst3::kResultFalse;
}
// Names the root unit, matching the id 0 reported by programs_unit_info.
vst3::UnitID programs_selected_unit(void*) { return 0; }
vst3::tresult programs_select_unit(void*, vst3::UnitID id) {
  // Selecting the root changes nothing and succeeds. Every other id is refused, since no other
  // unit is ever reported.
  return id == 0 ? vst3::kResultOk : vst3::kInvalidArgument;
}
vst3::tresult programs_unit_by_bus(void*, vst3::MediaType, vst3::BusDirection, int32_t, int32_t, vst3::UnitID*) {
  return vst3::kResultFalse;
}
vst3::tresult programs_set_unit_program_data(void*, int32_t, int32_t, vst3::IBStream*) {
  return vst3::kNotImplemented;
}

// Order follows IUnitInfoVtbl. programs_unit_count and programs_list_count have the same signature
// and must not trade places.
constexpr vst3::IUnitInfoVtbl programs_vtable = {
    programs_query,      programs_add_ref,         programs_release,     programs_unit_count,
    programs_unit_info,  programs_list_count,      programs_list_info,   programs_name,
    programs_info,       programs_has_pitch_names, programs_pitch_name,  programs_selected_unit,
    programs_select_unit, programs_unit_by_bus,    programs_set_unit_program_data,
};

}  // namespace

void* createComponent(uint64_t handleId) {
  // The nothrow form gives null instead of an exception, which must not travel through the host's
  // C-style call. The empty braces zero the fields until they are set below.
  auto* o = new (std::nothrow) ComponentObject{};
  if (o == nullptr) return nullptr;
  o->componentVtbl = &componentVtbl;
  // Each face gets its own table and the address of this object. A face left unset would have a
  // null table pointer, and the host's first call through it would crash.
  o->audio = {&audioProcessorVtbl, o};
  o->controller = {&editControllerVtbl, o};
  o->midiMapping = {&midiMappingVtbl, o};
  o->unitInfo = {&programs_vtable, o};
  o->unitInfoHandle = handleId;
  // This first reference belongs to the caller, who must release it. Relaxed order is enough as no
  // other thread knows the object yet.
  o->refCount.store(1, std::memory_order_relaxed);
  o->handle = handleId;
  // The address doubles as the IComponent face, so the caller can query and release it directly.
  return o;
}

}  // namespace corvex::iface
