// Reading the framework's state blob as a host-side tool sees it: "CORVEX",
// version, parameter records (ID, normalized double), custom marker, and in
// version 2 a 64-bit custom length before the custom bytes. All integers
// little-endian. Every malformed blob gets an error naming the byte offset
// where it goes wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

struct StateRecord {
  size_t offset = 0;  // of the record in the blob
  uint32_t id = 0;
  double value = 0;
};

struct DecodedState {
  uint32_t version = 0;
  std::vector<StateRecord> records;
  bool hasCustom = false;
  size_t customOffset = 0;  // of the first custom byte
  std::vector<uint8_t> custom;
  size_t trailing = 0;  // bytes after the end (never read by a loader)
};

inline constexpr uint64_t kCustomStateLimit = 67108864;  // 64 MiB, as loaders enforce
// The largest state file read: the custom part's limit and the records.
inline constexpr int64_t kMaxStateBytes = int64_t{64} << 20;

// True when the blob starts with the magic.
bool HasStateMagic(const std::vector<uint8_t>& blob);

// Fails with "byte N: ..." for the first fault a loader would refuse.
Error DecodeState(const std::vector<uint8_t>& blob, DecodedState* out);

// Lines of "OFFSET  hex bytes  |text|", 16 bytes each, indented by `indent`.
std::string HexDump(const uint8_t* data, size_t size, size_t firstOffset, const std::string& indent);

}  // namespace corvex::cli
