// Registry: a processor's parameters, by ID and in registration order.
//
// The order is the parameter index hosts see and the order of the saved
// state. The registry is filled while its processor is created and only read
// afterwards; nothing is ever removed. Values are atomics inside each
// Parameter and are read and written without any lock.
//
// Sealing. Instance creation seals the registry once every parameter (the
// program-change one included) is in; a later Add is refused. A sealed
// registry never changes again, so its lookups take no lock at all: the
// audio thread looks up per automation point, and a lock there would be a
// priority-inversion hazard the moment anything else took it. Before the
// seal a reader-writer lock guards the structure.
//
// Threads: Add and Seal on the creating thread; every lookup from any
// thread. Lookups return borrowed pointers, valid as long as the registry.
#pragma once

#include <atomic>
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

  // No further registration: Add then fails with "parameter registry
  // sealed after instance creation: <id>" (wrapping ErrRegistrySealed) and
  // changes nothing.
  // Lookups from here on are lock-free.
  void Seal();
  bool Sealed() const { return sealed_.load(std::memory_order_acquire); }

  // Allocation-free lookups, any thread; lock-free once sealed.
  Parameter* Get(uint32_t id) const;
  // Get, with the sealed registry's common case answered inline: IDs up to
  // a bound set by the parameter count index a table.
  Parameter* Find(uint32_t id) const {
    if (Sealed() && id < dense_.size()) return dense_[id];
    return Get(id);
  }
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
  Parameter* find(uint32_t id) const;  // caller holds the lock or sealed
  // Runs `read` under the shared lock, or without one once sealed.
  template <class F>
  auto reading(F read) const;

  mutable std::shared_mutex mu_;
  std::atomic<bool> sealed_{false};
  std::unordered_map<uint32_t, ParameterPtr> params_;
  std::vector<uint32_t> order_;
  // Once sealed: every parameter by ascending ID, for lookups that need
  // neither the lock nor hashing (the process call makes one per change).
  struct entry {
    uint32_t id;
    Parameter* parameter;
  };
  std::vector<entry> byID_;
  // Once sealed, when the IDs are small: the parameter of every ID below
  // its length (null where there is none).
  std::vector<Parameter*> dense_;
};

inline Registry NewRegistry() { return Registry(); }

}  // namespace corvex::param
