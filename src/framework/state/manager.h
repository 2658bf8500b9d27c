// Manager: writes and reads the state blob against a parameter registry.
//
// Blob (little-endian): "CORVEX", version u32 (2; 1 is read too), count i32,
// count records of {id u32, normalized f64}, custom marker u32, and when the
// marker is non-zero: version 2 a u64 length and that many custom bytes,
// version 1 custom bytes up to the end.
//
// Load accepts the whole blob before it changes anything: an error leaves
// every parameter value as it was, except ErrNoCustomLoader, which reports
// that the values were applied and only the custom section was skipped.
//
// Created per getState/setState on the host's calling thread; holds no
// state between calls. Each value is read or written with its own atomic
// operation, so the audio thread may see a load half done.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/error.h"
#include "framework/param/registry.h"
#include "framework/plugin/bytes.h"
#include "framework/state/errors.h"

namespace corvex::state {

using CustomSaveFunc = std::function<Error(plugin::ByteWriter&)>;
using CustomLoadFunc = std::function<Error(plugin::ByteReader&)>;

inline constexpr uint8_t kMagic[6] = {'C', 'O', 'R', 'V', 'E', 'X'};
inline constexpr uint32_t kVersion = 2;
inline constexpr uint64_t kMaxCustomLength = 64ull << 20;
inline constexpr int64_t kMaxParameterCount = 2147483647;

class Manager {
 public:
  // A manager without a registry refuses every save and load (ErrNilRegistry).
  explicit Manager(param::Registry* registry = nullptr) : registry_(registry) {}

  void SetCustomSaveFunc(CustomSaveFunc save) { customSave_ = std::move(save); }
  void SetCustomLoadFunc(CustomLoadFunc load) { customLoad_ = std::move(load); }

  // One complete blob. On error the writer holds a partial blob.
  Error Save(plugin::ByteWriter& writer) const;
  // One blob, applied to the registry's parameters only once accepted.
  Error Load(plugin::ByteReader& reader) const;

 private:
  struct pendingValue {
    param::Parameter* param;
    double value;
  };

  Error saveCustom(plugin::ByteWriter& writer) const;
  Error decodeParams(plugin::ByteReader& reader, int32_t count, std::vector<pendingValue>& pending) const;
  Error loadCustom(plugin::ByteReader& reader, uint32_t version) const;

  param::Registry* registry_ = nullptr;
  CustomSaveFunc customSave_;
  CustomLoadFunc customLoad_;
};

inline Manager NewManager(param::Registry* registry) { return Manager(registry); }

}  // namespace corvex::state
