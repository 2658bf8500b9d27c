/*
 * Forks a child to run a check body, sends each finding back over a pipe as it is made, and
 * rebuilds them in the caller's report. The parent reads until the pipe closes, then reaps the
 * child and turns a signal, a timeout or a nonzero exit into one more FAIL. Probes outside the
 * contract take the same path through a private report, so that their FAILs can be softened before
 * the caller sees them.
 */
#include "corvex/validate_isolate.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/format.h"

namespace corvex::cli::validate {
namespace {

// Nothing escapes these two bytes, so a check name or reason must not contain them.
constexpr char kField = '\x1f';
constexpr char kRecord = '\x1e';

// A kFail for "tail" with reason "x" becomes "2tail", kField, "x", kRecord.
std::string serialize(const Finding& f) {
  return static_cast<char>('0' + static_cast<int>(f.verdict)) + f.check + kField + f.reason + kRecord;
}

void deserialize(const std::string& s, Report* r) {
  size_t at = 0;
  while (at < s.size()) {
    const size_t end = s.find(kRecord, at);
    // A record without its end mark was cut short when the child died; it is dropped and the whole
    // ones before it stay.
    if (end == std::string::npos) break;
    const std::string rec = s.substr(at, end - at);
    at = end + 1;
    const size_t field = rec.find(kField);
    if (rec.empty() || field == std::string::npos) continue;
    Finding f;
    f.verdict = static_cast<Verdict>(rec[0] - '0');
    f.check = rec.substr(1, field - 1);
    f.reason = rec.substr(field + 1);
    r->Add(std::move(f));
  }
}

// A pipe may take only part of the bytes, so each pass continues where the last write stopped.
void writeAll(int fd, const std::string& s) {
  for (size_t done = 0; done < s.size();) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Only findings come back from the child: whatever else the body changes in captured variables
// stays in the child's copy of memory.
void Isolated(const std::string& group, int timeoutSeconds, const std::function<void(Report*)>& body, Report* r) {
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) {
    body(r);  // no pipe: run in this process instead
    return;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    body(r);
    return;
  }
  if (child == 0) {
    ::close(fds[0]);
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // a crash here is a finding, not a core file
    ::alarm(static_cast<unsigned>(timeoutSeconds));
    Report mine;
    mine.OnAdd([&](const Finding& f) { writeAll(fds[1], serialize(f)); });
    // An exception out of the plug-in ends this child here, never in the
    // caller's code that the fork copied.
    try {
      body(&mine);
    } catch (const std::exception& e) {
      mine.Fail(group, Sprintf("the plug-in threw an exception: %s", e.what()));
    } catch (...) {
      mine.Fail(group, "the plug-in threw an exception of an unknown type");
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  // Drains the pipe before waitpid: a child blocked on a full pipe would never exit if the parent
  // waited first.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The report may already hold other groups' findings; the count tells whether this child added
  // one.
  const size_t before = r->findings().size();
  deserialize(got, r);
  // Where it stopped: after the group's last finding, if it made one.
  const std::string where =
      r->findings().size() > before ? Sprintf(", after the check %q", r->findings().back().check) : std::string();
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGALRM) {
      r->Fail(group, Sprintf("did not finish within %d s (a hang or a deadlock)%s", timeoutSeconds, where));
    } else {
      r->Fail(group, Sprintf("the plug-in crashed the process: signal %d (%s)%s", sig, strsignal(sig), where));
    }
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r->Fail(group, Sprintf("the process ended early with status %d", WEXITSTATUS(status)));
  }
}

void IsolatedProbe(const std::string& check, const std::string& input,
                   const std::function<void(Report*)>& body, Report* r) {
  Report mine;
  Isolated(check, kGroupTimeoutSeconds, body, &mine);
  const size_t made = mine.findings().size();
  for (size_t i = 0; i < made; ++i) {
    // The prefixes below must match the reasons written in Isolated, or the input is no longer
    // named.
    const Finding& f = mine.findings()[i];
    // The child's own end (crash, hang, exit) is the last finding.
    const bool ended = f.check == check && i + 1 == made &&
                       (f.reason.rfind("the plug-in crashed", 0) == 0 || f.reason.rfind("did not finish", 0) == 0 ||
                        f.reason.rfind("the process ended early", 0) == 0 || f.reason.rfind("the plug-in threw", 0) == 0);
    if (f.verdict == Verdict::kFail) {
      Robustness(r, f.check, ended && !input.empty() ? f.reason + " during " + input : f.reason);
    } else {
      r->Add(f);
    }
  }
}

}  // namespace corvex::cli::validate
