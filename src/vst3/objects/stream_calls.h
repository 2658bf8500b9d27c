// C helpers that call a host's IBStream through its table. Each is safe
// against a null stream, a null table and a null entry: those give
// kInvalidArgument (2) without calling anything.
#pragma once

#include <cstdint>

extern "C" {

int32_t stream_read(void* stream, void* buffer, int32_t count, int32_t* read);
int32_t stream_write(void* stream, const void* bytes, int32_t count, int32_t* written);
int32_t stream_seek(void* stream, int64_t position, int32_t mode, int64_t* result);
int32_t stream_tell(void* stream, int64_t* position);

}  // extern "C"
