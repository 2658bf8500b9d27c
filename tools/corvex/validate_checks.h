// The checks of `corvex validate`, in groups. Each group reads one class of
// an open bundle and adds findings to a Report; a group never stops at its
// first finding, so one run shows everything that is wrong.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hostlib/factory.h"

namespace corvex::cli::validate {

enum class Verdict { kPass, kWarn, kFail };
const char* VerdictName(Verdict v);  // "PASS", "WARN", "FAIL"

std::string JoinText(const std::vector<std::string>& parts, const std::string& separator);

struct Finding {
  std::string check;  // "process at 96000 Hz"
  Verdict verdict = Verdict::kPass;
  std::string reason;
};

class Report {
 public:
  void Pass(std::string check, std::string reason) { add(std::move(check), Verdict::kPass, std::move(reason)); }
  void Warn(std::string check, std::string reason) { add(std::move(check), Verdict::kWarn, std::move(reason)); }
  void Fail(std::string check, std::string reason) { add(std::move(check), Verdict::kFail, std::move(reason)); }
  void Add(Finding f) {
    if (onAdd_) onAdd_(f);
    findings_.push_back(std::move(f));
  }
  const std::vector<Finding>& findings() const { return findings_; }
  // Called with each finding as it is added (a child process sends it on
  // at once, so a later crash loses nothing).
  void OnAdd(std::function<void(const Finding&)> f) { onAdd_ = std::move(f); }

 private:
  void add(std::string check, Verdict v, std::string reason) { Add(Finding{std::move(check), v, std::move(reason)}); }
  std::vector<Finding> findings_;
  std::function<void(const Finding&)> onAdd_;
};

enum class Level { kQuick, kStandard, kThorough };

struct Target {
  ::vst3::IPluginFactory* factory = nullptr;
  hostlib::ClassInfo info;
  Level level = Level::kStandard;
};

// Probes outside the interface's contract (indices at or past a count, NaN
// and out-of-range values, odd call orders) are a WARN at every level:
// hosts never make them in normal use, so a plug-in that trips over one
// hurts nobody. Thorough runs more of them, not harsher verdicts.
void Robustness(Report* r, std::string check, std::string reason);

// The module as a whole: factory info, class list, unique class IDs; in a
// child process.
void CheckFactory(::vst3::IPluginFactory* factory, Report* r);

// One class; each group creates the instances it needs.
void CheckInterfaces(const Target& t, Report* r);
void CheckLifecycle(const Target& t, Report* r);
void CheckBuses(const Target& t, Report* r);
void CheckParameters(const Target& t, Report* r);
void CheckState(const Target& t, Report* r);
void CheckProcessing(const Target& t, Report* r);
void CheckAutomation(const Target& t, Report* r);
void CheckRealtime(const Target& t, Report* r);
void CheckThreads(const Target& t, Report* r);
// What a user suffers: a state loaded where hosts load it, the tail, the
// defaults, the maximum block sizes hosts announce.
void CheckHostUse(const Target& t, Report* r);
// Its first part: a saved state loaded where hosts load one, in this
// process and in fresh ones.
void CheckStateInHostOrder(const Target& t, Report* r);
// The probes outside the contract, each in a child process of its own.
void CheckRobustness(const Target& t, Report* r);

}  // namespace corvex::cli::validate
