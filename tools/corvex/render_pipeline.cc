#include "corvex/render_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/format.h"
#include "corvex/file_io.h"

namespace corvex::cli {

namespace {
// Blocks in flight per direction: eight file chunks' worth (32 x 4096
// frames, 1 MiB in stereo), to ride out a slow disk call and to keep the
// wake-ups few: on a virtual machine waking a sleeping thread costs the
// waker several microseconds, so the plug-in's thread should issue one per
// tens of thousands of frames, not per block.
constexpr int64_t kBlockFrames = 4096;
constexpr size_t kRingBlocks = 8 * kFileChunkFrames / kBlockFrames;
constexpr int64_t kWriteBackBytes = int64_t{2} << 20;
}  // namespace

BlockRing::BlockRing(size_t blocks, size_t samplesPerBlock, bool consumerPrepares)
    // new float[] leaves the memory as the kernel mapped it: untouched.
    : memory_(new float[blocks * samplesPerBlock]),
      blocks_(blocks),
      samplesPerBlock_(samplesPerBlock),
      usable_(consumerPrepares ? 0 : blocks),
      wakeProducer_(std::max<size_t>(blocks * 3 / 4, 1)),
      wakeConsumer_(std::max<size_t>(blocks * 3 / 4, 1)) {
  for (size_t i = 0; i < blocks; ++i) blocks_[i].samples = memory_.get() + i * samplesPerBlock;
}

void BlockRing::Prepare() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    std::fill_n(blocks_[i].samples, samplesPerBlock_, 0.0f);
    bool wake, done;
    {
      std::lock_guard lock(mu_);
      usable_ = i + 1;
      wake = producerWaits_;
      done = lastFilled_;  // a short stream needs no more
    }
    if (wake) changed_.notify_all();
    if (done) return;
  }
}

BlockRing::Block* BlockRing::Free() {
  std::unique_lock lock(mu_);
  producerWaits_ = true;
  changed_.wait(lock, [&] { return stopped_ || count_ < std::min(usable_, blocks_.size()); });
  producerWaits_ = false;
  if (stopped_) return nullptr;
  return &blocks_[(head_ + count_) % blocks_.size()];
}

void BlockRing::Fill() {
  bool wake;
  {
    std::lock_guard lock(mu_);
    ++count_;
    const Block& b = blocks_[(head_ + count_ - 1) % blocks_.size()];
    lastFilled_ = lastFilled_ || b.last;
    wake = consumerWaits_ && (count_ >= wakeConsumer_ || b.last);
  }
  if (wake) changed_.notify_all();
}

BlockRing::Block* BlockRing::Filled() {
  std::unique_lock lock(mu_);
  consumerWaits_ = true;
  changed_.wait(lock, [&] { return count_ > 0; });
  consumerWaits_ = false;
  return &blocks_[head_];
}

void BlockRing::Release() {
  bool wake;
  {
    std::lock_guard lock(mu_);
    head_ = (head_ + 1) % blocks_.size();
    --count_;
    wake = producerWaits_ && usable_ - count_ >= wakeProducer_;
  }
  if (wake) changed_.notify_all();
}

void BlockRing::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void NonFiniteSamples::Scan(const float* interleaved, int64_t frames, int32_t channels, int64_t firstFrameOfBlock) {
  const auto n = static_cast<size_t>(frames * channels);
  // A pass the compiler vectorises finds whether there is any (an exponent
  // of all ones); only then the exact count and the first frame.
  uint32_t any = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, interleaved + i, sizeof bits);
    any |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
  }
  if (any == 0) return;
  for (size_t i = 0; i < n; ++i) {
    if (std::isfinite(interleaved[i])) continue;
    if (count++ == 0) firstFrame = firstFrameOfBlock + static_cast<int64_t>(i / static_cast<size_t>(channels));
  }
}

namespace {

// dst[i] = src[i * stride], a constant stride for the usual layouts so the
// compiler can vectorise it.
void gather(const float* src, size_t stride, float* dst, size_t n) {
  switch (stride) {
    case 1:
      std::copy_n(src, n, dst);
      return;
    case 2:
      for (size_t i = 0; i < n; ++i) dst[i] = src[2 * i];
      return;
    default:
      for (size_t i = 0; i < n; ++i) dst[i] = src[i * stride];
  }
}

// dst[i * stride] = src[i], likewise.
void scatter(const float* src, float* dst, size_t stride, size_t n) {
  switch (stride) {
    case 1:
      std::copy_n(src, n, dst);
      return;
    case 2:
      for (size_t i = 0; i < n; ++i) dst[2 * i] = src[i];
      return;
    default:
      for (size_t i = 0; i < n; ++i) dst[i * stride] = src[i];
  }
}

}  // namespace

InputStream::InputStream(AudioReader& reader, int32_t channels)
    : reader_(reader),
      fileChannels_(reader.channels()),
      channels_(channels),
      ring_(kRingBlocks, static_cast<size_t>(kBlockFrames) * static_cast<size_t>(std::max(channels, 1))),
      thread_([this] { readAll(); }) {}

InputStream::~InputStream() { (void)Close(); }

NonFiniteSamples InputStream::Close() {
  if (thread_.joinable()) {
    releaseViewed();
    ring_.Stop();
    thread_.join();
  }
  return nonFinite_;
}

// Block after block up to the end or the first failure, which goes in the
// last block.
void InputStream::readAll() {
  const auto fileChannels = static_cast<size_t>(fileChannels_);
  std::vector<float> interleaved(static_cast<size_t>(kBlockFrames) * fileChannels);
  int64_t position = 0;
  for (;;) {
    BlockRing::Block* b = ring_.Free();
    if (b == nullptr) return;  // the consumer stopped
    int64_t got = 0;
    b->err = reader_.Read(interleaved.data(), kBlockFrames, &got);
    if (b->err) got = 0;
    nonFinite_.Scan(interleaved.data(), got, fileChannels_, position);
    position += got;
    for (int32_t c = 0; c < channels_; ++c) {
      const size_t src = fileChannels == 1 ? 0 : static_cast<size_t>(c);
      gather(interleaved.data() + src, fileChannels,
             b->samples + static_cast<size_t>(c) * static_cast<size_t>(kBlockFrames), static_cast<size_t>(got));
    }
    b->frames = got;
    b->last = b->err || got < kBlockFrames;
    ring_.Fill();
    if (b->last) return;
  }
}

void InputStream::releaseViewed() {
  if (!viewed_) return;
  viewed_ = false;
  ended_ = current_->last;
  current_ = nullptr;
  ring_.Release();
}

bool InputStream::View(int64_t frames, const float** channels) {
  releaseViewed();
  if (ended_) return false;
  if (current_ == nullptr) {
    current_ = ring_.Filled();
    at_ = 0;
  }
  if (current_->err || current_->frames - at_ < frames) return false;
  for (int32_t c = 0; c < channels_; ++c) {
    channels[c] = current_->samples + static_cast<size_t>(c) * static_cast<size_t>(kBlockFrames) + at_;
  }
  at_ += frames;
  viewed_ = at_ == current_->frames;
  return true;
}

Error InputStream::Read(float* const* channels, int64_t frames, int64_t* got) {
  releaseViewed();
  int64_t done = 0;
  *got = 0;
  while (done < frames && !ended_) {
    if (current_ == nullptr) {
      current_ = ring_.Filled();
      at_ = 0;
    }
    const int64_t take = std::min(frames - done, current_->frames - at_);
    for (int32_t c = 0; c < channels_; ++c) {
      const float* src = current_->samples + static_cast<size_t>(c) * static_cast<size_t>(kBlockFrames);
      std::copy_n(src + at_, take, channels[c] + done);
    }
    at_ += take;
    done += take;
    if (at_ == current_->frames) {
      ended_ = current_->last;
      const Error err = current_->err;
      current_ = nullptr;
      ring_.Release();
      if (err) return err;
    }
  }
  *got = done;
  return Error();
}

OutputStream::OutputStream(AudioWriter& writer, int32_t channels, int fd)
    : writer_(writer),
      channels_(channels),
      fd_(fd),
      ring_(kRingBlocks, static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels), true),
      thread_([this] { writeAll(); }) {}

OutputStream::~OutputStream() { (void)Finish(); }

// Every block in order; after a failure the rest are only given back.
void OutputStream::writeAll() {
  ring_.Prepare();
  const auto channels = static_cast<size_t>(channels_);
  int64_t unsynced = 0;  // bytes (as floats) written since the last write-back started
  std::vector<float> interleaved(static_cast<size_t>(kBlockFrames) * channels);
  int64_t position = 0;
  for (;;) {
    BlockRing::Block* b = ring_.Filled();
    const bool last = b->last;
    bool failed;
    {
      std::lock_guard lock(errMu_);
      failed = static_cast<bool>(err_);
    }
    if (!failed && b->frames > 0) {
      const auto frames = static_cast<size_t>(b->frames);
      for (size_t c = 0; c < channels; ++c) {
        scatter(b->samples + c * static_cast<size_t>(kBlockFrames), interleaved.data() + c, channels, frames);
      }
      nonFinite_.Scan(interleaved.data(), b->frames, channels_, position);
      position += b->frames;
      if (Error e = writer_.Write(interleaved.data(), b->frames)) {
        std::lock_guard lock(errMu_);
        err_ = e;
      } else if (fd_ >= 0 && (unsynced += b->frames * channels_ * 4) >= kWriteBackBytes) {
        // Only starts the write-back of dirty pages; its result changes
        // nothing (the closing sync reports what matters).
        (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced = 0;
      }
    }
    ring_.Release();
    if (last) break;
  }
  // The samples go to the disk here, on the file's thread and outside
  // errMu_, while the plug-in's thread stops the plug-in; the closing sync
  // is then left with the header. A failure here (a full disk found late)
  // is the writer's.
  {
    std::lock_guard lock(errMu_);
    if (fd_ < 0 || err_) return;
  }
  Error e = writer_.Flush();
  if (!e && ::fdatasync(fd_) != 0) e = Errorf("write to the disk: %s", ErrnoText(errno));
  std::lock_guard lock(errMu_);
  if (e) err_ = e;
}

Error OutputStream::hand(bool last) {
  current_->last = last;
  current_ = nullptr;
  ring_.Fill();
  std::lock_guard lock(errMu_);
  return err_;
}

Error OutputStream::Write(const float* const* channels, int64_t offset, int64_t frames) {
  if (finished_) return Error::New("write after the output stream finished");
  int64_t done = 0;
  while (done < frames) {
    if (current_ == nullptr) {
      current_ = ring_.Free();
      current_->frames = 0;
    }
    const int64_t take = std::min(frames - done, kBlockFrames - current_->frames);
    for (int32_t c = 0; c < channels_; ++c) {
      float* dst = current_->samples + static_cast<size_t>(c) * static_cast<size_t>(kBlockFrames);
      std::copy_n(channels[c] + offset + done, take, dst + current_->frames);
    }
    current_->frames += take;
    done += take;
    if (current_->frames == kBlockFrames) {
      if (Error err = hand(false)) return err;
    }
  }
  std::lock_guard lock(errMu_);
  return err_;
}

bool OutputStream::Reserve(int64_t frames, float** channels) {
  if (finished_) return false;
  if (current_ == nullptr) {
    current_ = ring_.Free();
    current_->frames = 0;
  }
  if (kBlockFrames - current_->frames < frames) return false;
  for (int32_t c = 0; c < channels_; ++c) {
    channels[c] = current_->samples + static_cast<size_t>(c) * static_cast<size_t>(kBlockFrames) + current_->frames;
  }
  return true;
}

Error OutputStream::Commit(int64_t frames) {
  current_->frames += frames;
  if (current_->frames == kBlockFrames) return hand(false);
  std::lock_guard lock(errMu_);
  return err_;
}

Error OutputStream::Finish() {
  if (!finished_) {
    finished_ = true;
    if (current_ == nullptr) {
      current_ = ring_.Free();
      current_->frames = 0;
    }
    (void)hand(true);
    thread_.join();
  }
  std::lock_guard lock(errMu_);
  return err_;
}

}  // namespace corvex::cli
