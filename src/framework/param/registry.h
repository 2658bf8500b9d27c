// Registry: a processor's parameters, by ID and in registration order.
//
// The order is the parameter index hosts see and the order of the saved
// state. The registry is filled while its processor is created and only read
// afterwards; nothing is ever removed. A reader-writer lock guards the
// structure only: values are atomics inside each Parameter and are read and
// written without it.
//
// Threads: Add on the creating thread; every lookup from any thread (the
// audio thread looks up per automation point; the shared lock is then never
// contended because no writer exists any more). Lookups return borrowed
// pointers, valid as long as the registry.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "framework/param/parameter.h"

namespace corvex::param {

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registers the parameters in argument order (each must be non-null). At
  // the first ID already present, earlier or earlier in this call, stops
  // with "parameter ID already registered: <id>" (wrapping ErrDuplicateID);
  // those registered before it stay.
  Error Add(std::initializer_list<ParameterPtr> params);
  Error Add(const std::vector<ParameterPtr>& params);
  template <class... P>
  Error Add(const P&... params) {
    return Add(std::initializer_list<ParameterPtr>{params...});
  }

  // Allocation-free lookups, any thread.
  Parameter* Get(uint32_t id) const;
  std::pair<Parameter*, bool> GetOK(uint32_t id) const;
  bool Has(uint32_t id) const;
  // The current normalized value, or (0, false) for an unknown ID.
  std::pair<double, bool> GetNormalized(uint32_t id) const;
  // The current plain value, or (0, false) for an unknown ID.
  std::pair<double, bool> GetPlain(uint32_t id) const;
  // The parameter at a registration index, or null outside [0, Count()).
  Parameter* GetByIndex(int32_t index) const;
  int32_t Count() const;

  // Every parameter in registration order, in a new array (allocates).
  std::vector<Parameter*> All() const;

 private:
  template <class It>
  Error addRange(It first, It last);
  Parameter* find(uint32_t id) const;  // caller holds the lock

  mutable std::shared_mutex mu_;
  std::unordered_map<uint32_t, ParameterPtr> params_;
  std::vector<uint32_t> order_;
};

inline Registry NewRegistry() { return Registry(); }

}  // namespace corvex::param
