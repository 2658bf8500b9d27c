#include "corvex/audio_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/format.h"
#include "corvex/file_io.h"

namespace corvex::cli {

const char* FormatName(FileFormat f) {
  switch (f) {
    case FileFormat::kWav: return "wav";
    case FileFormat::kAiff: return "aiff";
    case FileFormat::kFlac: return "flac";
  }
  return "?";
}

bool ParseFileFormat(const std::string& text, FileFormat* out) {
  for (FileFormat f : {FileFormat::kWav, FileFormat::kAiff, FileFormat::kFlac}) {
    if (text == FormatName(f)) return *out = f, true;
  }
  return false;
}

bool FormatOfExtension(const std::string& path, FileFormat* out) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "wav") return *out = FileFormat::kWav, true;
  if (ext == "aif" || ext == "aiff") return *out = FileFormat::kAiff, true;
  if (ext == "flac") return *out = FileFormat::kFlac, true;
  return false;
}

namespace {
struct SubtypeNaming {
  int subtype;
  const char* name;
};
// The first name of a subtype is the one users type and the summary shows.
constexpr SubtypeNaming kSubtypes[] = {
    {SF_FORMAT_FLOAT, "float"},         {SF_FORMAT_DOUBLE, "double"},     {SF_FORMAT_PCM_32, "pcm32"},
    {SF_FORMAT_PCM_24, "pcm24"},        {SF_FORMAT_PCM_16, "pcm16"},      {SF_FORMAT_PCM_S8, "pcm8"},
    {SF_FORMAT_PCM_U8, "pcm8"},         {SF_FORMAT_ULAW, "ulaw"},         {SF_FORMAT_ALAW, "alaw"},
    {SF_FORMAT_IMA_ADPCM, "ima-adpcm"}, {SF_FORMAT_MS_ADPCM, "ms-adpcm"}, {SF_FORMAT_GSM610, "gsm610"},
    {SF_FORMAT_G721_32, "g721"},        {SF_FORMAT_G723_24, "g723-24"},   {SF_FORMAT_G723_40, "g723-40"},
    {SF_FORMAT_DWVW_12, "dwvw12"},      {SF_FORMAT_DWVW_16, "dwvw16"},    {SF_FORMAT_DWVW_24, "dwvw24"},
    {SF_FORMAT_DPCM_8, "dpcm8"},        {SF_FORMAT_DPCM_16, "dpcm16"},    {SF_FORMAT_VORBIS, "vorbis"},
};
constexpr const char* kTypable[] = {"float", "double", "pcm32", "pcm24", "pcm16", "pcm8", "ulaw", "alaw"};
}  // namespace

bool ParseSubtype(const std::string& text, int* out) {
  for (const char* name : kTypable) {
    if (text != name) continue;
    for (const SubtypeNaming& n : kSubtypes) {
      if (text == n.name) return *out = n.subtype, true;
    }
  }
  return false;
}

std::string SubtypeName(int subtype) {
  for (const SubtypeNaming& n : kSubtypes) {
    if (n.subtype == subtype) return n.name;
  }
  return Sprintf("subtype 0x%04X", static_cast<uint64_t>(subtype));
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

int EightBitFor(FileFormat f, int subtype) {
  if (subtype != SF_FORMAT_PCM_S8 && subtype != SF_FORMAT_PCM_U8) return subtype;
  return f == FileFormat::kWav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
}

bool FormatHolds(FileFormat f, int subtype, int32_t channels) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = majorOf(f) | subtype;
  return sf_format_check(&info) != 0;
}

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
  if (fd_ >= 0) ::close(fd_);
}
AudioReader::AudioReader(AudioReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      info_(other.info_),
      format_(other.format_),
      container_(std::move(other.container_)),
      foreign_(other.foreign_),
      declaredFrames_(other.declaredFrames_),
      framesRead_(other.framesRead_),
      chunk_(std::move(other.chunk_)),
      chunkAt_(other.chunkAt_) {}
AudioReader& AudioReader::operator=(AudioReader&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(fd_, other.fd_);
  std::swap(info_, other.info_);
  std::swap(format_, other.format_);
  std::swap(container_, other.container_);
  std::swap(foreign_, other.foreign_);
  std::swap(declaredFrames_, other.declaredFrames_);
  std::swap(framesRead_, other.framesRead_);
  std::swap(chunk_, other.chunk_);
  std::swap(chunkAt_, other.chunkAt_);
  return *this;
}

namespace {
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The frame count a WAV or AIFF header declares (libsndfile corrects it to
// what the file holds, and a cut file must not pass for a whole one); 0 when
// the header does not say.
int64_t headerFrames(int fd, FileFormat format) {
  uint8_t head[12];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return 0;
  const bool wav = format == FileFormat::kWav && std::memcmp(head, "RIFF", 4) == 0;
  const bool aiff = format == FileFormat::kAiff && std::memcmp(head, "FORM", 4) == 0;
  if (!wav && !aiff) return 0;
  uint32_t blockAlign = 0;
  off_t at = 12;
  for (int chunks = 0; chunks < 64; ++chunks) {
    uint8_t h[24];
    const ssize_t got = ::pread(fd, h, sizeof h, at);
    if (got < 8) return 0;
    const uint32_t size = wav ? le32(h + 4) : be32(h + 4);
    if (wav && std::memcmp(h, "fmt ", 4) == 0 && got >= 8 + 14) blockAlign = le16(h + 8 + 12);
    if (wav && std::memcmp(h, "data", 4) == 0) {
      if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu) return 0;
      return size / blockAlign;
    }
    if (aiff && std::memcmp(h, "COMM", 4) == 0 && got >= 8 + 6) return be32(h + 8 + 2);
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  return 0;
}
}  // namespace

namespace {
std::mutex& openMutex() {
  static std::mutex mu;
  return mu;
}

// libsndfile's name of a container: "RF64 (RIFF 64)", "WAV (Microsoft)".
std::string majorName(int major) {
  SF_FORMAT_INFO info{};
  info.format = major;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) return info.name;
  return Sprintf("format 0x%06X", static_cast<uint64_t>(major));
}

bool plainSamples(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return true;
    default: return false;
  }
}

int bytesPerSample(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 1;
  }
}

// The most sample bytes a plain WAV or an AIFF file holds: its sizes are
// 32-bit, and the header counts too.
constexpr int64_t kClassicDataLimit = 0xFFFFFFFFll - 4096;
}  // namespace

int64_t DataBytes(int sndfileSubtype, int32_t channels, int64_t frames) {
  return frames * channels * bytesPerSample(sndfileSubtype);
}

Error CheckFits(FileFormat f, int sndfileSubtype, int32_t channels, int64_t frames) {
  const int64_t bytes = DataBytes(sndfileSubtype, channels, frames);
  if (f != FileFormat::kAiff || bytes <= kClassicDataLimit) return Error();
  return Errorf("%d frames of %s would take %.2f GiB, more than an AIFF file holds (4 GiB): use .wav (written as "
                "RF64 when it is this long) or .flac",
                frames, SubtypeName(sndfileSubtype), static_cast<double>(bytes) / (1 << 30));
}

Error AudioReader::Open(const std::string& path, AudioReader* out) {
  AudioReader r;
  if (Error err = OpenForReading(path, &r.fd_)) return err;
  // libsndfile closes the descriptor it is given when it fails to open,
  // whatever it was told; closed again here, the number could by then be
  // another thread's file (a batch render). So it gets a copy to own.
  const int copy = ::fcntl(r.fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    const int e = errno;
    return Errorf("cannot read %q: %s", path, ErrnoText(e));
  }
  {
    // libsndfile keeps the reason an open failed in one global: opens take
    // turns, so a batch's file gets its own reason.
    std::lock_guard lock(openMutex());
    r.file_ = sf_open_fd(copy, SFM_READ, &r.info_, SF_TRUE);
    if (r.file_ == nullptr) return Errorf("cannot read %q: %s", path, sf_strerror(nullptr));
  }
  const int major = r.info_.format & SF_FORMAT_TYPEMASK;
  const int subtype = r.info_.format & SF_FORMAT_SUBMASK;
  r.container_ = majorName(major);
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: r.format_ = FileFormat::kWav; break;
    case SF_FORMAT_AIFF: r.format_ = FileFormat::kAiff; break;
    case SF_FORMAT_FLAC: r.format_ = FileFormat::kFlac; break;
    default:
      // Any other container libsndfile reads, when its samples are plain.
      if (!plainSamples(subtype)) {
        return Errorf("%q: %s samples in a %s file are not read here (PCM and floating-point samples are, in any "
                      "container; WAV, AIFF and FLAC files of any kind)",
                      path, SubtypeName(subtype), r.container_);
      }
      r.format_ = major == SF_FORMAT_RF64 || major == SF_FORMAT_W64 ? FileFormat::kWav : FileFormat::kAiff;
      r.foreign_ = true;
  }
  if (r.info_.channels < 1) return Errorf("%q: no channels", path);
  if (r.info_.frames < 0 || r.info_.frames >= SF_COUNT_MAX / 2) {
    // A header that does not say how long the file is (a FLAC stream):
    // the render needs the length before it starts, so count the frames.
    if (Error err = r.countFrames(path)) return err;
  }
  if (r.info_.samplerate < kMinSampleRate || r.info_.samplerate > kMaxSampleRate) {
    return Errorf("%q: a sample rate of %d Hz; hosts run from %d to %d Hz", path, r.info_.samplerate, kMinSampleRate,
                  kMaxSampleRate);
  }
  r.declaredFrames_ = std::max<int64_t>(r.info_.frames, r.foreign_ ? 0 : headerFrames(r.fd_, r.format_));
  *out = std::move(r);
  return Error();
}

Error AudioReader::countFrames(const std::string& path) {
  std::vector<float> chunk(static_cast<size_t>(kFileChunkFrames) * static_cast<size_t>(info_.channels));
  int64_t frames = 0;
  for (sf_count_t n; (n = sf_readf_float(file_, chunk.data(), kFileChunkFrames)) > 0;) frames += n;
  if (sf_error(file_) != SF_ERR_NO_ERROR) return Errorf("cannot read %q: %s", path, sf_strerror(file_));
  info_.frames = frames;
  if (sf_seek(file_, 0, SEEK_SET) == 0) return Error();
  // No way back to the start: open it again.
  sf_close(std::exchange(file_, nullptr));
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || ::lseek(copy, 0, SEEK_SET) != 0) {
    const int e = errno;
    if (copy >= 0) ::close(copy);
    return Errorf("cannot read %q: %s", path, ErrnoText(e));
  }
  SF_INFO again{};
  std::lock_guard lock(openMutex());
  file_ = sf_open_fd(copy, SFM_READ, &again, SF_TRUE);
  if (file_ == nullptr) return Errorf("cannot read %q: %s", path, sf_strerror(nullptr));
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
  framesRead_ += *got;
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
      clippedPeak_(other.clippedPeak_),
      zeroed_(other.zeroed_),
      floatWavFd_(other.floatWavFd_),
      pending_(std::move(other.pending_)) {}
AudioWriter& AudioWriter::operator=(AudioWriter&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(channels_, other.channels_);
  std::swap(scale_, other.scale_);
  std::swap(clipped_, other.clipped_);
  std::swap(clippedPeak_, other.clippedPeak_);
  std::swap(zeroed_, other.zeroed_);
  std::swap(floatWavFd_, other.floatWavFd_);
  std::swap(pending_, other.pending_);
  return *this;
}

Error AudioWriter::Open(int fd, FileFormat format, int subtype, int32_t channels, int32_t sampleRate,
                        int64_t frames, AudioWriter* out) {
  if (Error err = CheckFits(format, subtype, channels, frames)) return err;
  // A WAV file too long for 32-bit sizes is written as RF64, the 64-bit
  // form every reader of long recordings takes.
  const bool rf64 = format == FileFormat::kWav && DataBytes(subtype, channels, frames) > kClassicDataLimit;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = (rf64 ? SF_FORMAT_RF64 : majorOf(format)) | subtype;
  if (!sf_format_check(&info)) {
    return Errorf("%s cannot hold %d channels of this sample format", FormatName(format), channels);
  }
  AudioWriter w;
  // A copy for libsndfile to own, as in AudioReader::Open: the caller's
  // descriptor stays the caller's to close, once.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    const int e = errno;
    return Errorf("cannot write the output: %s", ErrnoText(e));
  }
  {
    std::lock_guard lock(openMutex());
    w.file_ = sf_open_fd(copy, SFM_WRITE, &info, SF_TRUE);
    if (w.file_ == nullptr) return Errorf("cannot write the output: %s", sf_strerror(nullptr));
  }
  // Should it come out shorter after all, a plain WAV file.
  if (rf64) sf_command(w.file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  w.channels_ = channels;
  w.scale_ = integerScale(subtype);
  if (format == FileFormat::kWav && !rf64 && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)) {
    // Without the peak chunk the header ends in padding, which Close uses
    // to give the fmt chunk its extension size.
    sf_command(w.file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    w.floatWavFd_ = fd;
  }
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
      const double x = static_cast<double>(interleaved[i]);
      if (!std::isfinite(x)) {
        // Clipping would make NaN full scale; silence is the lesser harm.
        ++zeroed_;
        pending_.push_back(0.0f);
        continue;
      }
      const double v = x * scale_;
      if (!(v < top && v >= bottom)) {
        ++clipped_;
        clippedPeak_ = std::max(clippedPeak_, std::fabs(x));
      }
      pending_.push_back(static_cast<float>(v));
    }
  } else {
    pending_.insert(pending_.end(), interleaved, interleaved + n);
  }
  if (pending_.size() >= static_cast<size_t>(kFileChunkFrames * channels_)) return Flush();
  return Error();
}

Error AudioWriter::Flush() {
  const auto frames = static_cast<sf_count_t>(pending_.size() / static_cast<size_t>(channels_));
  if (frames > 0 && sf_writef_float(file_, pending_.data(), frames) != frames) {
    return Errorf("write: %s", sf_strerror(file_));
  }
  pending_.clear();  // keeps its capacity
  return Error();
}

Error AudioWriter::Close() {
  if (file_ == nullptr) return Error();
  if (Error err = Flush()) return err;
  SNDFILE* f = std::exchange(file_, nullptr);
  if (const int rc = sf_close(f); rc != 0) return Errorf("close: %s", sf_error_number(rc));
  if (floatWavFd_ >= 0) return extendFmtChunk(floatWavFd_);
  return Error();
}

// libsndfile writes a floating-point WAV's fmt chunk in 16 bytes, without
// the extension size (cbSize) that every format but PCM carries; readers
// such as sox warn about it. Its header is "fmt " (16), "fact" (4), "PAD "
// (24), "data": the fmt chunk grows to 18 bytes with cbSize 0 and the
// padding shrinks by as much, so the samples stay where they are. Any other
// layout is left alone.
Error AudioWriter::extendFmtChunk(int fd) {
  uint8_t h[84];
  if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return Error();
  const bool expected = std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
                        le32(h + 16) == 16 && le16(h + 20) == 3 && std::memcmp(h + 36, "fact", 4) == 0 &&
                        le32(h + 40) == 4 && std::memcmp(h + 48, "PAD ", 4) == 0 && le32(h + 52) == 24 &&
                        std::memcmp(h + 80, "data", 4) == 0;
  if (!expected) return Error();
  uint8_t header[68] = {};
  std::memcpy(header, "fmt \x12\0\0\0", 8);
  std::memcpy(header + 8, h + 20, 16);       // the format fields
  std::memcpy(header + 26, h + 36, 12);      // the fact chunk, after cbSize 0
  std::memcpy(header + 38, "PAD \x16\0\0\0", 8);  // 22 bytes of padding
  if (::pwrite(fd, header, sizeof header, 12) != static_cast<ssize_t>(sizeof header)) {
    const int e = errno;
    return Errorf("write the header: %s", ErrnoText(e));
  }
  return Error();
}

}  // namespace corvex::cli
