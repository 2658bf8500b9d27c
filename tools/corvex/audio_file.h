// Audio files through libsndfile, read and written as 32-bit float frames in
// blocks (nothing holds a whole file). Written: WAV (RF64 beyond 4 GiB),
// AIFF and FLAC; read: those, and PCM or floating-point samples in any other
// container libsndfile reads (RF64, Wave64, CAF, AU, ...).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace corvex::cli {

enum class FileFormat { kWav, kAiff, kFlac };

// "wav", "aiff", "flac".
const char* FormatName(FileFormat f);
bool ParseFileFormat(const std::string& text, FileFormat* out);
// The format a file name's extension names: .wav, .aif or .aiff, .flac, in
// any letter case; false for any other (or none).
bool FormatOfExtension(const std::string& path, FileFormat* out);

// Sample formats by the names users give them: "pcm8", "pcm16", "pcm24",
// "pcm32", "float", "double", "ulaw", "alaw" (libsndfile subtypes; "pcm8" is
// signed or unsigned as the file format wants).
bool ParseSubtype(const std::string& text, int* sndfileSubtype);
// The name of any libsndfile subtype ("ima-adpcm", ...; never "other").
std::string SubtypeName(int sndfileSubtype);
inline constexpr char kSubtypeNames[] = "float, double, pcm32, pcm24, pcm16, pcm8, ulaw or alaw";

class AudioReader {
 public:
  // Fails for a missing or unreadable file, for samples other than PCM and
  // floating point outside WAV, AIFF and FLAC, and for a sample rate outside
  // kMinSampleRate..kMaxSampleRate.
  static Error Open(const std::string& path, AudioReader* out);
  AudioReader() = default;
  ~AudioReader();
  AudioReader(AudioReader&& other) noexcept;
  AudioReader& operator=(AudioReader&& other) noexcept;

  int32_t channels() const { return info_.channels; }
  int32_t sampleRate() const { return info_.samplerate; }
  int64_t frames() const { return info_.frames; }
  FileFormat format() const { return format_; }  // the nearest of the three
  const std::string& container() const { return container_; }  // libsndfile's name
  int subtype() const { return info_.format & SF_FORMAT_SUBMASK; }  // libsndfile's
  // The frames the header promises; more than frames() when the file was cut
  // short (libsndfile then reports what is there).
  int64_t declaredFrames() const { return declaredFrames_; }
  // Frames handed out by Read so far.
  int64_t framesRead() const { return framesRead_; }

  // Up to `frames` interleaved frames; the count read (0 at the end).
  // The file is read in large chunks, whatever the caller's block size.
  Error Read(float* interleaved, int64_t frames, int64_t* got);

 private:
  SNDFILE* file_ = nullptr;
  int fd_ = -1;
  SF_INFO info_{};
  FileFormat format_ = FileFormat::kWav;
  std::string container_;
  bool foreign_ = false;  // not WAV, AIFF or FLAC
  int64_t declaredFrames_ = 0;
  int64_t framesRead_ = 0;
  Error countFrames(const std::string& path);
  std::vector<float> chunk_;  // frames read from the file, not yet handed out
  size_t chunkAt_ = 0;        // first sample of chunk_ not yet handed out
};

class AudioWriter {
 public:
  // Writes to the open descriptor `fd` (kept open; the caller closes it).
  // Integer sample formats clip instead of wrapping, and count what clipped
  // and its peak; a non-finite sample becomes 0 there (counted). Float WAV
  // files get the fmt chunk other programs expect (with its cbSize).
  // Samples are scaled by 2^(bits-1) both ways (libsndfile reads that way but
  // writes with 2^(bits-1)-1), so integer input at unity gain comes back
  // sample for sample.
  // `frames` is how many will be written (0 when not known): a WAV file
  // beyond 4 GiB becomes RF64, an AIFF one is refused (CheckFits).
  static Error Open(int fd, FileFormat format, int sndfileSubtype, int32_t channels, int32_t sampleRate,
                    int64_t frames, AudioWriter* out);
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(AudioWriter&& other) noexcept;
  AudioWriter& operator=(AudioWriter&& other) noexcept;

  // Collected into large chunks before they go to the file.
  Error Write(const float* interleaved, int64_t frames);
  // What Write collected, to the file now.
  Error Flush();
  // Flushes and closes; the file is complete only after this (its sync to
  // the disk is the caller's: the output file commits with one).
  Error Close();
  bool isInteger() const { return scale_ > 0; }
  int64_t clippedSamples() const { return clipped_; }
  double clippedPeak() const { return clippedPeak_; }  // largest magnitude that clipped (1 = full scale)
  int64_t zeroedSamples() const { return zeroed_; }    // non-finite samples written as 0

 private:
  SNDFILE* file_ = nullptr;
  int32_t channels_ = 0;
  double scale_ = 0;  // full scale of an integer sample (2^(bits-1)); 0 for float files
  int64_t clipped_ = 0;
  double clippedPeak_ = 0;
  int64_t zeroed_ = 0;
  int floatWavFd_ = -1;  // a floating-point WAV's descriptor, for its header
  std::vector<float> pending_;  // samples (scaled) not yet written
  static Error extendFmtChunk(int fd);
};

// The sample rates a host would run: outside them a header is wrong.
inline constexpr int32_t kMinSampleRate = 1000;
inline constexpr int32_t kMaxSampleRate = 768000;

// Bytes of `frames` frames of the subtype.
int64_t DataBytes(int sndfileSubtype, int32_t channels, int64_t frames);
// Fails, with the way out, when `frames` frames do not fit the format
// (AIFF's 32-bit sizes; WAV and FLAC hold any length).
Error CheckFits(FileFormat f, int sndfileSubtype, int32_t channels, int64_t frames);

// Frames per read and write call on the files: few system calls, small memory.
inline constexpr int64_t kFileChunkFrames = 16384;

// Whether the file format can hold the subtype.
bool FormatHolds(FileFormat f, int sndfileSubtype, int32_t channels);
// 8-bit samples as the format stores them (unsigned in WAV, signed else).
int EightBitFor(FileFormat f, int sndfileSubtype);

}  // namespace corvex::cli
