// The checks that need no audio: factory, interfaces, lifecycle orders,
// buses, parameters and state.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "base/format.h"
#include "base/utf16.h"
#include "corvex/validate_checks.h"
#include "corvex/validate_isolate.h"
#include "corvex/validate_run.h"
#include "hostlib/event_list.h"
#include "hostlib/host_context.h"
#include "hostlib/memory_stream.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "hostlib/ref.h"
#include "hostlib/result.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/unit_info.h"

namespace corvex::cli::validate {

// The switch has no default, so a compiler can warn when a verdict is added and not named here;
// the last return covers a value outside the enum.
const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kPass: return "PASS";
    case Verdict::kWarn: return "WARN";
    case Verdict::kFail: return "FAIL";
  }
  return "?";
}

std::string JoinText(const std::vector<std::string>& parts, const std::string& separator) {
  std::string s;
  // The separator goes before each part but the first, so "a" and "b" with ", " give "a, b", and
  // an empty list gives an empty string.
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? separator : "") + parts[i];
  return s;
}

void Robustness(Report* r, std::string check, std::string reason) { r->Warn(std::move(check), std::move(reason)); }

namespace {

using hostlib::Ref;
using hostlib::ResultName;


// A fresh, uninitialized instance's IComponent, or an empty Ref.
Ref create(const Target& t, Report* r, const std::string& check) {
  // A failure is already in the report when an empty Ref comes back, so callers just return. They
  // also call initialize themselves, which lets the lifecycle checks try other orders.
  void* obj = nullptr;
  if (Error err = hostlib::CreateInstance(t.factory, t.info.cid, ::vst3::kIComponentIID, &obj)) {
    r->Fail(check, err.Message());
    return Ref();
  }
  return Ref::Adopt(obj);
}

::vst3::IComponent* comp(const Ref& c) { return c.as<::vst3::IComponent>(); }

::vst3::ProcessSetup setupFor(double rate, int32_t maxBlock) {
  ::vst3::ProcessSetup s{};
  // maxBlock is a promise to the plug-in: no later process call may bring more samples, so callers
  // pass the same size here and to processOnce.
  s.processMode = ::vst3::kRealtime;
  s.symbolicSampleSize = ::vst3::kSample32;
  s.maxSamplesPerBlock = maxBlock;
  s.sampleRate = rate;
  return s;
}

// One block of silence through an active, processing instance; the answer.
::vst3::tresult processOnce(const Ref& component, int32_t samples) {
  // Without an audio interface the answer is kNoInterface, which a caller cannot tell from the
  // same answer given by process itself.
  Ref audio = component.Query(::vst3::kIAudioProcessorIID);
  if (!audio) return ::vst3::kNoInterface;
  auto* c = comp(component);
  std::vector<int32_t> channels[2];
  for (int dir : {0, 1}) {
    const int32_t n = c->vtbl->getBusCount(c, ::vst3::kAudio, dir);
    for (int32_t i = 0; i < n; ++i) {
      ::vst3::BusInfo info{};
      // The answer is not looked at: info starts zeroed, so a bus that refuses and writes nothing
      // counts as one without channels.
      c->vtbl->getBusInfo(c, ::vst3::kAudio, dir, i, &info);
      channels[dir].push_back(info.channelCount);
    }
  }
  hostlib::ProcessBlock block(channels[0], channels[1], samples);
  // The lists every host passes.
  hostlib::ParameterChanges outChanges;
  outChanges.Reserve(64, 64);
  hostlib::EventList inEvents, outEvents;
  block.data()->outputParameterChanges = outChanges.face();
  block.data()->inputEvents = inEvents.face();
  block.data()->outputEvents = outEvents.face();
  hostlib::StartTransport(&block.transport(), 48000);
  block.UseTransport(true);
  auto* a = audio.as<::vst3::IAudioProcessor>();
  return a->vtbl->process(a, block.data());
}

}  // namespace

namespace {

// Three parts in turn, each with its own verdict: the vendor, the factory's interfaces and the
// class list. A failure in one does not keep the next from being checked.
void checkFactory(::vst3::IPluginFactory* factory, Report* r) {
  hostlib::FactoryInfo fi;
  if (Error err = hostlib::GetFactoryInfo(factory, &fi)) {
    r->Fail("factory info", err.Message());
  } else if (fi.vendor.empty()) {
    r->Warn("factory info", "the vendor is empty");
  } else {
    r->Pass("factory info", Sprintf("vendor %q", fi.vendor));
  }
  // The factory's own faces: IPluginFactory is required, 2 and 3 optional.
  {
    std::vector<std::string> offered;
    bool ok = true;
    // The table holds pointers to the IIDs, which lets the loop below recognise the required one
    // by its address.
    const std::pair<const char*, const ::vst3::Uid*> faces[] = {{"IPluginFactory", &::vst3::kIPluginFactoryIID},
                                                                {"IPluginFactory2", &::vst3::kIPluginFactory2IID},
                                                                {"IPluginFactory3", &::vst3::kIPluginFactory3IID}};
    for (const auto& [name, iid] : faces) {
      void* face = nullptr;
      // kResultOk with a null pointer counts as a refusal too. A successful query adds a
      // reference, given back at once because only the offer matters here.
      if (::vst3::queryInterface(factory, *iid, &face) == ::vst3::kResultOk && face != nullptr) {
        offered.push_back(name);
        ::vst3::release(face);
      } else if (iid == &::vst3::kIPluginFactoryIID) {
        r->Fail("factory interfaces", "queryInterface(IPluginFactory) refused");
        ok = false;
      }
    }
    if (ok) r->Pass("factory interfaces", "offers " + JoinText(offered, ", "));
  }
  const int32_t count = hostlib::CountClasses(factory);
  // An empty or negative count leaves no class to walk, so the list fails as a whole.
  if (count <= 0) {
    r->Fail("class list", Sprintf("countClasses answered %d", count));
    return;
  }
  std::set<std::string> ids;
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    hostlib::ClassInfo ci;
    if (Error err = hostlib::GetClassInfo(factory, i, &ci)) {
      r->Fail("class list", err.Message());
      ok = false;
      // A class whose info cannot be read skips the tests for repeats and names, but the loop goes
      // on, so one run reports the trouble in the other classes too.
      continue;
    }
    // insert gives false in second when the ID is already in the set, so of two equal ones the
    // later is reported. Hosts create a class by its ID, so a repeated one is ambiguous.
    if (!ids.insert(hostlib::FormatUid(ci.cid)).second) {
      r->Fail("class list", Sprintf("class %d (%q) repeats the class ID %s", i, ci.name, hostlib::FormatUid(ci.cid)));
      ok = false;
    }
    if (ci.name.empty()) {
      r->Fail("class list", Sprintf("class %d has no name", i));
      ok = false;
    }
  }
  if (ok) r->Pass("class list", Sprintf("%d classes, distinct IDs and names given", count));
}

}  // namespace

void CheckFactory(::vst3::IPluginFactory* factory, Report* r) {
  // The lambda's r hides the outer one, so the verdicts go to the report that Isolated hands in.
  // The same pattern recurs in the checks below.
  Isolated("factory", kGroupTimeoutSeconds, [&](Report* r) { checkFactory(factory, r); }, r);
  // One past the last class: some factories index their array with it.
  const int32_t count = hostlib::CountClasses(factory);
  // checkFactory already fails an empty list, and without a class there is no last one to step
  // past.
  if (count <= 0) return;
  const std::string check = "robustness: class list";
  IsolatedProbe(check, Sprintf("getClassInfo(%d), one past the last class", count), [&](Report* r) {
    ::vst3::PClassInfo beyond{};
    const ::vst3::tresult res = factory->vtbl->getClassInfo(factory, count, &beyond);
    if (res == ::vst3::kResultOk) {
      r->Fail(check, Sprintf("getClassInfo(%d) beyond the last class answered kResultOk", count));
    } else {
      r->Pass(check, Sprintf("getClassInfo(%d) beyond the last class answered %s", count, ResultName(res)));
    }
  }, r);
}

namespace {

void checkInterfaces(const Target& t, Report* r) {
  const std::string check = "interfaces";
  Ref c = create(t, r, check);
  if (!c) return;
  struct Face {
    const char* name;
    const ::vst3::Uid* iid;
    bool required;
  };
  const Face faces[] = {
      {"FUnknown", &::vst3::kFUnknownIID, true},
      {"IPluginBase", &::vst3::kIPluginBaseIID, true},
      {"IComponent", &::vst3::kIComponentIID, true},
      {"IAudioProcessor", &::vst3::kIAudioProcessorIID, true},
      {"IEditController", &::vst3::kIEditControllerIID, false},
      {"IEditController2", &::vst3::kIEditController2IID, false},
      {"IConnectionPoint", &::vst3::kIConnectionPointIID, false},
      {"IUnitInfo", &::vst3::kIUnitInfoIID, false},
      {"IMidiMapping", &::vst3::kIMidiMappingIID, false},
      {"IProcessContextRequirements", &::vst3::kIProcessContextRequirementsIID, false},
  };
  std::vector<std::string> offered, other;
  bool ok = true;
  // Asking for FUnknown gives the object's identity pointer, which by the COM rules is the same
  // whichever interface is asked. The other faces are measured against this one.
  Ref identity = c.Query(::vst3::kFUnknownIID);
  // A missing required face is a failure, while a missing optional one is merely left out of the
  // list; the loop goes on in both cases, so all refusals are named.
  for (const Face& f : faces) {
    Ref q = c.Query(*f.iid);
    if (!q) {
      if (f.required) {
        r->Fail(check, Sprintf("queryInterface(%s) refused", f.name));
        ok = false;
      }
      continue;
    }
    offered.push_back(f.name);
    // Every face leads back to the one object.
    // Hosts do not compare identities, so another object is a WARN.
    Ref back = q.Query(::vst3::kFUnknownIID);
    if (!back) {
      r->Fail(check, Sprintf("%s: its queryInterface(FUnknown) refused", f.name));
      ok = false;
    } else if (back.get() != identity.get()) {
      other.push_back(f.name);
    }
  }
  // An IID nobody implements: kNoInterface and a cleared out-pointer.
  const ::vst3::Uid unknown = ::vst3::makeUid(0x6E0B7A51, 0x1C9D4E2F, 0xA3B47C55, 0x0D1E2F3A);
  // Set to something other than null beforehand, so that a plug-in which refuses without clearing
  // the pointer is noticed; starting from null would hide it.
  void* out = &out;
  const ::vst3::tresult res = ::vst3::queryInterface(c.get(), unknown, &out);
  if (res == ::vst3::kResultOk) {
    r->Fail(check, "queryInterface of an unknown IID answered kResultOk");
    ::vst3::release(out);
    ok = false;
  } else if (out != nullptr) {
    r->Fail(check, Sprintf("queryInterface of an unknown IID answered %s but left the out-pointer set", ResultName(res)));
    ok = false;
  }
  // Failures were reported where they were found, so this end adds a warning if identities differ,
  // a pass if nothing went wrong, and otherwise nothing.
  if (!other.empty()) {
    r->Warn(check, Sprintf("queryInterface(FUnknown) through %s gives another object than through IComponent",
                           JoinText(other, ", ")));
  } else if (ok) {
    r->Pass(check, "offers " + JoinText(offered, ", "));
  }
}

}  // namespace

void CheckInterfaces(const Target& t, Report* r) {
  Isolated("interfaces", kGroupTimeoutSeconds, [&](Report* r) { checkInterfaces(t, r); }, r);
}

void CheckLifecycle(const Target& t, Report* r) {
  // The normal order, every answer checked.
  Isolated("lifecycle", kGroupTimeoutSeconds, [&](Report* r) {
    const std::string check = "lifecycle";
    Ref c = create(t, r, check);
    if (!c) return;
    auto* cp = comp(c);
    Ref audio = c.Query(::vst3::kIAudioProcessorIID);
    if (!audio) return r->Fail(check, "no IAudioProcessor");
    auto* a = audio.as<::vst3::IAudioProcessor>();
    std::vector<std::string> bad;
    // Gathers bad answers instead of stopping at the first, so the whole sequence is played and
    // each refusal is named with its call. notImplementedOk is used for setProcessing, which a
    // plug-in may leave unimplemented.
    auto expect = [&](const char* call, ::vst3::tresult res, bool notImplementedOk = false) {
      if (res != ::vst3::kResultOk && !(notImplementedOk && res == ::vst3::kNotImplemented)) {
        bad.push_back(Sprintf("%s answered %s", call, ResultName(res)));
      }
    };
    expect("initialize", cp->vtbl->initialize(cp, hostlib::HostContext()));
    ::vst3::ProcessSetup setup = setupFor(48000, 512);
    expect("setupProcessing", a->vtbl->setupProcessing(a, &setup));
    expect("setActive(true)", cp->vtbl->setActive(cp, 1));
    expect("setProcessing(true)", a->vtbl->setProcessing(a, 1), true);
    expect("process", processOnce(c, 512));
    expect("setProcessing(false)", a->vtbl->setProcessing(a, 0), true);
    expect("setActive(false)", cp->vtbl->setActive(cp, 0));
    // A second activation, as hosts do on a rate change.
    setup.sampleRate = 96000;
    // VST3 allows setupProcessing only while inactive, so the new rate comes after
    // setActive(false). The same instance has to take it without another initialize.
    expect("setupProcessing again", a->vtbl->setupProcessing(a, &setup));
    expect("setActive(true) again", cp->vtbl->setActive(cp, 1));
    expect("process after reactivation", processOnce(c, 512));
    expect("setActive(false) again", cp->vtbl->setActive(cp, 0));
    expect("terminate", cp->vtbl->terminate(cp));
    if (bad.empty()) {
      r->Pass(check, "initialize, setupProcessing, setActive, setProcessing, process, and back, twice");
    } else {
      r->Fail(check, JoinText(bad, "; "));
    }
  }, r);

  // Odd orders a host may produce: each must be survived; a refusal is fine.
  struct Odd {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture: what they need comes
    // in through c, and what they saw goes out through notes.
    void (*run)(const Ref& c, std::vector<std::string>* notes);
  };
  const Odd odd[] = {
      {"double activate",
       [](const Ref& c, std::vector<std::string>* notes) {
         auto* cp = comp(c);
         Ref audio = c.Query(::vst3::kIAudioProcessorIID);
         auto* a = audio.as<::vst3::IAudioProcessor>();
         cp->vtbl->initialize(cp, hostlib::HostContext());
         ::vst3::ProcessSetup setup = setupFor(44100, 256);
         a->vtbl->setupProcessing(a, &setup);
         cp->vtbl->setActive(cp, 1);
         // Either answer is accepted and only noted; what counts is that process still works
         // afterwards.
         const ::vst3::tresult second = cp->vtbl->setActive(cp, 1);
         notes->push_back("second setActive(true) answered " + ResultName(second));
         a->vtbl->setProcessing(a, 1);
         if (processOnce(c, 256) != ::vst3::kResultOk) notes->push_back("!process after it was refused");
         a->vtbl->setProcessing(a, 0);
         cp->vtbl->setActive(cp, 0);
         // Deactivated twice as well, to mirror the double activation; these answers are ignored.
         cp->vtbl->setActive(cp, 0);
         cp->vtbl->terminate(cp);
       }},
      {"release while active",
       [](const Ref& c, std::vector<std::string>*) {
         auto* cp = comp(c);
         Ref audio = c.Query(::vst3::kIAudioProcessorIID);
         auto* a = audio.as<::vst3::IAudioProcessor>();
         cp->vtbl->initialize(cp, hostlib::HostContext());
         ::vst3::ProcessSetup setup = setupFor(48000, 512);
         a->vtbl->setupProcessing(a, &setup);
         cp->vtbl->setActive(cp, 1);
         a->vtbl->setProcessing(a, 1);
         // The instance stays active and processing. The end of this lambda releases audio and the
         // caller's c.reset() releases c, so the plug-in has to take its release in that
         // condition.
         processOnce(c, 512);
         // No setProcessing(false), setActive(false) or terminate.
       }},
      {"setupProcessing before initialize",
       [](const Ref& c, std::vector<std::string>* notes) {
         auto* cp = comp(c);
         Ref audio = c.Query(::vst3::kIAudioProcessorIID);
         auto* a = audio.as<::vst3::IAudioProcessor>();
         ::vst3::ProcessSetup setup = setupFor(48000, 512);
         // The early call may be accepted or refused, but it must not spoil the instance: from
         // here on the normal order has to work, so each refusal of initialize, setup, activation
         // or process is a failure.
         notes->push_back("setupProcessing before initialize answered " + ResultName(a->vtbl->setupProcessing(a, &setup)));
         if (cp->vtbl->initialize(cp, hostlib::HostContext()) != ::vst3::kResultOk) notes->push_back("!initialize then refused");
         if (a->vtbl->setupProcessing(a, &setup) != ::vst3::kResultOk) notes->push_back("!setupProcessing then refused");
         if (cp->vtbl->setActive(cp, 1) != ::vst3::kResultOk) notes->push_back("!setActive(true) then refused");
         a->vtbl->setProcessing(a, 1);
         if (processOnce(c, 512) != ::vst3::kResultOk) notes->push_back("!process then refused");
         a->vtbl->setProcessing(a, 0);
         cp->vtbl->setActive(cp, 0);
         cp->vtbl->terminate(cp);
       }},
      {"deactivate without activate",
       [](const Ref& c, std::vector<std::string>* notes) {
         auto* cp = comp(c);
         cp->vtbl->initialize(cp, hostlib::HostContext());
         notes->push_back("setActive(false) answered " + ResultName(cp->vtbl->setActive(cp, 0)));
         cp->vtbl->terminate(cp);
       }},
      {"terminate twice",
       [](const Ref& c, std::vector<std::string>* notes) {
         auto* cp = comp(c);
         cp->vtbl->initialize(cp, hostlib::HostContext());
         cp->vtbl->terminate(cp);
         notes->push_back("the second terminate answered " + ResultName(cp->vtbl->terminate(cp)));
       }},
  };
  for (const Odd& o : odd) {
    const std::string check = std::string("lifecycle: ") + o.name;
    IsolatedProbe(check, std::string("the call order \"") + o.name + "\"", [&](Report* r) {
      // Each order starts from a new instance, since the one before may have been left active or
      // terminated.
      Ref c = create(t, r, check);
      if (!c) return;
      // Tested once here, because several of the orders use the audio interface without testing it
      // themselves.
      if (!c.Query(::vst3::kIAudioProcessorIID)) return r->Fail(check, "no IAudioProcessor");
      std::vector<std::string> notes;
      o.run(c, &notes);
      // Released before the verdict is given, so that a crash in the plug-in's teardown falls
      // inside this probe and not after a pass.
      c.reset();
      // Notes starting with '!' are failures: the instance did not recover.
      std::vector<std::string> failures, info;
      // The mark itself is cut off: "!process then refused" is listed among the failures as
      // "process then refused".
      for (const std::string& n : notes) (n[0] == '!' ? failures : info).push_back(n[0] == '!' ? n.substr(1) : n);
      if (!failures.empty()) {
        r->Fail(check, JoinText(failures, "; "));
      } else {
        r->Pass(check, info.empty() ? "survived" : "survived; " + JoinText(info, "; "));
      }
    }, r);
  }
}

namespace {

void checkBuses(const Target& t, Report* r) {
  const std::string check = "buses";
  Ref c = create(t, r, check);
  if (!c) return;
  auto* cp = comp(c);
  // Plug-ins commonly add their buses in initialize, so after a refusal there is nothing
  // meaningful to list.
  if (cp->vtbl->initialize(cp, hostlib::HostContext()) != ::vst3::kResultOk) return r->Fail(check, "initialize refused");
  Ref audio = c.Query(::vst3::kIAudioProcessorIID);
  auto* a = audio.as<::vst3::IAudioProcessor>();
  // bad collects every mismatch and seen every bus that could be read, so the check ends in one
  // verdict: the faults together, or the bus list if there are none.
  std::vector<std::string> bad, seen;
  std::vector<::vst3::SpeakerArrangement> arrangements[2];
  for (int media : {::vst3::kAudio, ::vst3::kEvent}) {
    for (int dir : {::vst3::kInput, ::vst3::kOutput}) {
      const int32_t count = cp->vtbl->getBusCount(cp, media, dir);
      const char* what = media == ::vst3::kAudio ? (dir == 0 ? "audio in" : "audio out") : (dir == 0 ? "event in" : "event out");
      if (count < 0) bad.push_back(Sprintf("getBusCount(%s) answered %d", what, count));
      // A negative count is noted above and then gives this loop no turns.
      for (int32_t i = 0; i < count; ++i) {
        ::vst3::BusInfo info{};
        const ::vst3::tresult res = cp->vtbl->getBusInfo(cp, media, dir, i, &info);
        if (res != ::vst3::kResultOk) {
          bad.push_back(Sprintf("getBusInfo(%s %d) answered %s", what, i, ResultName(res)));
          continue;
        }
        const std::string name = takeUTF16(info.name);
        seen.push_back(Sprintf("%s %d %q (%d ch)", what, i, name, info.channelCount));
        if (info.mediaType != media || info.direction != dir) bad.push_back(Sprintf("%s %d: wrong media type or direction", what, i));
        if (media == ::vst3::kAudio) {
          if (info.channelCount < 1) bad.push_back(Sprintf("%s %d has %d channels", what, i, info.channelCount));
          ::vst3::SpeakerArrangement arr = 0;
          // An arrangement is a bit mask with one bit for each speaker, so its number of set bits
          // must equal channelCount: stereo is 0x3, two bits for two channels.
          if (a->vtbl->getBusArrangement(a, dir, i, &arr) != ::vst3::kResultOk) {
            bad.push_back(Sprintf("getBusArrangement(%s %d) refused", what, i));
          } else if (std::popcount(arr) != info.channelCount) {
            bad.push_back(Sprintf("%s %d: arrangement %s has %d speakers for %d channels", what, i,
                                  hostlib::SpeakerArrangementName(arr), std::popcount(arr), info.channelCount));
          }
          // Pushed even after a refusal, when arr is still 0 unless the plug-in wrote to it, so
          // that a refusal here does not shift the arrangements of later buses.
          arrangements[dir].push_back(arr);
        }
      }
    }
  }
  // The arrangements the plug-in itself reports must be accepted back.
  const ::vst3::tresult res = a->vtbl->setBusArrangements(
      a, arrangements[0].empty() ? nullptr : arrangements[0].data(), static_cast<int32_t>(arrangements[0].size()),
      arrangements[1].empty() ? nullptr : arrangements[1].data(), static_cast<int32_t>(arrangements[1].size()));
  // The call comes while the instance is initialized but not active, as VST3 demands. A direction
  // without buses passes a null pointer and a count of 0.
  if (res != ::vst3::kResultOk) bad.push_back("setBusArrangements with its own arrangements answered " + ResultName(res));
  cp->vtbl->terminate(cp);
  if (bad.empty()) {
    r->Pass(check, seen.empty() ? "no buses" : JoinText(seen, ", "));
  } else {
    r->Fail(check, JoinText(bad, "; "));
  }
}

}  // namespace

void CheckBuses(const Target& t, Report* r) {
  Isolated("buses", kGroupTimeoutSeconds, [&](Report* r) { checkBuses(t, r); }, r);
}

}  // namespace corvex::cli::validate
