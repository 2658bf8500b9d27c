// What a fake module saw, written into memory the test owns so it survives
// the module's dlclose.
#pragma once

#include <cstddef>

struct FakeLog {
  // One letter per call, in order: E ModuleEntry, X ModuleExit,
  // G GetPluginFactory, A factory addRef, R factory release, D factory
  // destroyed (count reached 0), I instance created, F instance freed.
  char events[128];
  size_t count;
  void* entryHandle;  // the argument ModuleEntry received
};

// Exported by every fake module: route its log to `log` (null: stop).
using FakeAttachFn = void (*)(FakeLog* log);
