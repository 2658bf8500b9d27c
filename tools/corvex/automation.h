// Automation for a render: points at exact samples, and the cutting of the
// render into blocks so that no block carries more points than the plug-in
// keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "hostlib/session.h"

namespace corvex::cli {

// The largest automation file read (a device that never ends is refused).
inline constexpr int64_t kMaxAutomationBytes = int64_t{256} << 20;

struct AutomationPoint {
  int64_t sample = 0;  // from the start of the render
  uint32_t id = 0;
  double normalized = 0;
};

// Reads automation text, one point per line: `TIME TITLE VALUE`, TIME in
// seconds (a point goes to the nearest sample), TITLE as for --set (it may
// hold blanks, or be written in double quotes), VALUE as for --set (the last
// word on the line, or the last two when the second is the unit; after a
// quoted title, the rest of the line). A leading UTF-8 byte-order mark, blank
// lines and lines starting with '#' are skipped, and a '#' after a blank
// once the three fields stand before it starts a comment. A parameter's
// times may not decrease. Errors name the file and line ("FILE:3: ..."); a
// point past `inputFrames` (the sample just after the input) adds a warning
// naming its line, the first few of them, then one with the count. The
// points come back in file order.
Error ParseAutomation(std::string_view text, const std::string& fileName, const hostlib::Session& session,
                      double sampleRate, int64_t inputFrames, std::vector<AutomationPoint>* out,
                      std::vector<std::string>* warnings);

// How many parameter changes a plug-in keeps per block before it merges or
// drops some: for this framework the block size clamped to 128..16384.
int32_t ParameterChangeCapacity(int32_t blockSize);

struct Block {
  int64_t start = 0;
  int32_t length = 0;     // 0 for a block that only carries points
  size_t firstPoint = 0;  // into the sorted points
  size_t pointCount = 0;
  bool split = false;     // cut short so its points fit the capacity
};

// The next block from `start` (before `total`) of at most `blockSize`
// samples, carrying the points from `nextPoint` that fall in it; `points` are
// sorted by sample. When they would exceed `capacity` the block ends before
// the sample whose points overflow it; when the points of a single sample
// alone overflow, a block of length 0 carries `capacity` of them.
Block NextBlock(const std::vector<AutomationPoint>& points, size_t nextPoint, int64_t start, int64_t total,
                int32_t blockSize, int32_t capacity);

}  // namespace corvex::cli
