// The frame shared by every bridge entry: start-up wait, fault guard,
// read section and handle lookup.
#pragma once

#include "vst3/bridge/fault.h"
#include "vst3/bridge/handle_table.h"
#include "vst3/bridge/reclaim.h"
#include "vst3/bridge/startup.h"
#include "vst3/abi/types.h"

namespace corvex::bridge {

// The two results most entries give.
inline constexpr ::vst3::tresult kOk = ::vst3::kResultOk;
inline constexpr ::vst3::tresult kFalse = ::vst3::kResultFalse;

// Runs `body(wrapper)` for a known id; `unknown` for an id naming no
// component (or a module whose start-up failed), `onFault` when a fault
// is stopped.
template <class R, class Body>
R componentEntry(const char* entry, uint64_t id, R unknown, R onFault, Body&& body) {
  if (!moduleUsable()) return unknown;
  ReadSection section;
  return guarded(entry, onFault, [&]() -> R {
    componentWrapper* wrapper = getComponent(id);
    if (wrapper == nullptr) return unknown;
    return body(*wrapper);
  });
}

inline vst3::tresult toResult(const Error& err) { return err ? vst3::kResultFalse : vst3::kResultOk; }

}  // namespace corvex::bridge
