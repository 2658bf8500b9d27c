// A host's automation for one process call: IParameterChanges with one
// IParamValueQueue per parameter, each holding points (sample offset,
// normalized value).
//
//   hostlib::ParameterChanges changes;
//   changes.AddQueue(0).AddPoint(100, 0.25).AddPoint(300, 0.75);
//   data.inputParameterChanges = changes.face();
//
// Reference counts are only counted; the objects live as long as the test
// keeps them. Not thread-safe: fill it before the call, read it after.
// Queries and getPoint allocate nothing, so the object can take part in a
// process call that must not allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vst3/abi/parameter_changes.h"

namespace corvex::hostlib {

class ParamValueQueue {
 public:
  explicit ParamValueQueue(uint32_t id);
  ParamValueQueue(const ParamValueQueue&) = delete;
  ParamValueQueue& operator=(const ParamValueQueue&) = delete;

  ::vst3::IParamValueQueue* face() { return &face_.face; }
  uint32_t id() const { return id_; }
  ParamValueQueue& AddPoint(int32_t sampleOffset, double value);
  // A point whose getPoint answers kResultFalse (and writes nothing).
  ParamValueQueue& AddFailingPoint();
  void Clear() { points_.clear(); }
  int32_t pointCount() const { return static_cast<int32_t>(points_.size()); }
  // Room for `points` points, so a plug-in's addPoint allocates nothing.
  void Reserve(size_t points) { points_.reserve(points); }
  void Reuse(uint32_t id) {
    id_ = id;
    points_.clear();
  }

 private:
  struct Point {
    int32_t offset;
    double value;
    bool fails;
  };
  struct Face {
    ::vst3::IParamValueQueue face;
    ParamValueQueue* owner;
  };
  static ParamValueQueue* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void*) { return 1; }
  static uint32_t release(void*) { return 1; }
  static ::vst3::ParamID getParameterId(void* self);
  static int32_t getPointCount(void* self);
  static ::vst3::tresult getPoint(void* self, int32_t index, int32_t* sampleOffset, ::vst3::ParamValue* value);
  static ::vst3::tresult addPoint(void* self, int32_t sampleOffset, ::vst3::ParamValue value, int32_t* index);

  Face face_;
  uint32_t id_;
  std::vector<Point> points_;
};

class ParameterChanges {
 public:
  ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  ::vst3::IParameterChanges* face() { return &face_.face; }
  // A new queue for `id` at the next index.
  ParamValueQueue& AddQueue(uint32_t id);
  // An index at which getParameterData answers null.
  void AddNullQueue();
  // Keeps the queues for reuse: after Reserve, a plug-in filling this list
  // as its output (addParameterData, addPoint) allocates nothing.
  void Clear() {
    queues_.clear();
    used_ = 0;
  }
  void Reserve(size_t queues, size_t pointsPerQueue);
  int32_t count() const { return static_cast<int32_t>(queues_.size()); }
  // The queue at `index`, null for a null entry.
  const ParamValueQueue* queue(int32_t index) const { return queues_[static_cast<size_t>(index)]; }
  int64_t pointCount() const;

 private:
  struct Face {
    ::vst3::IParameterChanges face;
    ParameterChanges* owner;
  };
  static ParameterChanges* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void*) { return 1; }
  static uint32_t release(void*) { return 1; }
  static int32_t getParameterCount(void* self);
  static ::vst3::IParamValueQueue* getParameterData(void* self, int32_t index);
  static ::vst3::IParamValueQueue* addParameterData(void* self, const ::vst3::ParamID* id, int32_t* index);

  Face face_;
  std::vector<std::unique_ptr<ParamValueQueue>> pool_;  // owned; the first used_ are in use
  size_t used_ = 0;
  std::vector<ParamValueQueue*> queues_;  // in index order; null entries answer null
};

}  // namespace corvex::hostlib
