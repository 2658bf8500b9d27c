// The render's file work beside its audio work: a reader thread decodes the
// input and a writer thread encodes the output, each through a ring of
// blocks allocated up front, so the thread that drives the plug-in never
// waits on the disk while there is a block to take or a slot to fill. The
// plug-in may process straight out of and into the ring's blocks (View,
// Reserve) when a process call's frames lie in one block.
//
//   InputStream in(reader, 2);        // starts reading at once
//   in.Read(channels, n, &got);       // planar frames, as the plug-in takes them
//   OutputStream out(writer, 2, fd);
//   out.Write(channels, 0, n);        // planar frames, as the plug-in gives them
//   out.Finish();                     // all written; the writer's error
//
// The (de)interleaving and the scan for non-finite samples happen on the
// file threads too. One thread uses a stream's side (Read and Close, or
// Write and Finish); the file object belongs to the stream's thread until
// the stream is closed, finished or destroyed. The frames reach the files
// in the order of the plain loop, so the bytes in and out are the same.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.h"
#include "corvex/audio_file.h"

namespace corvex::cli {

// A fixed ring of blocks of planar frames, handed from a producer thread to
// a consumer thread. Nothing allocates after construction, and construction
// touches none of the blocks' memory: its pages are first touched (and
// faulted in) by whichever file thread writes them first, not by the thread
// that drives the plug-in. A side that waits is woken only once three
// quarters of the ring are ready for it (or the last block is), so either
// thread pays a wake-up and a sleep per three quarters of a ring, not per
// block.
class BlockRing {
 public:
  // With `consumerPrepares`, the producer gets a block only once the
  // consumer has Prepared it (the output ring: its file thread touches the
  // memory the plug-in is to write into).
  BlockRing(size_t blocks, size_t samplesPerBlock, bool consumerPrepares = false);

  struct Block {
    float* samples = nullptr;  // samplesPerBlock of them, not initialised
    int64_t frames = 0;        // frames in use
    bool last = false;         // nothing follows this block
    Error err;                 // the producer's failure, with `last`
  };

  // Producer: a free block to fill (waits while all are full), then hands
  // it over. Null once the consumer has stopped.
  Block* Free();
  void Fill();
  // Consumer: the oldest filled block (waits for one), then gives it back.
  Block* Filled();
  void Release();
  // Consumer, before anything else: touches every block's memory in turn,
  // each handed to the producer as soon as it is, until all are or the
  // producer has filled its last block.
  void Prepare();
  // The consumer gives up: the producer's waits return.
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::unique_ptr<float[]> memory_;
  std::vector<Block> blocks_;
  size_t samplesPerBlock_;
  size_t head_ = 0;   // the next block the consumer takes
  size_t count_ = 0;  // filled blocks, from head_
  size_t usable_;     // blocks the producer may use (all, or those Prepared)
  bool stopped_ = false;
  bool lastFilled_ = false;  // the producer is done
  bool producerWaits_ = false;
  bool consumerWaits_ = false;
  size_t wakeProducer_;  // free blocks that wake a waiting producer
  size_t wakeConsumer_;  // filled blocks that wake a waiting consumer
};

// Non-finite samples of a stream: how many, and the frame of the first.
struct NonFiniteSamples {
  int64_t count = 0;
  int64_t firstFrame = -1;
  // Counts those of `frames` interleaved frames that start at `firstFrameOfBlock`.
  void Scan(const float* interleaved, int64_t frames, int32_t channels, int64_t firstFrameOfBlock);
};

class InputStream {
 public:
  // Reads `reader` to its end on a thread of its own, in blocks of
  // a few thousand frames, counts its non-finite samples and spreads the
  // frames over `channels` planar channels (a mono file feeds every one;
  // otherwise channel c is the file's channel c); `reader` must outlive the
  // stream.
  InputStream(AudioReader& reader, int32_t channels);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Up to `frames` frames into channels[0..channels), the count in *got
  // (less only at the end); the reader's error when it failed there.
  Error Read(float* const* channels, int64_t frames, int64_t* got);
  // `frames` frames without a copy: channels[c] points into the ring, valid
  // until the next call. False (nothing taken) when they are not all in
  // one block; Read then copies them.
  bool View(int64_t frames, const float** channels);
  // Stops reading; the non-finite samples of everything read.
  NonFiniteSamples Close();

 private:
  void readAll();
  // Gives back the block a View used up.
  void releaseViewed();

  AudioReader& reader_;
  int32_t fileChannels_;
  int32_t channels_;
  BlockRing ring_;
  BlockRing::Block* current_ = nullptr;
  int64_t at_ = 0;  // frames of current_ handed out
  bool ended_ = false;
  bool viewed_ = false;  // current_ is used up by a View, given back on the next call
  NonFiniteSamples nonFinite_;  // the reading thread's until it has ended
  std::thread thread_;
};

class OutputStream {
 public:
  // Interleaves `channels` planar channels, counts their non-finite samples
  // and writes them to `writer`, on a thread of its own; `writer` must
  // outlive the stream and may be used again after Finish. With the file's
  // descriptor `fd` the thread also starts the disk write-back of what it
  // wrote, every 2 MiB, and syncs the samples once the last block is
  // written, so the closing sync finds little left to wait for.
  OutputStream(AudioWriter& writer, int32_t channels, int fd = -1);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Queues `frames` frames of channels[c] + offset; the writer's first
  // error, once it has failed.
  Error Write(const float* const* channels, int64_t offset, int64_t frames);
  // Room for `frames` frames in the ring without a copy: channels[c] points
  // there, for the caller to fill before Commit(frames). False when they do
  // not fit the current block; Write then copies them.
  bool Reserve(int64_t frames, float** channels);
  Error Commit(int64_t frames);
  // Waits until every queued frame is written; the writer's first error.
  Error Finish();
  // The non-finite samples written; complete after Finish.
  const NonFiniteSamples& nonFinite() const { return nonFinite_; }

 private:
  void writeAll();
  Error hand(bool last);

  AudioWriter& writer_;
  int32_t channels_;
  int fd_;
  BlockRing ring_;
  BlockRing::Block* current_ = nullptr;
  std::mutex errMu_;
  Error err_;  // the writer thread's first failure
  bool finished_ = false;
  NonFiniteSamples nonFinite_;  // the writing thread's until Finish
  std::thread thread_;
};

}  // namespace corvex::cli
