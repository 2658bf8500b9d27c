// corvex info FILE: what the render reads from an audio file (its container
// and sample type as libsndfile names them, channels, rate, length), as text
// or as one JSON object.
#pragma once

#include <string>

#include "base/error.h"

namespace corvex::cli {

// The description of the audio file at `path`, or why the render would not
// read it.
Error DescribeAudioFile(const std::string& path, bool json, std::string* text);

}  // namespace corvex::cli
