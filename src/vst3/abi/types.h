// Scalar types and result codes of the VST 3 binary interface.
//
// Declared from the published binary layout (x86-64, the platform's default
// C calling convention). Every interface is a record whose first field points
// to a table of function pointers; each function takes the interface pointer
// as its first argument (`self` below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;  // 0 false, anything else true
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using TimerInterval = uint64_t;
using FileDescriptor = int;
using ScaleFactor = float;

static_assert(sizeof(char16) == 2);
static_assert(sizeof(String128) == 256);

enum : tresult {
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
  kNoInterface = -1,
};

// A 16-byte interface or class identifier, compared as bytes.
using TUID = uint8_t[16];

struct Uid {
  uint8_t bytes[16];

  bool operator==(const Uid& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
  bool matches(const void* p) const { return p != nullptr && std::memcmp(bytes, p, 16) == 0; }
};
static_assert(sizeof(Uid) == 16);

// The identifier written as four 32-bit words; each word is stored in
// big-endian byte order, one after the other.
constexpr Uid makeUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  Uid u{};
  const uint32_t words[4] = {w0, w1, w2, w3};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) u.bytes[i * 4 + k] = static_cast<uint8_t>(words[i] >> (24 - 8 * k));
  }
  return u;
}

}  // namespace vst3
