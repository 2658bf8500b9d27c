/*
 * Answers a plug-in's parameter change calls from plain vectors. ParameterChanges keeps two lists:
 * pool_ owns the queues, queues_ holds raw pointers in the order a plug-in sees. Clear empties the
 * second and leaves the first, so AddQueue can hand out old queues again. addParameterData and
 * addPoint end in the same AddQueue and AddPoint that a host uses, so both sides fill one state.
 */
#include "hostlib/parameter_changes.h"

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

ParamValueQueue::ParamValueQueue(uint32_t id) : id_(id) {
  static const ::vst3::IParamValueQueueVtbl vtbl = {query,         addRef,   release, getParameterId,
                                                    getPointCount, getPoint, addPoint};
  face_ = {{&vtbl}, this};
}

ParamValueQueue& ParamValueQueue::AddPoint(int32_t sampleOffset, double value) {
  // Points stay in call order; nothing here sorts them by offset.
  points_.push_back({sampleOffset, value, false});
  return *this;
}

ParamValueQueue& ParamValueQueue::AddFailingPoint() {
  points_.push_back({0, 0, true});
  return *this;
}

::vst3::tresult ParamValueQueue::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIParamValueQueueIID.matches(iid)) return ::vst3::kNoInterface;
  *out = self;
  return ::vst3::kResultOk;
}

::vst3::ParamID ParamValueQueue::getParameterId(void* self) { return of(self)->id_; }

int32_t ParamValueQueue::getPointCount(void* self) { return static_cast<int32_t>(of(self)->points_.size()); }

::vst3::tresult ParamValueQueue::getPoint(void* self, int32_t index, int32_t* sampleOffset, ::vst3::ParamValue* value) {
  const auto& points = of(self)->points_;
  // A failing point still counts in getPointCount, so a plug-in looping over the count meets the
  // refusal at that index.
  if (index < 0 || static_cast<size_t>(index) >= points.size() || points[index].fails) return ::vst3::kResultFalse;
  if (sampleOffset == nullptr || value == nullptr) return ::vst3::kInvalidArgument;
  *sampleOffset = points[index].offset;
  *value = points[index].value;
  return ::vst3::kResultOk;
}

::vst3::tresult ParamValueQueue::addPoint(void* self, int32_t sampleOffset, ::vst3::ParamValue value, int32_t* index) {
  ParamValueQueue* q = of(self);
  q->AddPoint(sampleOffset, value);
  if (index != nullptr) *index = static_cast<int32_t>(q->points_.size()) - 1;
  return ::vst3::kResultOk;
}

ParameterChanges::ParameterChanges() {
  static const ::vst3::IParameterChangesVtbl vtbl = {query, addRef, release, getParameterCount, getParameterData,
                                                     addParameterData};
  face_ = {{&vtbl}, this};
}

ParamValueQueue& ParameterChanges::AddQueue(uint32_t id) {
  // used_ can be smaller than queues_.size(), because null entries take an index but no pooled
  // queue. The unique_ptr keeps a queue's address fixed when pool_ grows, so the pointers in
  // queues_ stay valid.
  if (used_ == pool_.size()) pool_.push_back(std::make_unique<ParamValueQueue>(id));
  ParamValueQueue* q = pool_[used_++].get();
  // Drops points left from before Clear but keeps their capacity, which is what spares allocation
  // later.
  q->Reuse(id);
  queues_.push_back(q);
  return *q;
}

// `queues` must also count null entries, which take room in queues_.
void ParameterChanges::Reserve(size_t queues, size_t pointsPerQueue) {
  queues_.reserve(queues);
  while (pool_.size() < queues) pool_.push_back(std::make_unique<ParamValueQueue>(0));
  for (auto& q : pool_) q->Reserve(pointsPerQueue);
}

int64_t ParameterChanges::pointCount() const {
  int64_t n = 0;
  for (const ParamValueQueue* q : queues_) n += q != nullptr ? q->pointCount() : 0;
  return n;
}

void ParameterChanges::AddNullQueue() { queues_.push_back(nullptr); }

::vst3::tresult ParameterChanges::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIParameterChangesIID.matches(iid)) return ::vst3::kNoInterface;
  *out = self;
  return ::vst3::kResultOk;
}

int32_t ParameterChanges::getParameterCount(void* self) { return of(self)->count(); }

::vst3::IParamValueQueue* ParameterChanges::getParameterData(void* self, int32_t index) {
  const auto& queues = of(self)->queues_;
  if (index < 0 || static_cast<size_t>(index) >= queues.size() || !queues[index]) return nullptr;
  return queues[index]->face();
}

::vst3::IParamValueQueue* ParameterChanges::addParameterData(void* self, const ::vst3::ParamID* id, int32_t* index) {
  if (id == nullptr) return nullptr;
  ParameterChanges* c = of(self);
  for (size_t i = 0; i < c->queues_.size(); ++i) {
    // An id already listed gets its first queue back, unlike AddQueue, which appends a second one.
    if (c->queues_[i] && c->queues_[i]->id() == *id) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return c->queues_[i]->face();
    }
  }
  ParamValueQueue& q = c->AddQueue(*id);
  // With entries {null, id 5}, adding id 7 returns index 2 although it is the second pooled queue.
  if (index != nullptr) *index = c->count() - 1;
  return q.face();
}

}  // namespace corvex::hostlib
