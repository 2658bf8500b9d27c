// What a host learns from an instance's IUnitInfo (units, program lists and
// program names) and IMidiMapping (which parameter each MIDI controller of
// an event input bus drives). Main thread, on an initialized instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvex::hostlib {

struct UnitReport {
  int32_t id = 0;
  int32_t parentId = 0;
  std::string name;
  int32_t programListId = -1;  // kNoProgramListId
};

struct ProgramListReport {
  int32_t id = 0;
  std::string name;
  std::vector<std::string> programs;  // getProgramName per index; empty text when refused
};

struct MidiAssignment {
  int32_t bus = 0;
  int16_t channel = 0;
  int16_t controller = 0;  // 0..127, 128 aftertouch, 129 pitch bend
  uint32_t parameterId = 0;
};

struct UnitsReport {
  bool hasUnitInfo = false;
  std::vector<UnitReport> units;
  std::vector<ProgramListReport> programLists;
  bool hasMidiMapping = false;
  std::vector<MidiAssignment> midiAssignments;  // in bus, channel, controller order
};

// `object` is any face of the instance; `eventInputBuses` how many event
// input buses it has (MIDI controllers are asked on each, channels 0-15,
// controllers 0-129).
UnitsReport InspectUnits(void* object, int32_t eventInputBuses);

}  // namespace corvex::hostlib
