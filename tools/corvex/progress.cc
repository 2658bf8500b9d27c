/*
 * Redraws one line in place with a carriage return, only when the tenth of a percent moves. A
 * total below 1 becomes 1, so the division holds.
 */
#include "corvex/progress.h"

#include <unistd.h>

#include <string>

namespace corvex::cli {

ProgressBar::ProgressBar(std::FILE* f, bool enabled, int64_t total)
    : f_(f), on_(enabled && ::isatty(::fileno(f)) != 0), total_(total > 0 ? total : 1) {}

void ProgressBar::Update(int64_t done) {
  if (!on_) return;
  const int permille = static_cast<int>(done * 1000 / total_);
  if (permille == lastPermille_) return;  // redraw only when the figure moves
  lastPermille_ = permille;
  constexpr int kWidth = 40;
  // At 505 permille, 505 * 40 / 1000 gives 20 marks and 20 dots.
  const int filled = permille * kWidth / 1000;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(f_, "\r[%s] %3d.%d%%", bar.c_str(), permille / 10, permille % 10);
  std::fflush(f_);
}

void ProgressBar::Finish() {
  if (!on_) return;
  Update(total_);
  std::fputc('\n', f_);
  std::fflush(f_);
  on_ = false;
}

}  // namespace corvex::cli
