// corvex info BUNDLE [--json]: the factory and class information of any
// VST 3 bundle, loaded through hostlib as a host loads it; of an audio file,
// what the render reads from it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/utf16.h"
#include "corvex/audio_info.h"
#include "corvex/command.h"
#include "corvex/json.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "corvex/module_info.h"
#include "hostlib/factory_faces.h"
#include "hostlib/instance.h"

namespace corvex::cli {
namespace {

using hostlib::ClassInfo;
using hostlib::FactoryInfo;

constexpr char kUsage[] =
    "usage: corvex info BUNDLE [--json]\n"
    "       corvex info AUDIOFILE [--json]\n"
    "\n"
    "Loads the VST 3 bundle BUNDLE (a folder NAME.vst3 holding\n"
    "Contents/x86_64-linux/NAME.so) the way a host does, and prints its factory\n"
    "information and every class it offers. Each audio module class is then\n"
    "created and initialized, and its buses, latency, tail, parameters, units,\n"
    "program lists and MIDI controller mapping are printed.\n"
    "\n"
    "Of an audio file, prints what corvex render reads from it: the container\n"
    "and sample type (as libsndfile names them), channels, rate and length.\n"
    "\n"
    "  --json   print the same as one JSON object\n"
    "  --help   print this text\n";

// One class's instance, or why there is none.
struct InstanceResult {
  bool inspected = false;  // false for classes that are not audio modules
  Error err;
  hostlib::InstanceReport report;
};

// A class as the factory's second and third faces tell it.
struct Faces {
  // Each face keeps its own error, so a failure in one leaves the other's data usable. Both errors
  // stay empty when the factory lacks the face, so an empty error alone does not mean that the
  // info was filled; factory2 and factory3 in Report tell that.
  Error err2, errW;
  hostlib::ClassInfo2 info2;
  hostlib::ClassInfoUnicode infoW;
};

// What collect gathers and both formatters read. The vectors are parallel: faces[i] and
// instances[i] belong to classes[i], and the formatters index them without a check, so every class
// needs an entry in both, even one that was not inspected.
struct Report {
  std::string bundle;
  std::string module;
  FactoryInfo factory;
  bool factory2 = false, factory3 = false;  // IPluginFactory2, IPluginFactory3 offered
  ModuleInfoComparison moduleInfo;
  std::vector<ClassInfo> classes;
  std::vector<Faces> faces;               // one per class
  std::vector<InstanceResult> instances;  // one per class
};

constexpr char kAudioModuleClass[] = "Audio Module Class";

// A number outside the known ones prints as "other" in this and the next two, so an odd bus still
// gets a line.
const char* mediaName(int32_t media) { return media == 0 ? "audio" : media == 1 ? "event" : "other"; }
const char* directionName(int32_t dir) { return dir == 0 ? "input" : dir == 1 ? "output" : "other"; }
const char* busTypeName(int32_t type) { return type == 0 ? "kMain" : type == 1 ? "kAux" : "other"; }
// Known bits are named and the rest are kept in hex, so nothing a plug-in sets is lost: 6 gives
// "kIsControlVoltage 0x00000004".
std::string busFlagsText(uint32_t flags) {
  if (flags == 0) return "0";
  // kDefaultActive 1, kIsControlVoltage 2 (an audio bus carrying control signals).
  std::string s = (flags & 1u) ? "kDefaultActive" : "";
  if (flags & 2u) s += s.empty() ? "kIsControlVoltage" : " kIsControlVoltage";
  if (flags & ~3u) s += Sprintf("%s0x%08X", s.empty() ? "" : " ", flags & ~3u);
  return s;
}

// MIDI controllers end at 127; VST 3 numbers aftertouch and pitch bend after them, so these two
// get a name beside the number.
std::string controllerName(int16_t cc) {
  if (cc == 128) return "128 (aftertouch)";
  if (cc == 129) return "129 (pitch bend)";
  return Sprintf("%d", cc);
}

// A mapping can name an id that the parameter list lacks; the fallback text keeps its line in the
// output.
std::string parameterTitle(const hostlib::InstanceReport& r, uint32_t id) {
  for (const auto& p : r.parameters) {
    if (p.id == id) return Quote(p.title);
  }
  return "(unknown parameter)";
}

// Takes the whole report rather than its units part, because the MIDI lines look up parameter
// titles. An interface the plug-in lacks prints nothing at all, while one that is there but empty
// prints "none", so the two cases stay apart.
std::string formatUnitsText(const hostlib::InstanceReport& r) {
  const hostlib::UnitsReport& u = r.units;
  std::string s;
  if (u.hasUnitInfo) {
    s += u.units.empty() ? "  Units  none\n" : "  Units\n";
    for (const auto& unit : u.units) {
      s += Sprintf("    %d  %s  parent %d", unit.id, Quote(unit.name), unit.parentId);
      // -1 is VST 3's value for a unit without a program list, not the id of one.
      s += unit.programListId == -1 ? std::string("  no program list") : Sprintf("  program list %d", unit.programListId);
      s += "\n";
    }
    s += u.programLists.empty() ? "  Program lists  none\n" : "  Program lists\n";
    for (const auto& list : u.programLists) {
      s += Sprintf("    %d  %s  %d program%s\n", list.id, Quote(list.name), list.programs.size(),
                   list.programs.size() == 1 ? "" : "s");
      for (size_t i = 0; i < list.programs.size(); ++i) s += Sprintf("      %d  %s\n", i, Quote(list.programs[i]));
    }
  }
  if (u.hasMidiMapping) {
    s += u.midiAssignments.empty() ? "  MIDI controllers  none mapped\n" : "  MIDI controllers\n";
    for (const auto& m : u.midiAssignments) {
      s += Sprintf("    bus %d  channel %d  controller %s  ->  %d %s\n", m.bus, m.channel, controllerName(m.controller),
                   m.parameterId, parameterTitle(r, m.parameterId));
    }
  }
  return s;
}

// Continues the object that formatInstanceJson has left open after "parameters": the text begins
// with a comma, and the caller adds the closing brace. The three keys are written in every case,
// with null for a missing interface and [] for an empty one, so a reader can tell them apart
// without testing for the key.
std::string formatUnitsJson(const hostlib::UnitsReport& u) {
  std::string s = ",\n        \"units\": ";
  if (!u.hasUnitInfo) {
    s += "null,\n        \"programLists\": null";
  } else {
    s += "[";
    for (size_t i = 0; i < u.units.size(); ++i) {
      const auto& unit = u.units[i];
      s += Sprintf("%s{\"id\": %d, \"parentId\": %d, \"name\": ", i ? ", " : "", unit.id, unit.parentId) +
           JsonQuote(unit.name) + Sprintf(", \"programListId\": %d}", unit.programListId);
    }
    s += "],\n        \"programLists\": [";
    for (size_t i = 0; i < u.programLists.size(); ++i) {
      const auto& list = u.programLists[i];
      s += Sprintf("%s{\"id\": %d, \"name\": ", i ? ", " : "", list.id) + JsonQuote(list.name) + ", \"programs\": [";
      for (size_t k = 0; k < list.programs.size(); ++k) s += (k ? ", " : "") + JsonQuote(list.programs[k]);
      s += "]}";
    }
    s += "]";
  }
  s += ",\n        \"midiMapping\": ";
  if (!u.hasMidiMapping) return s + "null";
  s += "[";
  for (size_t i = 0; i < u.midiAssignments.size(); ++i) {
    const auto& m = u.midiAssignments[i];
    s += Sprintf("%s{\"bus\": %d, \"channel\": %d, \"controller\": %d, \"parameterId\": %d}", i ? ", " : "", m.bus,
                 m.channel, m.controller, m.parameterId);
  }
  return s + "]";
}

std::string formatInstanceText(size_t index, const ClassInfo& c, const InstanceResult& r) {
  std::string s = Sprintf("\nClass %d %s\n", index, Quote(c.name));
  // The report is not read after an error, so this class ends with the reason and the other
  // classes still print.
  if (r.err) return s + "  Instance  not available: " + r.err.Message() + "\n";
  s += Sprintf("  Latency   %d samples\n", r.report.latencySamples);
  s += Sprintf("  Tail      %d samples\n", r.report.tailSamples);
  if (r.report.buses.empty()) {
    s += "  Buses     none\n";
  } else {
    s += "  Buses\n";
    for (const hostlib::BusReport& b : r.report.buses) {
      s += Sprintf("    %s %s %d  %s  %d channel%s", mediaName(b.mediaType), directionName(b.direction), b.index,
                   Quote(b.name), b.channelCount, b.channelCount == 1 ? "" : "s");
      if (b.hasArrangement) s += "  " + hostlib::SpeakerArrangementName(b.arrangement);
      s += Sprintf("  %s  flags %s\n", busTypeName(b.busType), busFlagsText(b.flags));
    }
  }
  if (r.report.parameters.empty()) {
    s += "  Parameters  none\n";
  } else {
    s += "  Parameters\n";
    for (const hostlib::ParameterReport& p : r.report.parameters) {
      s += Sprintf("    %d  %s (%s)", p.id, Quote(p.title), Quote(p.shortTitle));
      if (!p.units.empty()) s += " in " + Quote(p.units);
      s += Sprintf("  default %s (%v)", Quote(p.defaultText), p.defaultNormalized);
      // In VST 3 a step count of 0 means a continuous parameter, so no step count is printed for
      // it.
      if (p.stepCount > 0) s += Sprintf("  %d steps", p.stepCount);
      for (const std::string& f : hostlib::ParameterFlagNames(p.flags)) s += "  " + f;
      s += "\n";
    }
  }
  return s + formatUnitsText(r.report);
}

std::string cardinalityText(int32_t cardinality) {
  // The constant marks a class without a limit on its instances and is not a count, so the text
  // names it; the JSON output keeps the raw number.
  if (cardinality == ::vst3::kManyInstances) return "kManyInstances";
  return Sprintf("%d", cardinality);
}

// Display width in code points, so non-ASCII names keep the columns aligned.
size_t width(std::string_view text) {
  size_t n = 0;
  forEachCodePoint(text, [&n](char32_t) { ++n; });
  return n;
}

// Pads to the column and adds two blanks as the gap: "0" in the five wide Index column gets 5 - 1
// + 2 = 6. columnWidth must be no less than the text's width, since the subtraction is unsigned;
// formatText ensures it by taking the widest cell of each column.
void appendCell(std::string& line, const std::string& text, size_t columnWidth) {
  line += text;
  line.append(columnWidth - width(text) + 2, ' ');
}

// Builds the whole text in memory: bundle and factory, the module info summary, the class table,
// the lines from the newer factory faces, and last one section for each inspected class. Without
// classes it stops after the count.
std::string formatText(const Report& r) {
  std::string s;
  s += "Bundle  " + Quote(r.bundle) + "\n";
  s += "Module  " + Quote(r.module) + "\n";
  s += "\nFactory\n";
  s += "  Vendor  " + Quote(r.factory.vendor) + "\n";
  s += "  URL     " + Quote(r.factory.url) + "\n";
  s += "  E-mail  " + Quote(r.factory.email) + "\n";
  s += Sprintf("  Flags   0x%08X", static_cast<uint32_t>(r.factory.flags));
  for (const std::string& name : hostlib::FactoryFlagNames(r.factory.flags)) s += " " + name;
  s += "\n";

  s += "\nmoduleinfo.json  " + r.moduleInfo.Summary() + "\n";
  s += Sprintf("\nClasses (%d)\n", r.classes.size());
  if (r.classes.empty()) return s;
  const std::vector<std::string> header = {"Index", "Class ID", "Category", "Cardinality", "Name"};
  // The cells are made before anything is printed, because the column widths depend on all rows.
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < r.classes.size(); ++i) {
    const ClassInfo& c = r.classes[i];
    rows.push_back({Sprintf("%d", i), hostlib::FormatUid(c.cid), Quote(c.category),
                    cardinalityText(c.cardinality), Quote(c.name)});
  }
  std::vector<size_t> widths(header.size());
  for (size_t k = 0; k < header.size(); ++k) {
    widths[k] = width(header[k]);
    for (const auto& row : rows) widths[k] = std::max(widths[k], width(row[k]));
  }
  auto appendRow = [&](const std::vector<std::string>& row) {
    std::string line = "  ";
    for (size_t k = 0; k + 1 < row.size(); ++k) appendCell(line, row[k], widths[k]);
    line += row.back();  // last column unpadded: no trailing blanks
    s += line + "\n";
  };
  appendRow(header);
  for (const auto& row : rows) appendRow(row);
  if (r.factory2 || r.factory3) {
    s += Sprintf("\nClasses (%s)\n", r.factory3 ? "IPluginFactory2, IPluginFactory3" : "IPluginFactory2");
    for (size_t i = 0; i < r.classes.size(); ++i) {
      // The same index reaches into faces that was used for classes; collect adds one entry per
      // class.
      const Faces& f = r.faces[i];
      s += Sprintf("  %d  ", i);
      if (f.err2) {
        s += "getClassInfo2: " + f.err2.Message();
      } else {
        s += Sprintf("sub-categories %s  vendor %s  version %s  SDK %s  flags 0x%08X", Quote(f.info2.subCategories),
                     Quote(f.info2.vendor), Quote(f.info2.version), Quote(f.info2.sdkVersion), f.info2.classFlags);
        for (const std::string& n : hostlib::ClassFlagNames(f.info2.classFlags)) s += " " + n;
      }
      if (r.factory3) {
        s += f.errW ? "\n     getClassInfoUnicode: " + f.errW.Message()
                    : Sprintf("\n     Unicode: name %s  vendor %s  version %s  SDK %s", Quote(f.infoW.name),
                              Quote(f.infoW.vendor), Quote(f.infoW.version), Quote(f.infoW.sdkVersion));
      }
      s += "\n";
    }
  }
  for (size_t i = 0; i < r.classes.size(); ++i) {
    // Classes that are not audio modules have no instance to describe, so they appear in the table
    // alone.
    if (r.instances[i].inspected) s += formatInstanceText(i, r.classes[i], r.instances[i]);
  }
  return s;
}

// Each entry ends with a comma and a line break, so the result has to stand before another key;
// formatJson puts "instance" after it. A face the factory lacks leaves its key out, and a failed
// call puts an "error" object under the same key.
std::string facesJson(const Report& r, size_t i) {
  const Faces& f = r.faces[i];
  std::string s;
  if (r.factory2) {
    s += f.err2 ? "      \"classInfo2\": {\"error\": " + JsonQuote(f.err2.Message()) + "},\n"
                : "      \"classInfo2\": {\"subCategories\": " + JsonQuote(f.info2.subCategories) +
                      ", \"vendor\": " + JsonQuote(f.info2.vendor) + ", \"version\": " + JsonQuote(f.info2.version) +
                      ", \"sdkVersion\": " + JsonQuote(f.info2.sdkVersion) +
                      Sprintf(", \"classFlags\": %d},\n", f.info2.classFlags);
  }
  if (r.factory3) {
    s += f.errW ? "      \"classInfoUnicode\": {\"error\": " + JsonQuote(f.errW.Message()) + "},\n"
                : "      \"classInfoUnicode\": {\"name\": " + JsonQuote(f.infoW.name) + ", \"vendor\": " +
                      JsonQuote(f.infoW.vendor) + ", \"version\": " + JsonQuote(f.infoW.version) +
                      ", \"sdkVersion\": " + JsonQuote(f.infoW.sdkVersion) + "},\n";
  }
  return s;
}

// Gives one of three values for the "instance" key: null for a class that is not an audio module,
// an object with just "error" when inspecting failed, or the full report. The first line has no
// indent because the caller has already written the key.
std::string formatInstanceJson(const InstanceResult& r) {
  if (!r.inspected) return "null";
  if (r.err) return "{\"error\": " + JsonQuote(r.err.Message()) + "}";
  std::string s = "{\n";
  s += Sprintf("        \"latencySamples\": %d,\n", r.report.latencySamples);
  s += Sprintf("        \"tailSamples\": %d,\n", r.report.tailSamples);
  s += "        \"buses\": [";
  for (size_t i = 0; i < r.report.buses.size(); ++i) {
    const hostlib::BusReport& b = r.report.buses[i];
    // The separator goes before every item but the first, so no comma trails after the last, which
    // JSON forbids.
    s += i ? ",\n" : "\n";
    // %q serves for the fixed words of the name functions above; strings that come from the
    // plug-in go through JsonQuote.
    s += Sprintf("          {\"mediaType\": %q, \"direction\": %q, \"index\": %d, \"name\": ", mediaName(b.mediaType),
                 directionName(b.direction), b.index);
    s += JsonQuote(b.name);
    s += Sprintf(", \"channels\": %d, \"busType\": %q, \"flags\": %d", b.channelCount, busTypeName(b.busType), b.flags);
    // Both arrangement keys are left out when the bus has none, rather than written as null.
    if (b.hasArrangement) {
      s += Sprintf(", \"arrangement\": %d, \"arrangementName\": ", b.arrangement);
      s += JsonQuote(hostlib::SpeakerArrangementName(b.arrangement));
    }
    s += "}";
  }
  // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
  // own.
  s += r.report.buses.empty() ? "],\n" : "\n        ],\n";
  s += "        \"parameters\": [";
  for (size_t i = 0; i < r.report.parameters.size(); ++i) {
    const hostlib::ParameterReport& p = r.report.parameters[i];
    s += i ? ",\n" : "\n";
    s += Sprintf("          {\"id\": %d, \"title\": ", p.id) + JsonQuote(p.title) + ", \"shortTitle\": " +
         JsonQuote(p.shortTitle) + ", \"units\": " + JsonQuote(p.units) +
         Sprintf(", \"stepCount\": %d, \"defaultNormalized\": %v, \"defaultText\": ", p.stepCount,
                 p.defaultNormalized) +
         JsonQuote(p.defaultText) + Sprintf(", \"flags\": %d}", p.flags);
  }
  s += r.report.parameters.empty() ? "]" : "\n        ]";
  // No comma is written after "parameters", because formatUnitsJson starts with one.
  s += formatUnitsJson(r.report.units) + "\n      }";
  return s;
}

// Writes the same report as formatText, but with numbers kept raw beside or instead of their
// names, so a program need not parse the words.
std::string formatJson(const Report& r) {
  std::string s = "{\n";
  s += "  \"bundle\": " + JsonQuote(r.bundle) + ",\n";
  s += "  \"module\": " + JsonQuote(r.module) + ",\n";
  s += "  \"factory\": {\n";
  s += "    \"vendor\": " + JsonQuote(r.factory.vendor) + ",\n";
  s += "    \"url\": " + JsonQuote(r.factory.url) + ",\n";
  s += "    \"email\": " + JsonQuote(r.factory.email) + ",\n";
  s += Sprintf("    \"flags\": %d,\n", r.factory.flags);
  s += "    \"flagNames\": [";
  const std::vector<std::string> names = hostlib::FactoryFlagNames(r.factory.flags);
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + JsonQuote(names[i]);
  s += "],\n";
  // IPluginFactory is listed without a test, as it is the base interface the other two extend.
  s += Sprintf("    \"faces\": [\"IPluginFactory\"%s%s]\n  },\n", r.factory2 ? ", \"IPluginFactory2\"" : "",
               r.factory3 ? ", \"IPluginFactory3\"" : "");
  s += Sprintf("  \"moduleInfo\": {\"present\": %s, \"agrees\": %s, \"summary\": %s},\n",
               r.moduleInfo.present ? "true" : "false", r.moduleInfo.Agrees() ? "true" : "false",
               JsonQuote(r.moduleInfo.Summary()));
  s += "  \"classes\": [";
  for (size_t i = 0; i < r.classes.size(); ++i) {
    const ClassInfo& c = r.classes[i];
    s += i ? ",\n" : "\n";
    s += "    {\n";
    s += Sprintf("      \"index\": %d,\n", i);
    s += "      \"cid\": " + JsonQuote(hostlib::FormatUid(c.cid)) + ",\n";
    s += "      \"category\": " + JsonQuote(c.category) + ",\n";
    s += Sprintf("      \"cardinality\": %d,\n", c.cardinality);
    s += "      \"name\": " + JsonQuote(c.name) + ",\n";
    s += facesJson(r, i);
    s += "      \"instance\": " + formatInstanceJson(r.instances[i]) + "\n";
    s += "    }";
  }
  s += r.classes.empty() ? "]\n" : "\n  ]\n";
  s += "}\n";
  return s;
}

// Fills the report through one open bundle, which has to stay open until the last call on its
// factory. A failure to open it, to read the factory or its classes, or to compare the module info
// ends the whole run; errors of a single class are stored with that class, so one broken class
// does not hide the others.
Error collect(const std::string& path, Report* r) {
  std::unique_ptr<hostlib::Bundle> bundle;
  if (Error err = hostlib::Bundle::Open(path, &bundle)) return err;
  r->bundle = bundle->path();
  r->module = bundle->modulePath();
  if (Error err = hostlib::GetFactoryInfo(bundle->factory(), &r->factory)) return err;
  if (Error err = hostlib::GetClasses(bundle->factory(), &r->classes)) return err;
  if (Error err = CompareModuleInfo(bundle->path(), bundle->factory(), &r->moduleInfo)) return err;
  r->factory2 = hostlib::OffersFactory2(bundle->factory());
  r->factory3 = hostlib::OffersFactory3(bundle->factory());
  for (size_t i = 0; i < r->classes.size(); ++i) {
    Faces f;
    // The position in classes is passed as the factory's own index, so the list must keep the
    // factory's order without gaps.
    if (r->factory2) f.err2 = hostlib::GetClassInfo2(bundle->factory(), static_cast<int32_t>(i), &f.info2);
    if (r->factory3) f.errW = hostlib::GetClassInfoUnicode(bundle->factory(), static_cast<int32_t>(i), &f.infoW);
    r->faces.push_back(std::move(f));
  }
  for (const ClassInfo& c : r->classes) {
    InstanceResult result;
    // Only audio modules are created; any other class gets an entry with inspected left false,
    // which keeps the vectors in step.
    if (c.category == kAudioModuleClass) {
      result.inspected = true;
      result.err = hostlib::InspectInstance(bundle->factory(), c.cid, &result.report);
    }
    r->instances.push_back(std::move(result));
  }
  // An error from closing becomes the result, so runInfo then reports it and prints none of what
  // was gathered.
  return bundle->Close();
}

// A wrong command line gives kExitUsage and the prefix "corvex info:"; failures while running use
// "corvex:" and kExitFailure.
int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex info: %s\nsee 'corvex info --help'\n", problem.c_str());
  return kExitUsage;
}

// Options may stand before or after the operand, and words are taken from left to right: --help
// returns at once, before the operands are counted, but an unknown option ahead of it is reported
// first.
int runInfo(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  bool optionsDone = false;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    // After "--" every word is an operand, so a path that begins with a dash can be given.
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (!optionsDone && a == "--json") {
      // Only noted here, as the operand may still follow.
      json = true;
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      // A lone "-" fails the size test and counts as an operand.
      return usageError(err, Sprintf("unknown option %q", a));
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) return usageError(err, "missing BUNDLE");
  if (operands.size() > 1) return usageError(err, Sprintf("unexpected argument %q", operands[1]));

  // A bundle is a folder; a file not named as one is taken for audio.
  struct stat st {};
  const std::string& path = operands[0];
  // The length test comes first, because size() - 5 would wrap around for a shorter path.
  const bool bundleName = path.size() >= 5 && path.compare(path.size() - 5, 5, ".vst3") == 0;
  // A path that does not exist makes stat fail and goes on to collect, so the message about it
  // comes from opening the bundle. A plain file named .vst3 goes there too, rather than being read
  // as audio.
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !bundleName) {
    std::string text;
    if (Error e = DescribeAudioFile(path, json, &text)) {
      std::fprintf(err, "corvex: %s\n", e.Message().c_str());
      return kExitFailure;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return kExitOk;
  }
  Report report;
  if (Error e = collect(path, &report)) {
    std::fprintf(err, "corvex: %s\n", e.Message().c_str());
    return kExitFailure;
  }
  // The text is complete before the first byte is written, so a failed run leaves out empty and a
  // reader of the JSON never gets half an object.
  const std::string text = json ? formatJson(report) : formatText(report);
  std::fwrite(text.data(), 1, text.size(), out);
  return kExitOk;
}

}  // namespace

// A const at namespace scope is local to its source file by default; the extern declaration in
// command.h is what lets the command table refer to this one.
const Command kInfoCommand = {
    "info",
    "print a bundle's factory and class information, or an audio file's format",
    kUsage,
    runInfo,
};

}  // namespace corvex::cli
