// IUnitInfo with UnitInfo and ProgramListInfo: units and their program lists.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// Units form a tree through parentUnitId, and each may refer to a program list by programListId.
// The host walks units and lists by index to collect their records, then uses the ids found there
// for calls about programs, selection and buses. Indices and ids are both plain 32-bit integers,
// so the compiler will not notice when one is passed for the other. IBStream is only declared
// because this header needs no more than a pointer to it.
struct IBStream;

inline constexpr UnitID kRootUnitId = 0;
// Parent value of the root unit, which has nothing above it; 0 would name the root itself.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

struct ProgramListInfo {
  ProgramListID id;
  // Stored inline as 128 UTF-16 units, or 256 bytes, which puts programCount at 4 + 256 = 260.
  String128 name;
  int32_t programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, id) == 0);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

struct IUnitInfoVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32_t (*getUnitCount)(void* self);
  tresult (*getUnitInfo)(void* self, int32_t unitIndex, UnitInfo* info);
  int32_t (*getProgramListCount)(void* self);
  tresult (*getProgramListInfo)(void* self, int32_t listIndex, ProgramListInfo* info);
  // As a parameter, String128 is just a pointer, so the callee cannot see the buffer's size. The
  // caller must supply room for all 128 units, terminator included.
  tresult (*getProgramName)(void* self, ProgramListID listId, int32_t programIndex,
                            char16* name /* String128 out */);
  tresult (*getProgramInfo)(void* self, ProgramListID listId, int32_t programIndex,
                            FIDString attributeId, char16* attributeValue /* String128 out */);
  tresult (*hasProgramPitchNames)(void* self, ProgramListID listId, int32_t programIndex);
  tresult (*getProgramPitchName)(void* self, ProgramListID listId, int32_t programIndex,
                                 int16_t midiPitch, char16* name /* String128 out */);
  // Returns the id directly, with no result code beside it.
  UnitID (*getSelectedUnit)(void* self);
  tresult (*selectUnit)(void* self, UnitID unitId);
  // Media type, direction, bus index and channel together identify the source; the answer is
  // written to unitId.
  tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32_t busIndex,
                          int32_t channel, UnitID* unitId);
  // The first id may belong to a program list or a unit, and its integer type does not tell which.
  tresult (*setUnitProgramData)(void* self, int32_t listOrUnitId, int32_t programIndex,
                                IBStream* data);
};
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 3 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == 4 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == 5 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == 6 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 7 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == 8 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == 9 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == 10 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 11 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == 12 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == 13 * sizeof(void*));
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 14 * sizeof(void*));
static_assert(sizeof(IUnitInfoVtbl) == 15 * sizeof(void*));

struct IUnitInfo {
  const IUnitInfoVtbl* vtbl;
};

}  // namespace vst3
