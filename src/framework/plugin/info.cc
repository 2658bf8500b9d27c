/*
 * Hashes a plugin's text ID into its class ID; equal text gives equal IDs.
 */
#include "framework/plugin/info.h"

#include "base/md5.h"

namespace corvex::plugin {

ClassID generateDeterministicUID(std::string_view id) {
  MD5Digest digest = md5(id);
  // Replaces only the high four bits: 0xAB becomes 0x4B.
  digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x40);
  // Replaces only the top two bits: 0xFF becomes 0xBF.
  digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
  return digest;
}

ClassID Info::UID() const { return generateDeterministicUID(ID); }

Error Info::ValidateUID() const {
  if (ID.empty()) return Error::New("plugin ID cannot be empty");
  return Error();
}

}  // namespace corvex::plugin
