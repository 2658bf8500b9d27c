// corvex info BUNDLE [--json]: the factory and class information of any
// VST 3 bundle, loaded through hostlib as a host loads it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/utf16.h"
#include "corvex/command.h"
#include "corvex/json.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"

namespace corvex::cli {
namespace {

using hostlib::ClassInfo;
using hostlib::FactoryInfo;

constexpr char kUsage[] =
    "usage: corvex info BUNDLE [--json]\n"
    "\n"
    "Loads the VST 3 bundle BUNDLE (a folder NAME.vst3 holding\n"
    "Contents/x86_64-linux/NAME.so) the way a host does, and prints its factory\n"
    "information and every class it offers.\n"
    "\n"
    "  --json   print the same as one JSON object\n"
    "  --help   print this text\n";

struct Report {
  std::string bundle;
  std::string module;
  FactoryInfo factory;
  std::vector<ClassInfo> classes;
};

std::string cardinalityText(int32_t cardinality) {
  if (cardinality == ::vst3::kManyInstances) return "kManyInstances";
  return Sprintf("%d", cardinality);
}

// Display width in code points, so non-ASCII names keep the columns aligned.
size_t width(std::string_view text) {
  size_t n = 0;
  forEachCodePoint(text, [&n](char32_t) { ++n; });
  return n;
}

void appendCell(std::string& line, const std::string& text, size_t columnWidth) {
  line += text;
  line.append(columnWidth - width(text) + 2, ' ');
}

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

  s += Sprintf("\nClasses (%d)\n", r.classes.size());
  if (r.classes.empty()) return s;
  const std::vector<std::string> header = {"Index", "Class ID", "Category", "Cardinality", "Name"};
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
  return s;
}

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
  s += "]\n  },\n";
  s += "  \"classes\": [";
  for (size_t i = 0; i < r.classes.size(); ++i) {
    const ClassInfo& c = r.classes[i];
    s += i ? ",\n" : "\n";
    s += "    {\n";
    s += Sprintf("      \"index\": %d,\n", i);
    s += "      \"cid\": " + JsonQuote(hostlib::FormatUid(c.cid)) + ",\n";
    s += "      \"category\": " + JsonQuote(c.category) + ",\n";
    s += Sprintf("      \"cardinality\": %d,\n", c.cardinality);
    s += "      \"name\": " + JsonQuote(c.name) + "\n";
    s += "    }";
  }
  s += r.classes.empty() ? "]\n" : "\n  ]\n";
  s += "}\n";
  return s;
}

Error collect(const std::string& path, Report* r) {
  std::unique_ptr<hostlib::Bundle> bundle;
  if (Error err = hostlib::Bundle::Open(path, &bundle)) return err;
  r->bundle = bundle->path();
  r->module = bundle->modulePath();
  if (Error err = hostlib::GetFactoryInfo(bundle->factory(), &r->factory)) return err;
  if (Error err = hostlib::GetClasses(bundle->factory(), &r->classes)) return err;
  return bundle->Close();
}

int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex info: %s\n\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

int runInfo(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  bool optionsDone = false;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (!optionsDone && a == "--json") {
      json = true;
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      return usageError(err, Sprintf("unknown option %q", a));
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) return usageError(err, "missing BUNDLE");
  if (operands.size() > 1) return usageError(err, Sprintf("unexpected argument %q", operands[1]));

  Report report;
  if (Error e = collect(operands[0], &report)) {
    std::fprintf(err, "corvex: %s\n", e.Message().c_str());
    return kExitFailure;
  }
  const std::string text = json ? formatJson(report) : formatText(report);
  std::fwrite(text.data(), 1, text.size(), out);
  return kExitOk;
}

}  // namespace

const Command kInfoCommand = {
    "info",
    "print a bundle's factory and class information",
    kUsage,
    runInfo,
};

}  // namespace corvex::cli
