// One host session of every Coilwarm edition in this process, through the
// module's own factory (for fuzz targets that link the effect instead of
// loading the bundle). The including program defines corvexProductStartup.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "hostlib/factory.h"
#include "hostlib/session.h"
#include "vst3/objects/factory_object.h"
#include "vst3/bridge/startup.h"

namespace corvex::testing {

// Opened on first use and kept for the life of the process; aborts if the
// module cannot give them.
inline const std::vector<std::unique_ptr<hostlib::Session>>& coilwarmSessions() {
  static const std::vector<std::unique_ptr<hostlib::Session>> sessions = [] {
    std::vector<std::unique_ptr<hostlib::Session>> out;
    ::vst3::IPluginFactory* factory = bridge::moduleUsable() ? iface::corvexGetPluginFactory() : nullptr;
    std::vector<hostlib::ClassInfo> classes;
    if (factory == nullptr || hostlib::GetClasses(factory, &classes)) std::abort();
    for (const hostlib::ClassInfo& c : classes) {
      if (c.category != "Audio Module Class") continue;
      std::unique_ptr<hostlib::Session> s;
      if (Error err = hostlib::Session::Open(factory, c.cid, &s)) {
        std::fprintf(stderr, "%s: %s\n", c.name.c_str(), err.Message().c_str());
        std::abort();
      }
      out.push_back(std::move(s));
    }
    if (out.empty()) std::abort();
    return out;
  }();
  return sessions;
}

}  // namespace corvex::testing
