/*
 * Checks the two block sizes taken from the command line; both functions write *out only on
 * success, so a caller's value survives an error.
 */
#include "corvex/block_size.h"

#include <charconv>

#include "base/format.h"

namespace corvex::cli {

Error ParseBlockSize(const std::string& option, const std::string& text, int32_t* out) {
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so "512x" parses as 512 and the end
  // check is what refuses it.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kLargestBlock) {
    return Errorf("%s %q: expected a whole number from 1 to %d", option, text, kLargestBlock);
  }
  *out = n;
  return Error();
}

Error ChooseMaxBlock(int32_t block, int32_t maxBlock, int32_t* out) {
  if (maxBlock == 0) maxBlock = block;
  if (block > maxBlock) return Errorf("--block %d is above --max-block %d: a host never sends more than it announced", block, maxBlock);
  *out = maxBlock;
  return Error();
}

}  // namespace corvex::cli
