/*
 * Collects what an instance answers through two optional interfaces, one for units and program
 * lists, one for MIDI assignments. An interface that is not offered leaves its flag false, which
 * tells it apart from one with nothing to list.
 */
#include "hostlib/unit_report.h"

#include "base/utf16.h"
#include "hostlib/ref.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/unit_info.h"

namespace corvex::hostlib {

UnitsReport InspectUnits(void* object, int32_t eventInputBuses) {
  UnitsReport r;
  // Takes a reference of its own and drops it on return, so the caller's stays untouched.
  const Ref self = Ref::Retain(object);
  if (Ref units = self.Query(::vst3::kIUnitInfoIID)) {
    r.hasUnitInfo = true;
    auto* u = units.as<::vst3::IUnitInfo>();
    const int32_t unitCount = u->vtbl->getUnitCount(u);
    for (int32_t i = 0; i < unitCount; ++i) {
      ::vst3::UnitInfo info{};
      // Refused entries are skipped, so positions may shift: if index 1 of 3 refuses, index 2
      // lands at position 1.
      if (u->vtbl->getUnitInfo(u, i, &info) != ::vst3::kResultOk) continue;
      r.units.push_back({info.id, info.parentUnitId, takeUTF16(info.name), info.programListId});
    }
    const int32_t listCount = u->vtbl->getProgramListCount(u);
    for (int32_t i = 0; i < listCount; ++i) {
      ::vst3::ProgramListInfo info{};
      if (u->vtbl->getProgramListInfo(u, i, &info) != ::vst3::kResultOk) continue;
      ProgramListReport list{info.id, takeUTF16(info.name), {}};
      // The cap bounds the loop however large a programCount is reported.
      for (int32_t p = 0; p < info.programCount && p < 100000; ++p) {
        ::vst3::String128 name{};
        const bool ok = u->vtbl->getProgramName(u, info.id, p, name) == ::vst3::kResultOk;
        // A refused name still takes a place, so positions match program indices.
        list.programs.push_back(ok ? takeUTF16(name) : std::string());
      }
      r.programLists.push_back(std::move(list));
    }
  }
  if (Ref mapping = self.Query(::vst3::kIMidiMappingIID)) {
    r.hasMidiMapping = true;
    auto* m = mapping.as<::vst3::IMidiMapping>();
    for (int32_t bus = 0; bus < eventInputBuses; ++bus) {
      for (int16_t channel = 0; channel < 16; ++channel) {
        // That makes 16 * 130 = 2080 queries per bus.
        for (int16_t cc = 0; cc < 130; ++cc) {
          ::vst3::ParamID id = 0;
          if (m->vtbl->getMidiControllerAssignment(m, bus, channel, cc, &id) == ::vst3::kResultOk) {
            r.midiAssignments.push_back({bus, channel, cc, id});
          }
        }
      }
    }
  }
  return r;
}

}  // namespace corvex::hostlib
