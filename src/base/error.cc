/*
 * Holds each error as a shared pointer to a node that is immutable once built, so copies share one
 * node and a null pointer means no error. The factories fill a node and give it up as const; Is
 * searches the tree of causes below it, and Join builds such a tree through Wrapped.
 */
#include "base/error.h"

namespace corvex {

struct Error::Node {
  std::string message;
  std::vector<Error> causes;
  const void* domain = nullptr;  // non-null for numbered kinds
  long code = 0;
};

namespace {
const std::string kEmpty;
const std::vector<Error> kNoCauses;
}  // namespace

Error Error::New(std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  return Error(std::move(node));
}

Error Error::Kind(const void* domain, long code, std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  node->domain = domain;
  node->code = code;
  return Error(std::move(node));
}

Error Error::Wrapped(std::string message, std::vector<Error> causes) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  for (auto& cause : causes) {
    // Null causes are dropped, yet the result is an error even when none remain.
    if (cause) node->causes.push_back(std::move(cause));
  }
  return Error(std::move(node));
}

const std::string& Error::Message() const { return node_ ? node_->message : kEmpty; }

const std::vector<Error>& Error::Causes() const { return node_ ? node_->causes : kNoCauses; }

long Error::KindCode() const { return node_ && node_->domain ? node_->code : 0; }

const void* Error::KindDomain() const { return node_ ? node_->domain : nullptr; }

bool Is(const Error& err, const Error& target) {
  if (!err || !target) return !err && !target;
  if (err.SameNode(target)) return true;
  // Plain nodes all carry a null domain and code 0, so without the null test any two of them would
  // match.
  if (err.KindDomain() != nullptr && err.KindDomain() == target.KindDomain() &&
      err.KindCode() == target.KindCode()) {
    return true;
  }
  for (const Error& cause : err.Causes()) {
    if (Is(cause, target)) return true;
  }
  return false;
}

Error Join(std::vector<Error> errors) {
  std::vector<Error> members;
  std::string message;
  for (auto& err : errors) {
    if (!err) continue;
    if (!members.empty()) message += '\n';
    // Read the message before the move below, which leaves err null and its message empty.
    message += err.Message();
    members.push_back(std::move(err));
  }
  if (members.empty()) return Error();
  return Error::Wrapped(std::move(message), std::move(members));
}

}  // namespace corvex
