// Audio files through libsndfile: WAV, AIFF and FLAC, read and written as
// 32-bit float frames in blocks (nothing holds a whole file).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

enum class FileFormat { kWav, kAiff, kFlac };
enum class SampleFormat { kFloat, kPcm24, kPcm16, kOther };

// "wav", "aiff", "flac" / "float", "pcm24", "pcm16".
const char* FormatName(FileFormat f);
const char* SampleFormatName(SampleFormat s);
bool ParseFileFormat(const std::string& text, FileFormat* out);
bool ParseSampleFormat(const std::string& text, SampleFormat* out);

class AudioReader {
 public:
  // Fails for a missing or unreadable file and for formats other than WAV,
  // AIFF and FLAC.
  static Error Open(const std::string& path, AudioReader* out);
  AudioReader() = default;
  ~AudioReader();
  AudioReader(AudioReader&& other) noexcept;
  AudioReader& operator=(AudioReader&& other) noexcept;

  int32_t channels() const { return info_.channels; }
  int32_t sampleRate() const { return info_.samplerate; }
  int64_t frames() const { return info_.frames; }
  FileFormat format() const { return format_; }
  int subtype() const { return info_.format & SF_FORMAT_SUBMASK; }  // libsndfile's

  // Up to `frames` interleaved frames; the count read (0 at the end).
  // The file is read in large chunks, whatever the caller's block size.
  Error Read(float* interleaved, int64_t frames, int64_t* got);

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  FileFormat format_ = FileFormat::kWav;
  std::vector<float> chunk_;  // frames read from the file, not yet handed out
  size_t chunkAt_ = 0;        // first sample of chunk_ not yet handed out
};

class AudioWriter {
 public:
  // Writes to the open descriptor `fd` (kept open; the caller closes it).
  // Integer sample formats clip instead of wrapping, and count what clipped.
  // Samples are scaled by 2^(bits-1) both ways (libsndfile reads that way but
  // writes with 2^(bits-1)-1), so integer input at unity gain comes back
  // sample for sample.
  static Error Open(int fd, FileFormat format, int sndfileSubtype, int32_t channels, int32_t sampleRate,
                    AudioWriter* out);
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(AudioWriter&& other) noexcept;
  AudioWriter& operator=(AudioWriter&& other) noexcept;

  // Collected into large chunks before they go to the file.
  Error Write(const float* interleaved, int64_t frames);
  // Flushes and closes; the file is complete only after this.
  Error Close();
  bool isInteger() const { return scale_ > 0; }
  int64_t clippedSamples() const { return clipped_; }

 private:
  SNDFILE* file_ = nullptr;
  int32_t channels_ = 0;
  double scale_ = 0;  // full scale of an integer sample (2^(bits-1)); 0 for float files
  int64_t clipped_ = 0;
  std::vector<float> pending_;  // samples (scaled) not yet written
  Error flush();
};

// Frames per read and write call on the files: few system calls, small memory.
inline constexpr int64_t kFileChunkFrames = 16384;

// The libsndfile subtype of a sample format.
int SndfileSubtype(SampleFormat s);
SampleFormat SampleFormatOf(int sndfileSubtype);
// Whether the file format can hold the subtype.
bool FormatHolds(FileFormat f, int sndfileSubtype, int32_t channels);

}  // namespace corvex::cli
