// A saved state loaded where hosts load one: before setupProcessing, after
// setActive(true) and between process calls, in the process that saved it
// and in a fresh one, each load in a child process of its own.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"

namespace corvex::cli::validate {
namespace {

bool writable(const hostlib::ParameterReport& p) {
  return (p.flags & ::vst3::kIsReadOnly) == 0 && (p.flags & (::vst3::kIsProgramChange | ::vst3::kIsBypass)) == 0;
}

// The channels of `c` from sample `from` on.
Channels from(const Channels& c, size_t at) {
  Channels out;
  for (const auto& ch : c) out.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(std::min(at, ch.size())), ch.end());
  return out;
}

// A saved state loaded where hosts load one must sound as the instance did
// before the save, twice over: the state of an instance nobody touched (a
// project saved with the plug-in just inserted), and the state after a user
// set every parameter the plug-in saves, automatable or not, hidden or not,
// away from its default in an editor. Each is loaded before setupProcessing,
// after setActive(true) and between process calls, both into another
// instance of the process that made it (a duplicated track, an undo) and
// into the first instance of a fresh process (a project reopened). Some
// plug-ins fill a table their instances share in the first setupProcessing,
// which that first instance itself misses: so the untouched instance is the
// first its process sets up, and each fresh load the first of its own. The
// second half of the signal is compared: a plug-in that eases into a value
// has arrived by then.
constexpr char kStateCheck[] = "state in a host's order";
// Internal to the check's children: the parameters set in the editor.
constexpr char kEditedNote[] = "state in a host's order: edited";

// A saved state, the input's channel count and the sound before the save
// (from the input's start, and after the calls of silence a load between
// process calls comes after), handed from the child that made them to the fresh children that load it
// (which then need no instance of their own to learn the signal): an
// unnamed temporary file they share with the parent, gone when validate
// exits.
class SavedSound {
 public:
  SavedSound() : file_(std::tmpfile()) {}
  ~SavedSound() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool usable() const { return file_ != nullptr; }
  SavedSound(const SavedSound&) = delete;
  SavedSound& operator=(const SavedSound&) = delete;

  void Put(int inputs, const std::vector<uint8_t>& state, const Channels& out, const Channels& afterSilence) {
    if (file_ == nullptr || afterSilence.size() != out.size()) return;
    const uint64_t head[4] = {static_cast<uint64_t>(inputs), state.size(), out.size(), out.empty() ? 0 : out[0].size()};
    std::string bytes(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(state.data()), state.size());
    for (const Channels* c : {&out, &afterSilence}) {
      for (const auto& ch : *c) bytes.append(reinterpret_cast<const char*>(ch.data()), ch.size() * sizeof(float));
    }
    const int fd = fileno(file_);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // False when nothing was put (the run that makes it failed, or it had no
  // parameter to set).
  bool Get(int* inputs, std::vector<uint8_t>* state, Channels* out, Channels* afterSilence) const {
    uint64_t head[4] = {};
    if (file_ == nullptr || !readAt(0, head, sizeof head) || head[0] > 1024 || head[2] == 0 || head[2] > 1024 ||
        head[3] > (1u << 28)) {
      return false;
    }
    *inputs = static_cast<int>(head[0]);
    state->resize(head[1]);
    out->assign(head[2], std::vector<float>(head[3]));
    *afterSilence = *out;
    off_t at = sizeof head;
    if (!readAt(at, state->data(), state->size())) return false;
    at += static_cast<off_t>(state->size());
    for (Channels* c : {out, afterSilence}) {
      for (auto& ch : *c) {
        if (!readAt(at, ch.data(), ch.size() * sizeof(float))) return false;
        at += static_cast<off_t>(ch.size() * sizeof(float));
      }
    }
    return true;
  }

 private:
  bool readAt(off_t at, void* into, size_t size) const {
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::pread(fileno(file_), static_cast<char*>(into) + done, size - done, at + static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  FILE* file_;
};

constexpr char kFresh[] = " in a fresh process";

// "a", "a and b", "a, b and c".
std::string joinAnd(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return s;
}

// Where one state was loaded with the same outcome: "before setupProcessing
// and between process calls in this process, before setupProcessing in a
// fresh process".
std::string placesText(const std::vector<std::string>& places) {
  std::vector<std::string> here, fresh;
  const std::string suffix = kFresh;
  for (const std::string& p : places) {
    const bool isFresh = p.size() > suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0;
    (isFresh ? fresh : here).push_back(isFresh ? p.substr(0, p.size() - suffix.size()) : p);
  }
  if (here == fresh) return joinAnd(here) + ", in this process and in a fresh one";
  std::vector<std::string> parts;
  if (!here.empty()) parts.push_back(joinAnd(here) + " in this process");
  if (!fresh.empty()) parts.push_back(joinAnd(fresh) + kFresh);
  return JoinText(parts, ", ");
}

struct LoadPoint {
  RunPlan::StateLoad load;
  const char* name;
};
constexpr LoadPoint kLoadPoints[] = {{RunPlan::StateLoad::kBeforeSetup, "before setupProcessing"},
                                     {RunPlan::StateLoad::kAfterActivate, "after setActive(true)"},
                                     {RunPlan::StateLoad::kBetweenCalls, "between process calls"}};

struct SavedCase {
  const char* what;  // "an untouched instance"
  SavedSound* sound;
};

// One problem of a load, as the check's children report it: what was saved,
// where it was loaded, and what went wrong, apart by tabs so the parent can
// gather loads that went the same way.
std::string problem(const char* what, const std::string& where, const std::string& detail) {
  return std::string(what) + "\t" + where + "\t" + detail;
}

// Loads `saved.state` at `at` into a fresh instance and compares its sound
// with `saved.out`; a problem, or empty.
// Loaded between process calls, a plug-in may start its time afresh (a
// loop from its start) or run on (an oscillator through the silence): it
// must sound as one of the two.
std::string loadAndCompare(const Target& t, const Channels& signal, const std::vector<uint8_t>& state,
                           const Channels& before, const Channels& afterSilence, const LoadPoint& at) {
  RunPlan loaded = HostPlan();
  loaded.state = state;
  loaded.stateLoad = at.load;
  RunResult res;
  if (Error err = Run(t, signal, loaded, &res)) return ": " + err.Message();
  const size_t half = signal[0].size() / 2;
  int64_t where = 0, whereLater = 0;
  double d = MaxDifference(from(before, half), from(res.out, half), &where);
  if (at.load == RunPlan::StateLoad::kBetweenCalls) {
    const double later = MaxDifference(from(afterSilence, half), from(res.out, half), &whereLater);
    if (later < d) {
      d = later;
      where = whereLater;
    }
  }
  if (d <= kSameSound) return "";
  return Sprintf(" sounds other than before the save, by %s at sample %d", Describe(d), where + static_cast<int64_t>(half));
}

// The child that saves: the untouched instance first, then the edited one;
// each state loaded into further instances of this process.
void saveAndLoadHere(const Target& t, SavedSound* untouchedSound, SavedSound* editedSound, Report* r) {
  ClassShape shape;
  if (Error err = ProbeShape(t, &shape, false)) return r->Fail(kStateCheck, err.Message());
  Channels signal = TestSignal(shape.channels, 24000 + 2 * shape.latency, kHostRate);
  RunPlan untouched = HostPlan();
  untouched.keepState = true;
  RunResult first;
  if (Error err = Run(t, signal, untouched, &first)) return r->Fail(kStateCheck, "an untouched instance: " + err.Message());
  if (first.latency > shape.latency) {
    // Known only after setupProcessing: long enough this time.
    shape.latency = first.latency;
    signal = TestSignal(shape.channels, 24000 + 2 * shape.latency, kHostRate);
    if (Error err = Run(t, signal, untouched, &first)) {
      return r->Fail(kStateCheck, "an untouched instance: " + err.Message());
    }
  }
  // What a state loaded between process calls may also sound like: the
  // same run after the same calls of silence.
  auto afterSilence = [&](RunPlan plan, RunResult* out) {
    plan.keepState = false;
    plan.stateLoad = RunPlan::StateLoad::kBetweenCalls;
    return Run(t, signal, plan, out);
  };
  RunResult firstLater;
  if (Error err = afterSilence(untouched, &firstLater)) return r->Fail(kStateCheck, "an untouched instance: " + err.Message());
  untouchedSound->Put(shape.channels, first.state, first.out, firstLater.out);
  RunPlan edited = HostPlan();
  edited.keepState = true;
  edited.edits = true;
  std::vector<std::string> names;
  for (const auto& p : shape.params) {
    if (!writable(p)) continue;
    edited.changes.push_back({0, p.id, AwayFromDefault(p)});
    names.push_back(Quote(p.title));
  }
  struct Saved {
    const char* what;
    RunResult result, later;
  };
  std::vector<Saved> saved = {{"an untouched instance", first, firstLater}};
  if (!names.empty()) {
    r->Pass(kEditedNote, Sprintf("%d parameters set in an editor: %s", names.size(), JoinText(names, ", ")));
    RunResult res, later;
    if (Error err = Run(t, signal, edited, &res)) return r->Fail(kStateCheck, "an edited instance: " + err.Message());
    if (Error err = afterSilence(edited, &later)) return r->Fail(kStateCheck, "an edited instance: " + err.Message());
    editedSound->Put(shape.channels, res.state, res.out, later.out);
    saved.push_back({"an edited instance", std::move(res), std::move(later)});
  }
  for (const Saved& s : saved) {
    for (const LoadPoint& at : kLoadPoints) {
      const std::string found = loadAndCompare(t, signal, s.result.state, s.result.out, s.later.out, at);
      if (!found.empty()) r->Fail(kStateCheck, problem(s.what, at.name, found));
    }
  }
}

// A child of its own: `saved` loaded at `at` into the first instance this
// process sets up.
void loadInFreshProcess(const Target& t, const SavedCase& saved, const LoadPoint& at, Report* r) {
  int inputs = 0;
  std::vector<uint8_t> state;
  Channels before, afterSilence;
  if (!saved.sound->Get(&inputs, &state, &before, &afterSilence)) return;
  const Channels signal = TestSignal(inputs, static_cast<int64_t>(before[0].size()), kHostRate);
  const std::string found = loadAndCompare(t, signal, state, before, afterSilence, at);
  if (!found.empty()) r->Fail(kStateCheck, problem(saved.what, std::string(at.name) + kFresh, found));
}

}  // namespace

void CheckStateInHostOrder(const Target& t, Report* r) {
  SavedSound untouched, edited;
  Report part;
  Isolated(kStateCheck, kGroupTimeoutSeconds, [&](Report* r) { saveAndLoadHere(t, &untouched, &edited, r); }, &part);
  for (const SavedCase saved : {SavedCase{"an untouched instance", &untouched}, SavedCase{"an edited instance", &edited}}) {
    for (const LoadPoint& at : kLoadPoints) {
      Isolated(kStateCheck, kGroupTimeoutSeconds, [&](Report* r) { loadInFreshProcess(t, saved, at, r); }, &part);
    }
  }
  // Loads of one state that went the same way share a line.
  std::string editedNote;
  std::vector<std::string> bad;
  bool editedBad = false;
  std::vector<std::array<std::string, 3>> problems;
  for (const Finding& f : part.findings()) {
    if (f.check == kEditedNote) {
      editedNote = f.reason;
    } else if (f.verdict == Verdict::kFail) {
      const size_t a = f.reason.find('\t'), b = a == std::string::npos ? a : f.reason.find('\t', a + 1);
      if (b == std::string::npos) {
        bad.push_back(f.reason);
        continue;
      }
      problems.push_back({f.reason.substr(0, a), f.reason.substr(a + 1, b - a - 1), f.reason.substr(b + 1)});
    }
  }
  std::vector<bool> told(problems.size(), false);
  for (size_t i = 0; i < problems.size(); ++i) {
    if (told[i]) continue;
    std::vector<std::string> places;
    for (size_t j = i; j < problems.size(); ++j) {
      if (!told[j] && problems[j][0] == problems[i][0] && problems[j][2] == problems[i][2]) {
        places.push_back(problems[j][1]);
        told[j] = true;
      }
    }
    editedBad = editedBad || problems[i][0] == "an edited instance";
    bad.push_back("the state of " + problems[i][0] + " loaded " + placesText(places) + problems[i][2]);
  }
  // Without a temporary file (no writable TMPDIR) the fresh loads cannot run.
  const std::string loads = untouched.usable() && edited.usable()
                                ? "loaded before setupProcessing, after setActive(true) and between process calls, in "
                                  "the process that saved it and in a fresh one, "
                                : "loaded before setupProcessing, after setActive(true) and between process calls in the "
                                  "process that saved it (no temporary file for a fresh one), ";
  if (bad.empty()) {
    r->Pass(kStateCheck, loads + (editedNote.empty() ? std::string("the state of an untouched instance sounds as before "
                                                                   "the save (no parameter to set)")
                                                     : "the states of an untouched instance and of one with " +
                                                           editedNote.substr(0, editedNote.find(':')) +
                                                           " sound as before the save"));
  } else if (editedNote.empty()) {
    // Nothing to lose (the state round trip says so too): a host's message
    // at most, never another sound.
    r->Warn(kStateCheck, JoinText(bad, "; ") + " (it has no parameter to lose)");
  } else {
    r->Fail(kStateCheck, JoinText(bad, "; ") + (editedBad ? " (" + editedNote + ")" : std::string()));
  }
}

}  // namespace corvex::cli::validate
