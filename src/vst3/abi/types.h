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

// The one place where the target decides: Windows uses COM's result codes
// and COM's GUID byte order for every interface and class identifier;
// Linux and macOS the codes and order below. Nothing above the interface
// objects sees either.
#if defined(_WIN32)
inline constexpr bool kComPlatform = true;
#else
inline constexpr bool kComPlatform = false;
#endif

// The results hosts and plug-ins exchange. COM's codes are the HRESULT bit
// patterns, read as int32.
enum : tresult {
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = kComPlatform ? static_cast<tresult>(0x80070057u) : 2,
  kNotImplemented = kComPlatform ? static_cast<tresult>(0x80004001u) : 3,
  kInternalError = kComPlatform ? static_cast<tresult>(0x80004005u) : 4,
  kNotInitialized = kComPlatform ? static_cast<tresult>(0x8000FFFFu) : 5,
  kOutOfMemory = kComPlatform ? static_cast<tresult>(0x8007000Eu) : 6,
  kNoInterface = kComPlatform ? static_cast<tresult>(0x80004002u) : -1,
};

// A 16-byte interface or class identifier, compared as bytes.
using TUID = uint8_t[16];

struct Uid {
  uint8_t bytes[16];

  bool operator==(const Uid& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
  bool matches(const void* p) const { return p != nullptr && std::memcmp(bytes, p, 16) == 0; }
};
static_assert(sizeof(Uid) == 16);

// An identifier is written as four 32-bit words (the text form, the same on
// every platform: 32 hexadecimal digits, word after word). In memory each
// word is big-endian, except on COM platforms, where the first word is
// little-endian and the second is two little-endian 16-bit halves.
//
// swapUidOrder turns the big-endian words (16 bytes) into the bytes this
// platform's interface carries, in place, and back: the reordering is its
// own inverse. Elsewhere than on COM platforms it changes nothing.
constexpr void swapUidOrder(uint8_t* bytes) {
  if (!kComPlatform) return;
  const uint8_t c[8] = {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]};
  const uint8_t com[8] = {c[3], c[2], c[1], c[0], c[5], c[4], c[7], c[6]};
  for (int i = 0; i < 8; ++i) bytes[i] = com[i];
}

constexpr Uid makeUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  Uid u{};
  const uint32_t words[4] = {w0, w1, w2, w3};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) u.bytes[i * 4 + k] = static_cast<uint8_t>(words[i] >> (24 - 8 * k));
  }
  swapUidOrder(u.bytes);
  return u;
}

// IComponent's identifier, E831FF31 F2D54301 928EBBEE 25697802, in memory.
static_assert(kComPlatform ? (makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[0] == 0x31 &&
                              makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[4] == 0xD5 &&
                              makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[6] == 0x01 &&
                              makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[8] == 0x92)
                           : (makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[0] == 0xE8 &&
                              makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[4] == 0xF2 &&
                              makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802).bytes[8] == 0x92));
static_assert(kComPlatform ? kNoInterface == static_cast<tresult>(0x80004002u) : kNoInterface == -1);
static_assert(sizeof(tresult) == 4 && sizeof(TBool) == 1 && sizeof(ParamValue) == 8 && sizeof(TimerInterval) == 8);

}  // namespace vst3
