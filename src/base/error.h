// Error values: a message plus optional wrapped causes.
//
// An `Error` is a cheap, immutable, shareable value. A default-constructed
// `Error` means "no error" and tests false:
//
//     Error err = doSomething();
//     if (err) return Errorf("load state: %w", err);
//
// Kinds. `Is(err, target)` walks `err` and everything it wraps (depth first,
// through joins too) and reports whether any node matches `target`. A plain
// node matches only itself (identity), so a sentinel defined once
// (`inline const Error ErrDuplicateID = Error::New("...")`) stays matchable
// through any number of wrappings. Nodes made by `Error::Kind` match any other
// node of the same kind domain and code (see src/vst3/errors.h).
//
// Joins. `Join` collects independent errors into one whose message lists the
// members' messages separated by "\n"; null members are dropped, and a join
// of nothing is no error.
//
// Thread safety: values may be copied and read from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvex {

class Error {
 public:
  Error() = default;

  // A new error with a fixed message and no cause.
  static Error New(std::string message);

  // An error of a numbered kind: it matches every other error of the same
  // `domain` (an address used as a tag) and `code`.
  static Error Kind(const void* domain, long code, std::string message);

  // An error with a message and wrapped causes (made by Errorf's %w).
  static Error Wrapped(std::string message, std::vector<Error> causes);

  explicit operator bool() const { return node_ != nullptr; }

  // The full message; empty for no error.
  const std::string& Message() const;

  // The causes this error wraps directly (empty for a leaf).
  const std::vector<Error>& Causes() const;

  // For numbered kinds: the code, or 0 when this node is not a kind.
  long KindCode() const;
  const void* KindDomain() const;

  // Identity of the top node (two copies of one value are the same node).
  bool SameNode(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// True when `err` or anything it wraps matches `target`.
bool Is(const Error& err, const Error& target);

// Joins independent errors; their messages are separated by line feeds.
Error Join(std::vector<Error> errors);

}  // namespace corvex
