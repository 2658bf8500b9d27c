// corvex render BUNDLE IN... --out-dir DIR: many files, one per worker, as
// many workers as there are cores (and files), one progress line for all.
//
// Each file is rendered as alone, into DIR under its own name (or its stem
// with the extension --format names). What a render says goes out whole
// once it is done, so the lines of two files never mix; a failed file is
// reported ("corvex render: IN: ...") and the others go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "corvex/audio_file.h"

namespace corvex::cli {

struct RenderJob {
  std::string in;
  std::string out;
};

// Where one render reports how far it is.
class JobProgress {
 public:
  // `done` of `total` frames; any thread, no lock.
  void Set(int64_t done, int64_t total) {
    permille_.store(total > 0 ? static_cast<int>(done * 1000 / total) : 0, std::memory_order_relaxed);
  }
  int permille() const { return permille_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> permille_{0};
};

// One render: its messages go to `out` and `err`; the error fails the file.
using RenderOne = std::function<Error(const RenderJob& job, std::FILE* out, std::FILE* err, JobProgress& progress)>;

// The jobs for `inputs` in `dir`: DIR/NAME, or DIR/STEM.EXT when `format`
// is given. Fails for a DIR that is not a folder, an input whose name names
// no audio format while `format` is null, and two inputs with one output.
Error PlanRenderJobs(const std::vector<std::string>& inputs, const std::string& dir, const FileFormat* format,
                     std::vector<RenderJob>* jobs);

// `message` for one line of a terminal's scrollback: past kMessageBytes its
// middle is cut (between UTF-8 characters) and the cut said, so a title or
// a name of megabytes cannot flood the screen.
inline constexpr size_t kMessageBytes = 2000;
std::string CutForMessage(const std::string& message);

// The threads a batch uses: the processors this process may run on (its
// affinity mask, as `taskset` sets it), at least 1.
size_t WorkerCount();

// Runs every job on min(jobs, `workers`) threads; the progress line goes to
// `err` when it is a terminal and `quiet` is false. Returns the number of
// files that failed.
size_t RunRenderBatch(const std::vector<RenderJob>& jobs, size_t workers, bool quiet, std::FILE* out, std::FILE* err,
                      const RenderOne& render);

}  // namespace corvex::cli
