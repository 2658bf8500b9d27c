// IAudioProcessor and the records of a process call.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IParameterChanges;
struct IEventList;

// ProcessSetup::symbolicSampleSize, ProcessData::symbolicSampleSize
inline constexpr int32_t kSample32 = 0;
// The value also picks the AudioBusBuffers member: with kSample32 the channels are float, with
// this one double.
inline constexpr int32_t kSample64 = 1;
// ProcessSetup::processMode, ProcessData::processMode
inline constexpr int32_t kRealtime = 0;
inline constexpr int32_t kPrefetch = 1;
inline constexpr int32_t kOffline = 2;
// SpeakerArrangement (one bit per speaker)
inline constexpr SpeakerArrangement kEmpty = 0;
// Mono is a bit of its own, 1 << 19, not the first bit of kStereo. Counting set bits gives the
// channels: 0x80000 has one, 3 has two.
inline constexpr SpeakerArrangement kMono = 0x80000;
inline constexpr SpeakerArrangement kStereo = 3;

// Three 4-byte fields end at 12, and the double is aligned to 8, so four bytes of padding put
// sampleRate at 16.
struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  double sampleRate;
};
// The host is compiled separately and reads these records by offset, so the asserts stop the build
// if a field is moved, added or resized.
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

// Padding after numChannels brings silenceFlags to 8. Two silent channels out of two give 0b11 =
// 3; the 64 bits cover channels 0 to 63.
struct AudioBusBuffers {
  int32_t numChannels;
  uint64_t silenceFlags;  // bit n: channel n is silent
  // One slot; which member is meant follows symbolicSampleSize.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

// ProcessContext::state bits: which fields hold valid values.
inline constexpr uint32_t kPlaying = 2;
// Like kPlaying, this bit and kRecording tell what the transport is doing; the bits from
// kSystemTimeValid up mark fields as filled. A state of 1538 = 2 + 512 + 1024 means playing, with
// projectTimeMusic and tempo valid.
inline constexpr uint32_t kCycleActive = 4;
inline constexpr uint32_t kRecording = 8;
inline constexpr uint32_t kSystemTimeValid = 256;
inline constexpr uint32_t kProjectTimeMusicValid = 512;
inline constexpr uint32_t kTempoValid = 1024;
inline constexpr uint32_t kBarPositionValid = 2048;
inline constexpr uint32_t kCycleValid = 4096;
inline constexpr uint32_t kTimeSigValid = 8192;
// Covers two fields, smpteOffsetSubframes and frameRate.
inline constexpr uint32_t kSmpteValid = 16384;
inline constexpr uint32_t kClockValid = 32768;
inline constexpr uint32_t kContTimeValid = 131072;
inline constexpr uint32_t kChordValid = 262144;

struct Chord {
  uint8_t keyNote;
  uint8_t rootNote;
  int16_t chordMask;
};
static_assert(sizeof(Chord) == 4);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);

struct FrameRate {
  uint32_t framesPerSecond;
  uint32_t flags;
};
static_assert(sizeof(FrameRate) == 8);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);

// state takes 4 bytes and 4 of padding, nine 8-byte fields run from 8 to 80, and the rest ends at
// 108, rounded up to 112. sampleRate and projectTimeSamples have no validity bit above; a field
// that has one is meaningful only when it is set.
struct ProcessContext {
  uint32_t state;
  double sampleRate;
  int64_t projectTimeSamples;
  int64_t systemTime;
  int64_t continousTimeSamples;  // the published spelling
  double projectTimeMusic;
  double barPositionMusic;
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  Chord chord;
  int32_t smpteOffsetSubframes;
  FrameRate frameRate;
  int32_t samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, state) == 0);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// Five 4-byte fields end at 20, padding reaches 24, and seven 8-byte pointers give 80. With 4-byte
// pointers the size would differ, so a 32-bit build stops at the asserts.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;   // entries of `inputs`
  int32_t numOutputs;  // entries of `outputs`
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  // May be null in VST3, so test it before reading a field.
  ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// Slot order is the binary contract: callers find a function by its position, not its name. The
// first three slots are the FUnknown ones, and self is passed explicitly since these are plain
// function pointers.
struct IAudioProcessorVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32_t numIns,
                                SpeakerArrangement* outputs, int32_t numOuts);
  tresult (*getBusArrangement)(void* self, BusDirection dir, int32_t index,
                               SpeakerArrangement* arr);
  tresult (*canProcessSampleSize)(void* self, int32_t symbolicSampleSize);
  uint32_t (*getLatencySamples)(void* self);
  tresult (*setupProcessing)(void* self, ProcessSetup* setup);
  tresult (*setProcessing)(void* self, TBool state);
  // numSamples may be 0 in VST3, when the host only delivers parameter changes, and must not
  // exceed the maxSamplesPerBlock given to setupProcessing.
  tresult (*process)(void* self, ProcessData* data);
  uint32_t (*getTailSamples)(void* self);
};
// Offsets are counted in pointers, so these hold at any pointer width, unlike the byte counts for
// ProcessData.
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 3 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == 4 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == 5 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == 6 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 7 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == 8 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, process) == 9 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 10 * sizeof(void*));
static_assert(sizeof(IAudioProcessorVtbl) == 11 * sizeof(void*));

// An interface pointer addresses this record, so vtbl must stay the first member.
struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
};

}  // namespace vst3
