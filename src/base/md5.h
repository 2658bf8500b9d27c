// MD5 message digest (RFC 1321). Used only to derive stable class IDs from
// text, never for security; kept in-house so the module links no crypto
// library into the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvex {

using MD5Digest = std::array<uint8_t, 16>;

MD5Digest md5(const void* data, size_t size);

inline MD5Digest md5(std::string_view text) { return md5(text.data(), text.size()); }

}  // namespace corvex
