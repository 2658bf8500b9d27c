// A one-line progress bar on standard error, drawn only on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>

namespace corvex::cli {

class ProgressBar {
 public:
  // Draws nothing when `enabled` is false or `f` is not a terminal.
  ProgressBar(std::FILE* f, bool enabled, int64_t total);
  ~ProgressBar() { Finish(); }
  void Update(int64_t done);
  // Ends the line (once).
  void Finish();

 private:
  std::FILE* f_;
  bool on_;
  int64_t total_;
  int lastPermille_ = -1;
};

}  // namespace corvex::cli
