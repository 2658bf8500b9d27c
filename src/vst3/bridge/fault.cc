#include "vst3/bridge/fault.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>

#include "base/format.h"

namespace corvex::bridge {

namespace {

std::string describeFrames(void* const* frames, int depth) {
  std::string out;
  char** symbols = backtrace_symbols(frames, depth);
  for (int i = 0; i < depth; ++i) {
    if (i) out += '\n';
    out += "\t";
    if (symbols) {
      out += symbols[i];
    } else {
      out += Sprintf("0x%x", reinterpret_cast<uintptr_t>(frames[i]));
    }
  }
  std::free(symbols);
  return out;
}

void writeAll(const std::string& text) {
  // One write call carries the whole message, so messages from several
  // threads never interleave; the loop only finishes a partial write.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

Fault::Fault(std::string message) : message_(std::move(message)) {
  depth_ = backtrace(frames_, static_cast<int>(sizeof frames_ / sizeof frames_[0]));
}

std::string Fault::stackTrace() const { return describeFrames(frames_, depth_); }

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
      int depth = backtrace(frames, 48);
      stack = describeFrames(frames, depth);
    }
    writeAll(Sprintf("corvex: panic in %s: %v\n%s\n", entry, what, stack));
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

}  // namespace corvex::bridge
