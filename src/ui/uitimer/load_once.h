// The one-time loading of a timer source's system functions: the first
// Load resolves them through the current Loader, and every later Load
// answers that first outcome, failure included.
#pragma once

#include <mutex>

#include "base/error.h"
#include "ui/uitimer/loader.h"

namespace corvex::uitimer {

class LoadOnce {
 public:
  // `resolve` fills the source's entry points; `what` names the library in
  // the error of a fault it raises.
  LoadOnce(Error (*resolve)(Loader&), const char* what) : resolve_(resolve), what_(what) {}

  Error Load();

  // Tests only: uses `loader` from now on and forgets the earlier load;
  // `forget` clears what the source keeps from it, under the same lock.
  void Reset(Loader loader, void (*forget)());

 private:
  Error (*resolve_)(Loader&);
  const char* what_;
  std::mutex mu_;
  bool tried_ = false;
  Error outcome_;
  Loader loader_ = SystemLoader();
};

}  // namespace corvex::uitimer
