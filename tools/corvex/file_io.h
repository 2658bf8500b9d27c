// Files the tool reads and folders it creates, with one wording for every
// failure: "cannot read "PATH": REASON", "cannot create "PATH": REASON".
#pragma once

#include <string>

#include "base/error.h"

namespace corvex::cli {

// strerror(e) as a clause: "no such file or directory", "is a directory".
std::string ErrnoText(int e);

// Opens `path` for reading; refuses folders. The caller closes *fd.
Error OpenForReading(const std::string& path, int* fd);

// The whole of `path` into *out.
Error ReadWholeFile(const std::string& path, std::string* out);

// Creates `path` and every missing folder above it, as `mkdir -p`.
Error MakeDirs(const std::string& path);

}  // namespace corvex::cli
