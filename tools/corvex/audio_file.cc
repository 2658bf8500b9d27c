#include "corvex/audio_file.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/format.h"

namespace corvex::cli {

const char* FormatName(FileFormat f) {
  switch (f) {
    case FileFormat::kWav: return "wav";
    case FileFormat::kAiff: return "aiff";
    case FileFormat::kFlac: return "flac";
  }
  return "?";
}

const char* SampleFormatName(SampleFormat s) {
  switch (s) {
    case SampleFormat::kFloat: return "float";
    case SampleFormat::kPcm24: return "pcm24";
    case SampleFormat::kPcm16: return "pcm16";
    case SampleFormat::kOther: return "other";
  }
  return "?";
}

bool ParseFileFormat(const std::string& text, FileFormat* out) {
  for (FileFormat f : {FileFormat::kWav, FileFormat::kAiff, FileFormat::kFlac}) {
    if (text == FormatName(f)) return *out = f, true;
  }
  return false;
}

bool ParseSampleFormat(const std::string& text, SampleFormat* out) {
  for (SampleFormat s : {SampleFormat::kFloat, SampleFormat::kPcm24, SampleFormat::kPcm16}) {
    if (text == SampleFormatName(s)) return *out = s, true;
  }
  return false;
}

int SndfileSubtype(SampleFormat s) {
  switch (s) {
    case SampleFormat::kFloat: return SF_FORMAT_FLOAT;
    case SampleFormat::kPcm24: return SF_FORMAT_PCM_24;
    case SampleFormat::kPcm16: return SF_FORMAT_PCM_16;
    case SampleFormat::kOther: break;
  }
  return 0;
}

SampleFormat SampleFormatOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_FLOAT: return SampleFormat::kFloat;
    case SF_FORMAT_PCM_24: return SampleFormat::kPcm24;
    case SF_FORMAT_PCM_16: return SampleFormat::kPcm16;
    default: return SampleFormat::kOther;
  }
}

namespace {
int majorOf(FileFormat f) {
  switch (f) {
    case FileFormat::kWav: return SF_FORMAT_WAV;
    case FileFormat::kAiff: return SF_FORMAT_AIFF;
    case FileFormat::kFlac: return SF_FORMAT_FLAC;
  }
  return 0;
}

// Full scale of an integer sample of the subtype; 0 for floating-point ones.
double integerScale(int subtype) {
  switch (subtype) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return 0;
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 128.0;
    case SF_FORMAT_PCM_24: return 8388608.0;
    case SF_FORMAT_PCM_32: return 2147483648.0;
    default: return 32768.0;
  }
}
}  // namespace

bool FormatHolds(FileFormat f, int subtype, int32_t channels) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = majorOf(f) | subtype;
  return sf_format_check(&info) != 0;
}

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
}
AudioReader::AudioReader(AudioReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      info_(other.info_),
      format_(other.format_),
      chunk_(std::move(other.chunk_)),
      chunkAt_(other.chunkAt_) {}
AudioReader& AudioReader::operator=(AudioReader&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(info_, other.info_);
  std::swap(format_, other.format_);
  std::swap(chunk_, other.chunk_);
  std::swap(chunkAt_, other.chunkAt_);
  return *this;
}

Error AudioReader::Open(const std::string& path, AudioReader* out) {
  AudioReader r;
  r.file_ = sf_open(path.c_str(), SFM_READ, &r.info_);
  if (r.file_ == nullptr) return Errorf("cannot read %q: %s", path, sf_strerror(nullptr));
  switch (r.info_.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: r.format_ = FileFormat::kWav; break;
    case SF_FORMAT_AIFF: r.format_ = FileFormat::kAiff; break;
    case SF_FORMAT_FLAC: r.format_ = FileFormat::kFlac; break;
    default: return Errorf("%q: unsupported format (WAV, AIFF and FLAC are)", path);
  }
  if (r.info_.channels < 1 || r.info_.samplerate < 1) return Errorf("%q: no channels or no sample rate", path);
  *out = std::move(r);
  return Error();
}

Error AudioReader::Read(float* interleaved, int64_t frames, int64_t* got) {
  const auto channels = static_cast<size_t>(info_.channels);
  size_t done = 0;  // frames handed out
  while (done < static_cast<size_t>(frames)) {
    if (chunkAt_ == chunk_.size()) {
      chunk_.resize(static_cast<size_t>(kFileChunkFrames) * channels);
      const sf_count_t n = sf_readf_float(file_, chunk_.data(), kFileChunkFrames);
      if (n < kFileChunkFrames && sf_error(file_) != SF_ERR_NO_ERROR) return Errorf("read: %s", sf_strerror(file_));
      chunk_.resize(static_cast<size_t>(n) * channels);
      chunkAt_ = 0;
      if (n == 0) break;
    }
    const size_t take = std::min((chunk_.size() - chunkAt_) / channels, static_cast<size_t>(frames) - done);
    std::copy_n(chunk_.data() + chunkAt_, take * channels, interleaved + done * channels);
    chunkAt_ += take * channels;
    done += take;
  }
  *got = static_cast<int64_t>(done);
  return Error();
}

AudioWriter::~AudioWriter() {
  if (file_) sf_close(file_);
}
AudioWriter::AudioWriter(AudioWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      channels_(other.channels_),
      scale_(other.scale_),
      clipped_(other.clipped_),
      pending_(std::move(other.pending_)) {}
AudioWriter& AudioWriter::operator=(AudioWriter&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(channels_, other.channels_);
  std::swap(scale_, other.scale_);
  std::swap(clipped_, other.clipped_);
  std::swap(pending_, other.pending_);
  return *this;
}

Error AudioWriter::Open(int fd, FileFormat format, int subtype, int32_t channels, int32_t sampleRate,
                        AudioWriter* out) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = majorOf(format) | subtype;
  if (!sf_format_check(&info)) {
    return Errorf("%s cannot hold %d channels of this sample format", FormatName(format), channels);
  }
  AudioWriter w;
  w.file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (w.file_ == nullptr) return Errorf("cannot write the output: %s", sf_strerror(nullptr));
  w.channels_ = channels;
  w.scale_ = integerScale(subtype);
  if (w.scale_ > 0) {
    sf_command(w.file_, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);  // we scale (see the header)
    sf_command(w.file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  *out = std::move(w);
  return Error();
}

Error AudioWriter::Write(const float* interleaved, int64_t frames) {
  const auto n = static_cast<size_t>(frames * channels_);
  if (scale_ > 0) {
    // A sample clips when it rounds beyond the largest or smallest integer.
    const double top = scale_ - 0.5, bottom = -scale_ - 0.5;
    for (size_t i = 0; i < n; ++i) {
      const double v = static_cast<double>(interleaved[i]) * scale_;
      if (!(v < top && v >= bottom)) ++clipped_;  // NaN counts too
      pending_.push_back(static_cast<float>(v));
    }
  } else {
    pending_.insert(pending_.end(), interleaved, interleaved + n);
  }
  if (pending_.size() >= static_cast<size_t>(kFileChunkFrames * channels_)) return flush();
  return Error();
}

Error AudioWriter::flush() {
  const auto frames = static_cast<sf_count_t>(pending_.size() / static_cast<size_t>(channels_));
  if (frames > 0 && sf_writef_float(file_, pending_.data(), frames) != frames) {
    return Errorf("write: %s", sf_strerror(file_));
  }
  pending_.clear();  // keeps its capacity
  return Error();
}

Error AudioWriter::Close() {
  if (file_ == nullptr) return Error();
  if (Error err = flush()) return err;
  SNDFILE* f = std::exchange(file_, nullptr);
  sf_write_sync(f);
  if (const int rc = sf_close(f); rc != 0) return Errorf("close: %s", sf_error_number(rc));
  return Error();
}

}  // namespace corvex::cli
