// IBStream: the host's (or our) byte stream for state.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// seek modes
inline constexpr int32_t kIBSeekSet = 0;
// Relative to the current position: at 10, a pos of -4 leads to 6.
inline constexpr int32_t kIBSeekCur = 1;
// Relative to the end, so a pos of 0 reports the stream's length through result.
inline constexpr int32_t kIBSeekEnd = 2;

struct IBStreamVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // The count actually transferred arrives in numBytesRead and can be below numBytes, for example
  // near the end of the stream.
  tresult (*read)(void* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
  tresult (*write)(void* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
  tresult (*seek)(void* self, int64_t pos, int32_t mode, int64_t* result);
  tresult (*tell)(void* self, int64_t* pos);
};
static_assert(offsetof(IBStreamVtbl, read) == 3 * sizeof(void*));
static_assert(offsetof(IBStreamVtbl, write) == 4 * sizeof(void*));
static_assert(offsetof(IBStreamVtbl, seek) == 5 * sizeof(void*));
static_assert(offsetof(IBStreamVtbl, tell) == 6 * sizeof(void*));
static_assert(sizeof(IBStreamVtbl) == 7 * sizeof(void*));

struct IBStream {
  const IBStreamVtbl* vtbl;
};

}  // namespace vst3
