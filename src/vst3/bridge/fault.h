// Fault containment at the bridge.
//
// A fault is a programming error below a bridge entry (a broken invariant, a
// processor that throws). It must never reach the host: every entry catches
// it, writes one "corvex: panic in <entry>: <fault>\n<stack>\n" message to
// standard error and returns a fixed result. Thread cancellation
// (abi::__forced_unwind) is not a fault and passes through.
//
// Code below the bridge raises with raiseFault where it would otherwise hit
// undefined behaviour; the stack trace is captured there, where the fault
// happens, not in the handler after unwinding.
#pragma once

#include <exception>
#include <string>

namespace corvex::bridge {

class Fault : public std::exception {
 public:
  explicit Fault(std::string message);
  const char* what() const noexcept override { return message_.c_str(); }
  // The stack at construction, one frame per line.
  std::string stackTrace() const;

 private:
  std::string message_;
  void* frames_[48];
  int depth_ = 0;
};

[[noreturn]] void raiseFault(std::string message);

// Writes the panic message for the exception being handled, with one write
// call. Call only from a catch block.
void logCurrentFault(const char* entry) noexcept;

// True inside a catch-all handler when what unwinds is not a C++ exception:
// thread cancellation (abi::__forced_unwind) or a foreign unwind. Those must
// pass on. The runtime hands out no exception_ptr for them; that test reads
// only the unwind header itself. (Catching abi::__forced_unwind& binds a
// reference to no object, and the caught-exception type of a foreign unwind
// is read from memory that is not the runtime's.)
inline bool unwindingForeign() { return std::current_exception() == nullptr; }

// Runs `body`; a fault is logged and `onFault` returned instead.
template <class R, class Body>
R guarded(const char* entry, R onFault, Body&& body) {
  try {
    return body();
  } catch (...) {
    if (unwindingForeign()) throw;
    logCurrentFault(entry);
    return onFault;
  }
}

template <class Body>
void guardedVoid(const char* entry, Body&& body) {
  try {
    body();
  } catch (...) {
    if (unwindingForeign()) throw;
    logCurrentFault(entry);
  }
}

}  // namespace corvex::bridge
