#include "vst3/bridge/fault.h"

#include "base/format.h"
#include "platform/backtrace.h"
#include "platform/stderr.h"

namespace corvex::bridge {

Fault::Fault(std::string message) : message_(std::move(message)) {
  depth_ = platform::CaptureBacktrace(frames_, static_cast<int>(sizeof frames_ / sizeof frames_[0]));
}

std::string Fault::stackTrace() const { return platform::DescribeBacktrace(frames_, depth_); }

void raiseFault(std::string message) { throw Fault(std::move(message)); }

void logCurrentFault(const char* entry) noexcept {
  try {
    std::string what;
    std::string stack;
    try {
      throw;
    } catch (const Fault& f) {
      what = f.what();
      stack = f.stackTrace();
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown fault";
    }
    if (stack.empty()) {
      // Not raised by our code: the best trace left is the handler's own.
      void* frames[48];
      int depth = platform::CaptureBacktrace(frames, 48);
      stack = platform::DescribeBacktrace(frames, depth);
    }
    // One write carries the whole message, so messages from several
    // threads never interleave.
    platform::WriteStderr(Sprintf("corvex: panic in %s: %v\n%s\n", entry, what, stack));
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

}  // namespace corvex::bridge
