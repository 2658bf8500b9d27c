// corvex validate BUNDLE [...]: a headless validator, checking what a strict
// host relies on, audio included. The checks are in validate_*.cc.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "corvex/class_choice.h"
#include "corvex/command.h"
#include "corvex/json.h"
#include "corvex/module_info.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "vst3/abi/iids.h"

namespace corvex::cli {
namespace {

using validate::Finding;
using validate::Level;
using validate::Report;
using validate::Verdict;

// The lengths and rates named in this text repeat constants held elsewhere, such as 0.1, 0.4 and 4
// s in seconds() and the list in kRates of validate_audio.cc, so a change there has to be made
// here too.
constexpr char kUsage[] =
    "usage: corvex validate BUNDLE [--class NAME|INDEX] [--level quick|standard|thorough] [--json]\n"
    "\n"
    "Checks every audio module class of the VST 3 bundle BUNDLE (or the one\n"
    "--class names) as a strict host would, and prints each check as PASS, WARN\n"
    "or FAIL with its reason. The exit status is 1 when any check fails.\n"
    "\n"
    "Checks: factory and class info; Contents/Resources/moduleinfo.json, when\n"
    "there, against the factory (it must parse and name the same classes, IDs,\n"
    "names, vendors and categories); interface queries; lifecycle in the normal\n"
    "order and odd ones (double activate, release while active, setupProcessing\n"
    "before initialize, ...); buses and arrangements; parameter info, the text\n"
    "of every parameter read back, normalized/plain round trip, values 0, 1,\n"
    "NaN and random; process at 44.1, 48, 88.2, 96 and 192 kHz in blocks of 1\n"
    "to 4096 samples with 0-sample flushes, output free of NaN and infinity and\n"
    "independent of the block size; silence and subnormal input; determinism;\n"
    "dense automation, points that repeat a value, a change heard in its own\n"
    "block; the state byte for byte, every parameter in it, truncated states\n"
    "(a plug-in that accepts one gets a WARN: VST 3 allows it); allocations and\n"
    "locks on the audio thread; controller calls during processing.\n"
    "What a user suffers, checked as a host runs (blocks of 512 under a maximum\n"
    "of 512): the saved state of an untouched instance (the first set up in its\n"
    "process) and of one whose every saved parameter (automatable or not, hidden\n"
    "or not) was set as an editor sets it (setParamNormalized on the controller,\n"
    "then the value in the next process call) loaded before setupProcessing,\n"
    "after setActive(true) and between process calls, in the same process and\n"
    "as the first instance of a fresh one, must sound as before the save; the\n"
    "tail, measured from a -60 dBFS impulse until the output stays 50 dB below\n"
    "it, may exceed what getTailSamples reports by 10 ms at most (kInfiniteTail\n"
    "passes); every parameter must start at the default it reports; blocks of\n"
    "512 under a maximum block of 8192, 16384 and 1000 must sound as under 512,\n"
    "each in a child of its own. A refused setParamNormalized that keeps the\n"
    "value (a hidden proxy for a MIDI controller) is an answer, not a fault.\n"
    "Probes outside the interface's contract (an index at a count, NaN\n"
    "automation, odd call orders) are WARNs at every level: hosts never make\n"
    "them.\n"
    "Each group runs in a child process, so a crash or a hang (over 120 s) is\n"
    "a FAIL of that group and the others still run.\n"
    "\n"
    "Allocations and locks are seen by standing in front of the malloc family\n"
    "and the pthread mutex and rwlock functions in this process. Invisible:\n"
    "locks built on raw futexes or spinning, memory from mmap or sbrk called\n"
    "directly, and calls on threads the plug-in starts itself. Calls in the\n"
    "first process call after activation are a WARN, later ones a FAIL.\n"
    "Sanitizer builds of corvex cannot watch and say so with a WARN.\n"
    "\n"
    "  --class NAME|INDEX  one class (name or index as `corvex info` shows them)\n"
    "  --level L           quick: the checks on short signals (0.1 s per rate,\n"
    "                      a 4 s tail at most; a few seconds per class);\n"
    "                      standard (the default): 0.4 s per rate, 8 random\n"
    "                      values per parameter, a 10 s tail; thorough: 4 s per\n"
    "                      rate, random block sizes, 64 random values per\n"
    "                      parameter, more out-of-range probes, a 30 s tail\n"
    "                      (within a minute or two per class); the verdicts\n"
    "                      are the same at every level\n"
    "  --json              the findings as JSON on standard output\n"
    "  --help              print this text\n";

int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex validate: %s\nsee 'corvex validate --help'\n", problem.c_str());
  return kExitUsage;
}

struct Options {
  std::string bundle;
  // Empty stands for every audio module class, so --class "" acts like no --class at all.
  std::string className;
  Level level = Level::kStandard;
  bool json = false;
};

// A value other than kQuick and kStandard comes out as "thorough", so a new level needs its own
// branch here.
const char* levelName(Level l) {
  return l == Level::kQuick ? "quick" : l == Level::kStandard ? "standard" : "thorough";
}

// Returns -1 when the run should go on, otherwise the exit status to end with. The walk is left to
// right and stops at the first fault or --help: "--help --bogus" prints the help, "--bogus --help"
// is a usage error.
int parseOptions(const std::vector<std::string>& args, Options* o, std::FILE* out, std::FILE* err) {
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--class" || a == "--level") {
      if (i + 1 >= args.size()) return usageError(err, Sprintf("%s needs a value", a));
      // The next argument is taken whatever it looks like, so "--class --json" looks for a class
      // named --json. Stepping i here keeps the value from being read again as an option or
      // operand; a repeated option overwrites the earlier value.
      const std::string& v = args[++i];
      if (a == "--class") {
        o->className = v;
      } else if (v == "quick") {
        o->level = Level::kQuick;
      } else if (v == "standard") {
        o->level = Level::kStandard;
      } else if (v == "thorough") {
        o->level = Level::kThorough;
      } else {
        return usageError(err, Sprintf("--level %q: expected quick, standard or thorough", v));
      }
    } else if (!a.empty() && a[0] == '-') {
      return usageError(err, Sprintf("unknown option %q", a));
    } else {
      // An empty argument ends up here too, since only a leading '-' marks an option. Operands are
      // counted after the loop, so options may stand before or behind the bundle.
      operands.push_back(a);
    }
  }
  if (operands.empty()) return usageError(err, "expected BUNDLE");
  if (operands.size() > 1) return usageError(err, Sprintf("unexpected argument %q", operands[1]));
  o->bundle = operands[0];
  return -1;
}

// The outcome for one chosen class. index is its place in the full class list, not among the
// chosen ones, and seconds stays 0 when the class could not be created.
struct ClassReport {
  size_t index = 0;
  std::string name;
  Report report;
  double seconds = 0;
};

struct Tally {
  int pass = 0, warn = 0, fail = 0;
  // The conditional yields a reference to one of the three counters, which ++ then raises; a
  // verdict that is neither kPass nor kWarn counts as a failure. Counts add up over calls, so one
  // Tally can take in the module and every class.
  void Count(const Report& r) {
    for (const Finding& f : r.findings()) {
      (f.verdict == Verdict::kPass ? pass : f.verdict == Verdict::kWarn ? warn : fail)++;
    }
  }
};

void printText(std::FILE* out, const Report& r) {
  for (const Finding& f : r.findings()) {
    std::fprintf(out, "  %s  %s: %s\n", validate::VerdictName(f.verdict), f.check.c_str(), f.reason.c_str());
  }
}

std::string jsonFindings(const Report& r) {
  std::string s = "[";
  for (size_t i = 0; i < r.findings().size(); ++i) {
    const Finding& f = r.findings()[i];
    // check and reason can hold arbitrary text, such as parameter titles, and so go through
    // JsonQuote, which supplies the quotes as well; the verdict name is put between quotes as it
    // stands.
    s += Sprintf("%s\n      {\"check\": %s, \"verdict\": \"%s\", \"reason\": %s}", i ? "," : "", JsonQuote(f.check),
                 validate::VerdictName(f.verdict), JsonQuote(f.reason));
  }
  return s + (r.findings().empty() ? "]" : "\n    ]");
}

// Runs in three stages: bundle-wide findings go into module, each chosen class gets a ClassReport
// from its groups, and a Tally over both gives the exit status. Text is printed as the findings
// arrive, JSON in one piece at the end. A bundle that does not open, an unreadable class list or
// an unknown class goes to err and returns kExitFailure without a report.
int runValidate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options o;
  // kExitOk from --help must end the run as well, hence >= 0 and not > 0.
  if (const int status = parseOptions(args, &o, out, err); status >= 0) return status;
  std::unique_ptr<hostlib::Bundle> bundle;
  if (Error e = hostlib::Bundle::Open(o.bundle, &bundle)) {
    std::fprintf(err, "corvex validate: %s\n", e.Message().c_str());
    return kExitFailure;
  }
  Report module;
  validate::CheckFactory(bundle->factory(), &module);
  {
    ModuleInfoComparison info;
    if (Error e = CompareModuleInfo(bundle->path(), bundle->factory(), &info)) {
      module.Fail("moduleinfo.json", e.Message());
    } else if (info.Agrees()) {
      module.Pass("moduleinfo.json", info.Summary());
    } else {
      module.Fail("moduleinfo.json", info.Summary());
    }
  }
  std::vector<hostlib::ClassInfo> classes;
  if (Error e = hostlib::GetClasses(bundle->factory(), &classes)) {
    std::fprintf(err, "corvex validate: %s\n", e.Message().c_str());
    return kExitFailure;
  }
  std::vector<size_t> chosen;
  if (o.className.empty()) {
    for (size_t i = 0; i < classes.size(); ++i) {
      if (classes[i].category == kAudioModuleClass) chosen.push_back(i);
    }
    // With nothing chosen the loop over classes runs zero times, so this finding makes sure that
    // the exit status is a failure.
    if (chosen.empty()) module.Fail("class list", "the bundle offers no audio module class");
  } else {
    size_t index = 0;
    if (Error e = ChooseClass(classes, o.className, &index)) {
      std::fprintf(err, "corvex validate: %s\n", e.Message().c_str());
      return kExitFailure;
    }
    chosen.push_back(index);
  }
  // Printed only now because choosing the classes may still have added the "class list" finding to
  // module.
  if (!o.json) {
    std::fprintf(out, "%s (level %s)\n", o.bundle.c_str(), levelName(o.level));
    printText(out, module);
  }
  std::vector<ClassReport> reports;
  for (size_t index : chosen) {
    ClassReport cr;
    cr.index = index;
    cr.name = classes[index].name;
    if (!o.json) {
      std::fprintf(out, "class %zu %s\n", index, Quote(cr.name).c_str());
      // Flushed so that the heading shows before the slow checks begin and no buffered text is
      // left for a child process to inherit.
      std::fflush(out);
    }
    const auto start = std::chrono::steady_clock::now();
    validate::Target t{bundle->factory(), classes[index], o.level};
    // A class that cannot be created fails once, not in every group (asked
    // in a child: a crash there must not end the tool).
    {
      Report created;
      validate::Isolated("create instance", validate::kGroupTimeoutSeconds, [&](Report* r) {
        void* probe = nullptr;
        if (Error e = hostlib::CreateInstance(bundle->factory(), classes[index].cid, ::vst3::kIComponentIID, &probe)) {
          r->Fail("create instance", e.Message());
          return;
        }
        ::vst3::release(probe);
      }, &created);
      // The probe reports nothing on success, so a finding of any kind means the instance could
      // not be made. The groups are then skipped, but the class still enters reports, which keeps
      // it in the tally and the JSON.
      if (!created.findings().empty()) {
        for (const Finding& f : created.findings()) cr.report.Add(f);
        if (!o.json) printText(out, cr.report);
        reports.push_back(std::move(cr));
        continue;
      }
    }
    using Group = void (*)(const validate::Target&, Report*);
    // The order here is the order of the findings in both outputs. Every group has the same
    // signature, so adding one takes an entry in this list and nothing in the loop.
    const Group groups[] = {validate::CheckInterfaces, validate::CheckLifecycle, validate::CheckBuses,
                            validate::CheckParameters, validate::CheckState,     validate::CheckProcessing,
                            validate::CheckAutomation, validate::CheckRealtime,  validate::CheckThreads,
                            validate::CheckHostUse,    validate::CheckRobustness};
    for (Group g : groups) {
      // A fresh report per group lets the text output show just the new findings as soon as they
      // are there; cr.report gathers them all for the tally and the JSON.
      Report part;
      g(t, &part);
      if (!o.json) printText(out, part);
      std::fflush(out);
      for (const Finding& f : part.findings()) cr.report.Add(f);
    }
    cr.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reports.push_back(std::move(cr));
  }
  Tally tally;
  tally.Count(module);
  for (const ClassReport& cr : reports) tally.Count(cr.report);
  if (o.json) {
    // Nothing has gone to out before this point in JSON mode, so a reader gets one whole document.
    std::string s = Sprintf("{\n  \"bundle\": %s,\n  \"level\": \"%s\",\n  \"module\": %s,\n  \"classes\": [",
                            JsonQuote(o.bundle), levelName(o.level), jsonFindings(module));
    for (size_t i = 0; i < reports.size(); ++i) {
      const ClassReport& cr = reports[i];
      s += Sprintf("%s\n    {\"index\": %d, \"name\": %s, \"seconds\": %.2f, \"findings\": %s}", i ? "," : "", cr.index,
                   JsonQuote(cr.name), cr.seconds, jsonFindings(cr.report));
    }
    s += Sprintf("\n  ],\n  \"passed\": %d,\n  \"warnings\": %d,\n  \"failed\": %d\n}\n", tally.pass, tally.warn, tally.fail);
    std::fputs(s.c_str(), out);
  } else {
    std::fprintf(out, "%d passed, %d warnings, %d failed\n", tally.pass, tally.warn, tally.fail);
  }
  // Warnings leave the status at kExitOk: 40 passed, 3 warnings, 0 failed still succeeds.
  return tally.fail > 0 ? kExitFailure : kExitOk;
}

}  // namespace

const Command kValidateCommand = {
    "validate",
    "check a plug-in as a strict host would",
    kUsage,
    runValidate,
};

}  // namespace corvex::cli
