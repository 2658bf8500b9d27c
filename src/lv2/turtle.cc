/*
 * Builds the text of an LV2 bundle's Turtle files in memory and returns it by file name; nothing
 * here touches the disk. BundleTurtle makes a live processor per class, registers its programs,
 * seals and initialises it, takes its port layout and hands the result to pluginTurtle, which
 * writes each control port through controlPort. The same processor is then reset and changed once
 * per factory program to make the presets, so the description is written first, while the
 * processor is still as initialised. The first failure ends the work and returns an empty map with
 * the error.
 */
#include "lv2/turtle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "base/format.h"
#include "base/quoted_text.h"
#include "framework/param/registry.h"
#include "framework/plugin/class_table.h"
#include "framework/plugin/factory_info.h"
#include "lv2/bundle.h"
#include "framework/state/buffer.h"
#include "lv2/descriptor.h"
#include "lv2/instance.h"
#include "lv2/ports.h"
#include "lv2/programs.h"

namespace corvex::lv2 {

namespace {

// Heads both the class files and presets.ttl, while the manifest writes a shorter list of its own.
// A prefix used in any of the text below has to be declared here, or a Turtle parser refuses the
// file.
constexpr const char* kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

std::string text(std::string_view s) { return QuotedText(s, QuoteSyntax::kTurtle); }

// Adds the brackets and escapes nothing, so s must already be a valid IRI. A bare file name also
// works: it is a relative reference, which resolves against the file it stands in.
std::string iri(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '<';
  out += s;
  out += '>';
  return out;
}

// Takes what follows the last '/' or '#'. With neither, the whole URI is used: "urn:x:gain" gives
// "urn_x_gain". Different URIs can end alike and give the same slug, which BundleTurtle checks
// for.
std::string fileSlug(const std::string& uri) {
  const size_t cut = uri.find_last_of("/#");
  std::string slug = cut == std::string::npos ? uri : uri.substr(cut + 1);
  for (char& c : slug) {
    if (c == '/' || c == ':' || c == '#') c = '_';
  }
  return slug;
}

// The LV2 classes of a category such as "Fx|Distortion".
std::string pluginClasses(const std::string& category) {
  // Names are compared whole and by case, and a part that is not in this table adds no class.
  static const std::pair<const char*, const char*> kClasses[] = {
      {"Distortion", "lv2:DistortionPlugin"}, {"Dynamics", "lv2:DynamicsPlugin"}, {"EQ", "lv2:EQPlugin"},
      {"Filter", "lv2:FilterPlugin"},         {"Delay", "lv2:DelayPlugin"},       {"Reverb", "lv2:ReverbPlugin"},
      {"Modulation", "lv2:ModulatorPlugin"},  {"Analyzer", "lv2:AnalyserPlugin"}, {"Generator", "lv2:GeneratorPlugin"},
      {"Instrument", "lv2:InstrumentPlugin"}, {"Spatial", "lv2:SpatialPlugin"},   {"Pitch Shift", "lv2:PitchPlugin"},
      {"Restoration", "lv2:UtilityPlugin"},   {"Tools", "lv2:UtilityPlugin"},
  };
  std::string classes = "lv2:Plugin";
  size_t start = 0;
  // For "Fx|Distortion" the first part, "Fx", matches nothing; start then becomes 3 and
  // "Distortion" gives "lv2:Plugin, lv2:DistortionPlugin". The <= lets start equal the size, for
  // an empty category or a trailing bar, where substr gives an empty part that matches nothing.
  while (start <= category.size()) {
    const size_t bar = category.find('|', start);
    const std::string part = category.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    for (const auto& [name, cls] : kClasses) {
      // The search keeps a class from being listed twice: "Restoration" and "Tools" both stand for
      // lv2:UtilityPlugin.
      if (part == name && classes.find(cls) == std::string::npos) classes += std::string(", ") + cls;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return classes;
}

// Uses the units extension's own term where the label is in the table. Any other label becomes an
// unnamed unit described in place, with the label as its symbol and in its render format, such as
// "%f oct".
std::string unitOf(const std::string& unit) {
  static const std::pair<const char*, const char*> kUnits[] = {
      {"Hz", "units:hz"}, {"kHz", "units:khz"}, {"ms", "units:ms"},  {"s", "units:s"},
      {"dB", "units:db"}, {"%", "units:pc"},    {"bpm", "units:bpm"}, {"cents", "units:cent"},
  };
  for (const auto& [label, u] : kUnits) {
    if (unit == label) return std::string("units:unit ") + u;
  }
  return "units:unit [ a units:Unit ; rdfs:label " + text(unit) + " ; units:symbol " + text(unit) +
         " ; units:render " + text("%f " + unit) + " ]";
}

// Narrows to float first, because a control port carries a float: a third is then written as
// 0.33333334, not with the digits of a double.
std::string plainFloat(double plain) { return turtleFloat(static_cast<float>(plain)); }

// Packs up to three bytes into the top of a 24-bit value and reads it back six bits at a time.
// Empty input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (n > 1) v |= uint32_t{bytes[i + 1]} << 8;
    if (n > 2) v |= bytes[i + 2];
    // n bytes fill n + 1 digits and '=' pads the rest. The single byte 0x4D makes v 0x4D0000,
    // whose top two groups are 19 and 16, so the result is "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// `unassignable`: the port's range starts at kUnassignedPortValue, which
// stands for the unassigned state, and a default there is that state.
void controlPort(std::ostringstream& o, const Port& port, bool unassignable, bool startsUnassigned) {
  const param::Parameter& p = *port.parameter;
  o << "    lv2:name " << text(port.name) << " ;\n";
  // The length is counted in bytes, so a name with multi-byte characters reaches the limit sooner.
  // A short name equal to the full one is left out, as it would say nothing new.
  if (!p.ShortName.empty() && p.ShortName.size() <= 16 && p.ShortName != p.Name) {
    o << "    lv2:shortName " << text(p.ShortName) << " ;\n";
  }
  if (unassignable) {
    const std::string unit = p.Unit.empty() ? "" : " " + p.Unit;
    o << "    rdfs:comment " << text("Below " + plainFloat(p.Min) + unit + " (such as " +
                                   plainFloat(kUnassignedPortValue) + "): unassigned, the plug-in's own default sound")
      << " ;\n";
  }
  // DefaultValue is normalised, from 0 to 1, while the port carries plain values, so it goes
  // through Denormalize as both ends of the range do. The unassigned marker is already a port
  // value and is written as it is.
  const double defaultValue = startsUnassigned ? kUnassignedPortValue : p.Denormalize(p.DefaultValue);
  o << "    lv2:default " << plainFloat(defaultValue) << " ;\n";
  o << "    lv2:minimum " << plainFloat(unassignable ? kUnassignedPortValue : p.Denormalize(0.0)) << " ;\n";
  o << "    lv2:maximum " << plainFloat(p.Denormalize(1.0)) << " ;\n";
  if (!p.Unit.empty()) o << "    " << unitOf(p.Unit) << " ;\n";
  std::vector<std::string> props;
  if ((p.Flags & param::kIsHidden) != 0) props.push_back("pprop:notOnGUI");
  if (p.StepCount == 1) {
    props = {"lv2:toggled", "lv2:integer"};
  } else if (p.StepCount > 1) {
    props.push_back("lv2:integer");
    if ((p.Flags & param::kIsList) != 0) props.push_back("lv2:enumeration");
  } else if (p.LogarithmicFactor() > 0.0 && p.Denormalize(0.0) > 0.0 && !unassignable) {
    props.push_back("pprop:logarithmic");
  }
  if (!props.empty()) {
    o << "    lv2:portProperty ";
    for (size_t i = 0; i < props.size(); ++i) o << (i ? ", " : "") << props[i];
    o << " ;\n";
  }
  if (p.StepCount > 1) {
    o << "    lv2:scalePoint ";
    // StepCount counts the steps between values, so there is one more point than steps: a count of
    // 3 gives points at 0, 1/3, 2/3 and 1. Each value is denormalised like the default, so the
    // points lie on the port's own scale.
    for (int32_t s = 0; s <= p.StepCount; ++s) {
      const double normalized = static_cast<double>(s) / p.StepCount;
      o << (s ? ", " : "") << "[ rdfs:label " << text(p.FormatValue(normalized)) << " ; rdf:value "
        << plainFloat(p.Denormalize(normalized)) << " ]";
    }
    o << " ;\n";
  }
}

// What is gathered about one class before its text is written. uri is also the stem of its preset
// and property URIs, file is its key in the returned map, and programs stays empty for a class
// without factory programs.
struct madeClass {
  std::string uri, file;
  std::string name;
  std::string project, projectName;
  std::unique_ptr<plugin::Processor> processor;
  std::optional<FactoryProgramSet> programs;
  PortLayout layout;
  bool hardRT = false;
};

// Writes two subjects, the project and then the plug-in that points to it. Properties are
// separated by " ;" and each subject ends with " .", so a new property has to go before that
// closing dot.
std::string pluginTurtle(madeClass& c, const plugin::Info& info, const plugin::FactoryInfo& vendor,
                         const Lv2Version& version) {
  std::ostringstream o;
  o << kPrefixes;
  // The maintainer belongs to the project (its domain is doap:Project),
  // which hosts consult when the plug-in names none itself.
  o << iri(c.project) << "\n  a doap:Project ;\n  doap:name " << text(c.projectName) << " ;\n";
  // The class's own vendor name wins; the factory's stands in when it is empty. Homepage and
  // mailbox come from the factory alone and are left out when empty.
  o << "  doap:maintainer [\n    a foaf:Person ;\n    foaf:name " << text(info.Vendor.empty() ? vendor.Vendor : info.Vendor);
  if (!vendor.URL.empty()) o << " ;\n    foaf:homepage " << iri(vendor.URL);
  if (!vendor.Email.empty()) o << " ;\n    foaf:mbox " << iri("mailto:" + vendor.Email);
  o << "\n  ] .\n\n";
  o << iri(c.uri) << "\n";
  o << "  a " << pluginClasses(info.Category) << " ;\n";
  o << "  doap:name " << text(c.name) << " ;\n";
  o << "  lv2:project " << iri(c.project) << " ;\n";
  o << "  lv2:minorVersion " << version.minor << " ;\n  lv2:microVersion " << version.micro << " ;\n";
  // Event ports need urid:map, since atom and MIDI types reach the plug-in as mapped numbers, so
  // it is then required. Otherwise it stays optional: without a map, only save and restore refuse,
  // with LV2_STATE_ERR_NO_FEATURE. It is listed under one of the two properties, not both.
  const bool events = c.layout.eventsIn || c.layout.eventsOut;
  o << "  lv2:optionalFeature " << (c.hardRT ? "lv2:hardRTCapable, " : "") << "opts:options, bufsz:boundedBlockLength"
    << (events ? "" : ", urid:map") << " ;\n";
  if (events) o << "  lv2:requiredFeature urid:map ;\n";
  o << "  opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n";
  o << "  lv2:extensionData state:interface ;\n";
  o << "  lv2:port";
  for (size_t i = 0; i < c.layout.ports.size(); ++i) {
    const Port& port = c.layout.ports[i];
    o << (i ? " , [\n" : " [\n");
    switch (port.kind) {
      case PortKind::kAudioIn: o << "    a lv2:InputPort, lv2:AudioPort ;\n"; break;
      case PortKind::kAudioOut: o << "    a lv2:OutputPort, lv2:AudioPort ;\n"; break;
      case PortKind::kControlIn: o << "    a lv2:InputPort, lv2:ControlPort ;\n"; break;
      case PortKind::kLatencyOut: o << "    a lv2:OutputPort, lv2:ControlPort ;\n"; break;
      case PortKind::kEventsIn: o << "    a lv2:InputPort, atom:AtomPort ;\n"; break;
      case PortKind::kEventsOut: o << "    a lv2:OutputPort, atom:AtomPort ;\n"; break;
    }
    // The index is the port's place in the layout, and hosts connect ports by that number. The
    // loop must therefore keep the layout's order and skip no entry.
    o << "    lv2:index " << i << " ;\n    lv2:symbol " << text(port.symbol) << " ;\n";
    switch (port.kind) {
      case PortKind::kControlIn: {
        // Null when the processor does not offer this capability; the && tests below then stop
        // before it is used.
        auto* assignable = plugin::capability<plugin::AssignableParameterProcessor>(c.processor.get());
        const bool unassignable = assignable != nullptr && assignable->HasUnassignedState(port.parameter->ID);
        // Asks the live processor, so the default written is the state it has just after
        // Initialize.
        controlPort(o, port, unassignable, unassignable && assignable->IsUnassigned(port.parameter->ID));
        break;
      }
      case PortKind::kLatencyOut:
        o << "    lv2:name " << text(port.name) << " ;\n    lv2:designation lv2:latency ;\n"
          << "    lv2:portProperty lv2:reportsLatency, lv2:integer, pprop:notOnGUI ;\n"
          << "    lv2:minimum 0 ;\n    lv2:maximum 1048576 ;\n    units:unit units:frame ;\n";
        break;
      case PortKind::kEventsIn:
      case PortKind::kEventsOut:
        o << "    lv2:name " << text(port.name) << " ;\n    atom:bufferType atom:Sequence ;\n"
          << "    atom:supports midi:MidiEvent ;\n";
        // Marks the input as the port to which hosts send control events; the output gets no such
        // designation.
        if (port.kind == PortKind::kEventsIn) o << "    lv2:designation lv2:control ;\n";
        break;
      default: o << "    lv2:name " << text(port.name) << " ;\n"; break;
    }
    o << "  ]";
  }
  o << " .\n";
  return o.str();
}

// The blob the LV2 face saves for this processor (Instance::save).
std::pair<std::vector<uint8_t>, Error> stateBlob(plugin::Processor& processor) {
  state::BufferWriter writer;
  if (Error err = stateManagerOf(processor).Save(writer)) return {{}, err};
  return {writer.bytes(), Error()};
}

}  // namespace

std::string turtleFloat(float value) {
  char buf[32];
  // to_chars ignores the locale, so the decimal mark is a '.' on any build machine.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, ec == std::errc() ? end : buf);
  // Turtle would read a bare "1" as an integer, so it becomes "1.0". "0.5" and "1e+06" already
  // read as non-integers and stay as they are.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::pair<Lv2Version, Error> Lv2VersionOf(const std::string& version) {
  int major = -1, minor = -1, micro = 0;
  char rest = 0;
  // The last %c catches a character after the third number: "1.2.3-rc" fills four fields and is
  // refused. "1.2.3" fills three, and "1.2" fills two and leaves micro at 0.
  const int fields = std::sscanf(version.c_str(), "%d.%d.%d%c", &major, &minor, &micro, &rest);
  if (fields < 2 || fields > 3 || major < 0 || minor < 0 || micro < 0) {
    return {{}, Errorf("version %q is not major.minor.micro", version)};
  }
  // Minors below 1000 keep the order of releases: 0.999 maps to 1998 and 1.0 to 2000. The highest
  // pair allowed, 1000000.999, gives 2000001998, which still fits an int.
  if (major > kMaxMajorVersion || minor >= kMinorVersionsPerMajor) {
    return {{}, Errorf("version %q: LV2 takes majors up to %d and minors below %d", version,
                       static_cast<int64_t>(kMaxMajorVersion), static_cast<int64_t>(kMinorVersionsPerMajor))};
  }
  // For example, 1.4.2 becomes minor 2 * (1000 + 4) = 2008 and micro 2.
  return {Lv2Version{2 * (kMinorVersionsPerMajor * major + minor), micro}, Error()};
}

std::pair<std::map<std::string, std::string>, Error> BundleTurtle(const std::string& binary,
                                                                  const std::string& version) {
  auto [lv2Version, versionErr] = Lv2VersionOf(version);
  if (versionErr) return {{}, versionErr};
  const plugin::factoryClasses* classes = plugin::loadClassTable();
  // With no class table the loop does not run, and the result is a manifest holding only its
  // prefixes, without an error.
  const size_t count = classes ? classes->size() : 0;
  const plugin::FactoryInfo& vendor = plugin::globalFactoryInfo();
  const BundleDescription bundle = corvexLv2Bundle();
  std::map<std::string, std::string> files;
  std::ostringstream manifest, presets;
  manifest << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
  presets << kPrefixes;
  bool anyPreset = false;
  for (size_t i = 0; i < count; ++i) {
    const plugin::factoryClass& fc = (*classes)[i];
    const plugin::Info info = fc.plugin->GetInfo();
    madeClass c;
    // The same i picks the class, its URI and its HardRTCapable entry, so all three have to follow
    // the class table's order.
    c.uri = pluginURI(i);
    c.file = fileSlug(c.uri) + ".ttl";
    c.name = info.Name;
    c.project = bundle.URIBase;
    // Drops the extension, so "gain.so" gives "gain"; a name without a dot is kept whole.
    c.projectName = binary.substr(0, binary.rfind('.'));
    c.processor = fc.plugin->CreateProcessor();
    if (!c.processor) return {{}, Errorf("class %q made no processor", info.Name)};
    auto [programs, err] = registerFactoryPrograms(*c.processor);
    if (err) return {{}, Errorf("class %q: %w", info.Name, err)};
    c.programs = std::move(programs);
    // Programs are registered before the registry is sealed, and both come before Initialize. The
    // layout and the saved states below are then taken from a processor that is fully set up.
    if (param::Registry* r = c.processor->GetParameters()) r->Seal();
    if (Error e = c.processor->Initialize(kLayoutSampleRate, kDefaultBlockLength)) {
      return {{}, Errorf("class %q: initialize: %w", info.Name, e)};
    }
    c.layout = portLayout(*c.processor, c.programs ? c.programs->parameter.get() : nullptr);
    // The list may be shorter than the class table; a class beyond its end is described as not
    // hard real-time capable.
    c.hardRT = i < bundle.HardRTCapable.size() && bundle.HardRTCapable[i];
    // Without this test the second class would silently replace the first one's description.
    if (files.count(c.file)) return {{}, Errorf("two classes share the Turtle file %q", c.file)};
    files[c.file] = pluginTurtle(c, info, vendor, lv2Version);
    manifest << iri(c.uri) << "\n  a lv2:Plugin ;\n  lv2:binary " << iri(binary) << " ;\n  rdfs:seeAlso "
             << iri(c.file) << " .\n\n";

    // Factory programs as presets: the state a program change to each of
    // them leaves (the blob, and the program itself, which a restore
    // applies as the program change does), and the control ports' values.
    if (!c.programs || c.programs->list.Names.size() < 2) continue;
    // Reached only with two or more programs, the same case in which the manifest entries below
    // name presets.ttl. The file is thus written exactly when something refers to it.
    anyPreset = true;
    presets << iri(c.uri + kStateKeySuffix) << "\n  a rdf:Property ;\n  rdfs:label " << text("state")
            << " ;\n  rdfs:comment " << text("The plug-in's state blob, as its VST 3 face saves it.")
            << " ;\n  rdfs:range xsd:base64Binary .\n\n";
    presets << iri(c.uri + kProgramKeySuffix) << "\n  a rdf:Property ;\n  rdfs:label " << text("program")
            << " ;\n  rdfs:comment " << text("The factory program a preset chooses, by its index.")
            << " ;\n  rdfs:range xsd:int .\n\n";
    // Each from a fresh instance's state, as a program change on a new one.
    auto [fresh, freshErr] = stateBlob(*c.processor);
    if (freshErr) return {{}, Errorf("class %q: %w", info.Name, freshErr)};
    for (size_t k = 0; k < c.programs->list.Names.size(); ++k) {
      // Each pass reads the same starting blob again through a new reader, so that program k
      // carries nothing over from program k - 1.
      state::BufferReader reader(fresh);
      if (Error e = stateManagerOf(*c.processor).Load(reader)) return {{}, Errorf("class %q: %w", info.Name, e)};
      applyFactoryProgram(*c.processor, *c.programs, static_cast<int32_t>(k));
      // Saved after the program is applied, and before anything else changes the processor, so
      // this blob and the port values read below describe the same state.
      auto [blob, blobErr] = stateBlob(*c.processor);
      if (blobErr) return {{}, Errorf("class %q: program %d: %w", info.Name, static_cast<int64_t>(k), blobErr)};
      // The URI is built from the program's index, not its name, so reordering the programs
      // changes which sound a preset URI stands for.
      const std::string preset = c.uri + Sprintf("#program-%d", static_cast<int64_t>(k));
      manifest << iri(preset) << "\n  a pset:Preset ;\n  lv2:appliesTo " << iri(c.uri)
               << " ;\n  rdfs:seeAlso <presets.ttl> .\n\n";
      presets << iri(preset) << "\n  a pset:Preset ;\n  lv2:appliesTo " << iri(c.uri) << " ;\n  rdfs:label "
              << text(c.programs->list.Names[k]);
      for (const Port& port : c.layout.ports) {
        if (port.kind != PortKind::kControlIn) continue;
        // Reads the parameter's current plain value, not its default, as the program has just
        // changed it.
        presets << " ;\n  lv2:port [\n    lv2:symbol " << text(port.symbol) << " ;\n    pset:value "
                << turtleFloat(static_cast<float>(port.parameter->GetPlain())) << "\n  ]";
      }
      // The literal types matter: restore takes the blob only as atom:Chunk and restoreProgram
      // takes the index only as a four-byte atom:Int, which is how LV2 hosts commonly load
      // xsd:base64Binary and xsd:int.
      presets << " ;\n  state:state [\n    " << iri(c.uri + kStateKeySuffix) << " " << text(base64(blob))
              << "^^xsd:base64Binary ;\n    " << iri(c.uri + kProgramKeySuffix) << " \"" << k
              << "\"^^xsd:int\n  ] .\n\n";
    }
  }
  // A class whose slug is "manifest" or "presets" would have its description overwritten just
  // below. Both names are refused even when no presets are written.
  for (const char* name : {"manifest.ttl", "presets.ttl"}) {
    if (files.count(name)) return {{}, Errorf("a class's Turtle file is named %q, as the bundle's own", name)};
  }
  files["manifest.ttl"] = manifest.str();
  if (anyPreset) files["presets.ttl"] = presets.str();
  return {std::move(files), Error()};
}

}  // namespace corvex::lv2
