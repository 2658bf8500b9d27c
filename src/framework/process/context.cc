#include "framework/process/context.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/param/parameter.h"
#include "framework/param/registry.h"

namespace corvex::process {

int32_t parameterChangeCapacity(int32_t maxBlockSize) {
  return std::clamp(maxBlockSize, kMinParameterChanges, kMaxParameterChanges);
}

Context::Context(int32_t maxBlockSize, param::Registry* params)
    : params_(params),
      paramChanges_(static_cast<size_t>(parameterChangeCapacity(maxBlockSize))),
      sortScratch_(paramChanges_.size()),
      changeCapacity_(static_cast<int64_t>(paramChanges_.size())),
      overflow_(params != nullptr ? static_cast<size_t>(params->Count()) : 0) {
  sampleIn_.reserve(kSampleScratchCapacity);
  sampleOut_.reserve(kSampleScratchCapacity);
  eventScratch_.reserve(kEventScratchCapacity);
  dispatchScratch_.reserve(kEventScratchCapacity);
}

Context::~Context() = default;

int64_t Context::NumSamples() const {
  if (hasNumSamples_) return numSamples_;
  if (!Input.empty() && !Input.front().empty()) return static_cast<int64_t>(Input.front().size());
  if (!Output.empty()) return static_cast<int64_t>(Output.front().size());
  return 0;
}

int32_t Context::numSamplesInt32() const {
  return static_cast<int32_t>(
      std::min<int64_t>(NumSamples(), std::numeric_limits<int32_t>::max()));
}

void Context::Clear() {
  for (ChannelView view : Output) std::fill(view.begin(), view.end(), 0.0f);
}

void Context::ResetParameterChanges() {
  changeCount_ = 0;
  fullIndexed_ = false;
  overflowCount_ = 0;
  coalescedCount_ = 0;
  droppedCount_ = 0;
  fullProbes_ = 0;
}

// A full array only coalesces, so its IDs and their places stay fixed until
// the next reset or sort: one index of (ID, place) sorted by ID, latest
// place first, answers every further point in O(log n), whether the ID has
// an entry, is registered or not. Built in the sort scratch, which the sort
// needs only after collection. No allocation.
void Context::indexFullParameterChanges() {
  const size_t n = static_cast<size_t>(changeCount_);
  for (size_t i = 0; i < n; ++i) {
    sortScratch_[i] = ParameterChange{paramChanges_[i].ParamID, 0.0, static_cast<int64_t>(i)};
  }
  int64_t probes = 0;  // a local, so the count stays in a register
  std::sort(sortScratch_.begin(), sortScratch_.begin() + static_cast<ptrdiff_t>(n),
            [&probes](const ParameterChange& a, const ParameterChange& b) {
              ++probes;
              return a.ParamID != b.ParamID ? a.ParamID < b.ParamID : a.SampleOffset > b.SampleOffset;
            });
  fullProbes_ += probes;
  fullIndexed_ = true;
  lastFull_.valid = false;
}

void Context::addToFullParameterChanges(uint32_t id, double value, int64_t sampleOffset) {
  // Full: fold into the latest point of the same parameter, so its final
  // value still arrives; a parameter without an entry loses the point.
  if (!fullIndexed_) indexFullParameterChanges();
  // A queue's points share one ID: the last answer usually serves again.
  if (id != lastFull_.id || !lastFull_.valid) {
    const auto indexEnd = sortScratch_.begin() + static_cast<ptrdiff_t>(changeCount_);
    int64_t probes = 0;
    const auto found = std::lower_bound(sortScratch_.begin(), indexEnd, id,
                                        [&probes](const ParameterChange& e, uint32_t key) {
                                          ++probes;
                                          return e.ParamID < key;
                                        });
    fullProbes_ += probes;
    lastFull_ = {id, found != indexEnd && found->ParamID == id ? found->SampleOffset : -1, true};
  }
  if (lastFull_.place >= 0) {
    ParameterChange& change = paramChanges_[static_cast<size_t>(lastFull_.place)];
    change.Value = value;
    change.SampleOffset = sampleOffset;
    ++coalescedCount_;
    return;
  }
  ++droppedCount_;
  // Its last value must still arrive: keep it aside, once per parameter.
  // Unknown IDs would change nothing, so they take no slot.
  if (params_ == nullptr || !params_->Has(id)) return;
  for (int64_t i = 0; i < overflowCount_; ++i) {
    ParameterChange& kept = overflow_[static_cast<size_t>(i)];
    if (kept.ParamID == id) {
      kept.Value = value;
      kept.SampleOffset = sampleOffset;
      return;
    }
  }
  if (overflowCount_ < static_cast<int64_t>(overflow_.size())) {
    overflow_[static_cast<size_t>(overflowCount_++)] = ParameterChange{id, value, sampleOffset};
  }
}

std::span<const ParameterChange> Context::GetParameterChanges() const {
  return {paramChanges_.data(), static_cast<size_t>(changeCount_)};
}

namespace {

// Stable: an entry moves only past strictly later offsets.
void insertionSort(ParameterChange* first, ParameterChange* last) {
  for (ParameterChange* i = first + (first != last); i < last; ++i) {
    ParameterChange item = *i;
    ParameterChange* j = i;
    while (j > first && (j - 1)->SampleOffset > item.SampleOffset) {
      *j = *(j - 1);
      --j;
    }
    *j = item;
  }
}

// Stable: on equal offsets the left run goes first.
void merge(const ParameterChange* src, size_t lo, size_t mid, size_t hi, ParameterChange* dst) {
  size_t left = lo;
  size_t right = mid;
  size_t out = lo;
  while (left < mid && right < hi) {
    dst[out++] = src[right].SampleOffset < src[left].SampleOffset ? src[right++] : src[left++];
  }
  while (left < mid) dst[out++] = src[left++];
  while (right < hi) dst[out++] = src[right++];
}

constexpr size_t kInsertionRun = 16;

}  // namespace

void Context::SortParameterChanges() {
  fullIndexed_ = false;  // places move, and the merge reuses the scratch
  const size_t n = static_cast<size_t>(changeCount_);
  if (n < 2) return;
  ParameterChange* changes = paramChanges_.data();
  // Most blocks arrive ordered already (one automated parameter).
  bool ordered = true;
  for (size_t i = 1; i < n && ordered; ++i) {
    ordered = changes[i - 1].SampleOffset <= changes[i].SampleOffset;
  }
  if (ordered) return;
  if (n <= 2 * kInsertionRun) {
    insertionSort(changes, changes + n);
    return;
  }
  mergeSortParameterChanges();
}

// Bottom-up merge sort between the live entries and the scratch reserved at
// construction: O(n log n) for a full array of 16384 points, no allocation.
void Context::mergeSortParameterChanges() {
  const size_t n = static_cast<size_t>(changeCount_);
  ParameterChange* src = paramChanges_.data();
  ParameterChange* dst = sortScratch_.data();
  for (size_t lo = 0; lo < n; lo += kInsertionRun) {
    insertionSort(src + lo, src + std::min(lo + kInsertionRun, n));
  }
  for (size_t width = kInsertionRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      merge(src, lo, mid, hi, dst);
    }
    std::swap(src, dst);
  }
  if (src != paramChanges_.data()) std::copy(src, src + n, paramChanges_.data());
}

void Context::ApplyParameterChange(uint32_t id, int64_t /*sampleOffset*/, double value) {
  if (params_ == nullptr) return;
  if (param::Parameter* parameter = params_->Find(id)) parameter->SetNormalized(value);
}

void Context::fillDeferredInput() const {
  InputEventSource* source = deferredInput_;
  deferredInput_ = nullptr;  // before the fill, which uses the queue itself
  source->FillInputEvents(const_cast<Context&>(*this));
}

double Context::Param(uint32_t id) const {
  return params_ ? params_->GetNormalized(id).first : 0.0;
}

double Context::ParamPlain(uint32_t id) const {
  return params_ ? params_->GetPlain(id).first : 0.0;
}

void Context::CopyInputToOutput() {
  const size_t channels = std::min(Input.size(), Output.size());
  const size_t limit = static_cast<size_t>(NumSamples());
  for (size_t i = 0; i < channels; ++i) {
    const size_t count = std::min({limit, Input[i].size(), Output[i].size()});
    // memmove: hosts may process in place, input and output sharing memory.
    if (count > 0 && Input[i].data() != Output[i].data()) {
      std::memmove(Output[i].data(), Input[i].data(), count * sizeof(float));
    }
  }
}

void MultiBusContext::ClearAllOutputs() {
  for (BusBuffers& buffers : OutputBuses) {
    for (ChannelView view : buffers.Channels) std::fill(view.begin(), view.end(), 0.0f);
  }
}

std::shared_ptr<Context> NewContext(int32_t maxBlockSize, param::Registry* params) {
  return std::make_shared<Context>(maxBlockSize, params);
}

MultiBusContext* NewMultiBusContext(Context& context, const bus::Configuration* config) {
  auto buses = std::make_unique<MultiBusContext>();
  buses->Context = &context;
  buses->BusConfig = config;
  context.Buses = std::move(buses);
  return context.Buses.get();
}

}  // namespace corvex::process
