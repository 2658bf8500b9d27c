// corvex signal OUT: a test signal to render through a plug-in (the demo
// uses it): a stereo logarithmic sine sweep, then a held tone.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/format.h"
#include "corvex/audio_file.h"
#include "corvex/command.h"
#include "corvex/output_file.h"

namespace corvex::cli {
namespace {

constexpr char kUsage[] =
    "usage: corvex signal OUT [--seconds S] [--rate HZ] [--level DBFS]\n"
    "\n"
    "Writes a stereo 32-bit float WAV test signal to OUT: a logarithmic sine sweep\n"
    "from 20 Hz to 20 kHz over the first three quarters, then a 440 Hz tone.\n"
    "\n"
    "  --seconds S    length (default 4)\n"
    "  --rate HZ      sample rate (default 48000)\n"
    "  --level DBFS   peak level (default -6)\n"
    "  --help         print this text\n";

int usageError(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "corvex signal: %s\nsee 'corvex signal --help'\n", problem.c_str());
  return kExitUsage;
}

// Leaves *x alone on failure. Infinities and NaN are refused here because the range checks in
// runSignal rely on it: a NaN compares false both ways, so it would pass `seconds <= 0 || seconds
// > 3600`.
bool readNumber(const std::string& s, double* x) {
  const std::optional<double> d = ParseDecimal(s);
  if (!d || !std::isfinite(*d)) return false;
  *x = *d;
  return true;
}

// Renders block by block through the writer into a pending output. Every error returns before
// Commit, which runs only after the writer has closed without one.
Error writeSignal(const std::string& path, double seconds, int32_t rate, double level) {
  PendingOutput file;
  if (Error err = file.Create(path)) return err;
  // Rounded to the nearest frame: 4 s at 48000 Hz is 192000 frames, while 0.00001 s gives 0, and
  // then the loop writes no block.
  const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
  AudioWriter writer;
  if (Error err = AudioWriter::Open(file.fd(), FileFormat::kWav, SF_FORMAT_FLOAT, 2, rate, frames, &writer)) {
    return err;
  }
  // Multiplying first keeps the division's truncation below one frame: 192000 frames give a sweep
  // of 144000.
  const int64_t sweepFrames = frames * 3 / 4;
  // Decibels to a linear peak: 0 gives 1.0, -6 about 0.501.
  const double amplitude = std::pow(10.0, level / 20.0);
  // The cap holds the sweep's end below half the sample rate: 8000 Hz ends at 3600 Hz, 48000 Hz at
  // the full 20000. With rates from 8000 up, f1 stays above f0, so k is positive and can be
  // divided by.
  const double f0 = 20, f1 = std::min(20000.0, rate * 0.45);
  const double k = std::log(f1 / f0);
  const double pi = std::acos(-1.0);
  std::vector<float> block;
  for (int64_t start = 0; start < frames; start += 4096) {
    block.clear();
    for (int64_t i = start; i < std::min<int64_t>(start + 4096, frames); ++i) {
      const double t = static_cast<double>(i) / rate;
      double phase;
      if (i < sweepFrames) {
        const double length = static_cast<double>(sweepFrames) / rate;
        // This is the integral of f0 * exp(k * t / length), so the pitch rises by equal ratios in
        // equal times: from 20 to 20000 Hz it passes about 632 Hz halfway.
        phase = 2 * pi * f0 * length / k * (std::exp(k * t / length) - 1);  // instantaneous frequency f0..f1
      } else {
        phase = 2 * pi * 440 * t;
      }
      const auto v = static_cast<float>(amplitude * std::sin(phase));
      block.push_back(v);
      block.push_back(v);
    }
    // The block holds two samples per frame, and the writer counts frames.
    if (Error err = writer.Write(block.data(), static_cast<int64_t>(block.size() / 2))) return err;
  }
  if (Error err = writer.Close()) return err;
  return file.Commit();
}

int runSignal(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string path;
  double seconds = 4, rate = 48000, level = -6;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return kExitOk;
    } else if (a == "--seconds" || a == "--rate" || a == "--level") {
      double v = 0;
      // The next argument is the value even when it starts with a dash, which lets `--level -12`
      // through.
      if (i + 1 >= args.size() || !readNumber(args[i + 1], &v)) return usageError(err, Sprintf("%s needs a number", a));
      ++i;
      (a == "--seconds" ? seconds : a == "--rate" ? rate : level) = v;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError(err, Sprintf("unknown option %q", a));
    } else if (path.empty()) {
      path = a;
    } else {
      return usageError(err, Sprintf("unexpected argument %q", a));
    }
  }
  if (path.empty()) return usageError(err, "missing OUT");
  if (seconds <= 0 || seconds > 3600) return usageError(err, "--seconds: expected more than 0 and at most 3600");
  // The whole-number check makes the later cast to int32_t exact.
  if (rate < 8000 || rate > 384000 || rate != std::floor(rate)) {
    return usageError(err, "--rate: expected a whole number from 8000 to 384000");
  }
  if (level > 0) return usageError(err, "--level: expected 0 dBFS or less");
  if (Error e = writeSignal(path, seconds, static_cast<int32_t>(rate), level)) {
    std::fprintf(err, "corvex signal: %s\n", e.Message().c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

const Command kSignalCommand = {
    "signal",
    "write a test signal (sweep and tone) to a WAV file",
    kUsage,
    runSignal,
};

}  // namespace corvex::cli
