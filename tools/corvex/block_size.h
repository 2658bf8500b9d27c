// The --block and --max-block options of render and analyze: how many
// samples each process call carries, and the maximum setupProcessing
// announces (by default the block itself, as a host sets up for the buffer
// size it then sends).
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace corvex::cli {

inline constexpr int32_t kLargestBlock = 1048576;

// `text` as a whole number of samples from 1 to kLargestBlock; the error
// names `option`.
Error ParseBlockSize(const std::string& option, const std::string& text, int32_t* out);

// The maximum announced: `maxBlock` when given (0: not given), else `block`;
// a block above the maximum it announced is an error.
Error ChooseMaxBlock(int32_t block, int32_t maxBlock, int32_t* out);

}  // namespace corvex::cli
