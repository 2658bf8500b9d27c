/*
 * Turns a list of input paths into output paths and renders them on a pool of threads.
 * PlanRenderJobs checks the folder and refuses clashing outputs before anything is rendered;
 * RunRenderBatch then lets its workers draw job indices from one atomic counter. Each render
 * writes into its own memory streams, and a finished job's text goes through the batchLine, whose
 * mutex keeps messages and the bar apart. A ticker thread redraws the bar from the per-job
 * progress atomics until the workers have been joined.
 */
#include "corvex/render_batch.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/format.h"

namespace corvex::cli {

namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its extension; ".flac" is all extension, as
// FormatOfExtension reads it.
std::string stem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const char* extensionOf(FileFormat f) {
  switch (f) {
    case FileFormat::kAiff:
      return ".aiff";
    case FileFormat::kFlac:
      return ".flac";
    case FileFormat::kWav:
      break;
  }
  return ".wav";
}

// A memory stream for one render's messages, printed whole at its end.
class captured {
 public:
  captured() : f_(::open_memstream(&text_, &size_)) {}
  ~captured() {
    // Closing comes before the free: fclose still flushes into the buffer and updates text_, and
    // the buffer is the caller's to free.
    if (f_ != nullptr) std::fclose(f_);
    std::free(text_);
  }
  captured(const captured&) = delete;
  captured& operator=(const captured&) = delete;
  // Falls back to `fallback` when no memory stream could be made.
  std::FILE* file(std::FILE* fallback) const { return f_ != nullptr ? f_ : fallback; }
  std::string text() {
    if (f_ == nullptr) return "";
    // open_memstream brings text_ and size_ up to date only on a flush or close.
    std::fflush(f_);
    return std::string(text_, size_);
  }

 private:
  // Declared before f_ so that these initialisers run before open_memstream is given their
  // addresses.
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* f_;
};

// The one progress line: all files' progress as one bar, and the count of
// files done. Messages are printed through it, so they never land inside
// the line.
class batchLine {
 public:
  // When on_ is false nothing is drawn and drawn_ stays false, so Print adds no escape codes to a
  // redirected err.
  batchLine(std::FILE* err, bool enabled, std::vector<JobProgress>& jobs)
      : err_(err), on_(enabled && ::isatty(::fileno(err)) != 0), jobs_(jobs) {}

  void Print(std::FILE* to, const std::string& text) {
    std::lock_guard lock(mu_);
    if (text.empty()) return;
    if (drawn_) std::fputs("\r\033[K", err_);  // clear the line first
    // Also makes drawLocked draw again below the message when its figures have not changed.
    drawn_ = false;
    std::fputs(text.c_str(), to);
    std::fflush(to);
    drawLocked();
  }
  void FileDone() {
    std::lock_guard lock(mu_);
    ++done_;
    drawLocked();
  }
  void Draw() {
    std::lock_guard lock(mu_);
    drawLocked();
  }
  void Finish() {
    std::lock_guard lock(mu_);
    if (on_ && drawn_) std::fputc('\n', err_);
    on_ = false;
  }

 private:
  // The caller holds mu_. Files count equally, whatever their length: four at 1000, 500, 0 and 0
  // permille average 375, drawn as 15 of 40 marks and 37.5%.
  void drawLocked() {
    if (!on_) return;
    int64_t sum = 0;
    for (const JobProgress& p : jobs_) sum += p.permille();
    const int permille = static_cast<int>(sum / static_cast<int64_t>(std::max<size_t>(jobs_.size(), 1)));
    if (drawn_ && permille == lastPermille_ && done_ == lastDone_) return;
    lastPermille_ = permille;
    lastDone_ = done_;
    constexpr int kWidth = 40;
    const int filled = permille * kWidth / 1000;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::fprintf(err_, "\r[%s] %3d.%d%%  %zu of %zu files", bar.c_str(), permille / 10, permille % 10, done_,
                 jobs_.size());
    std::fflush(err_);
    drawn_ = true;
  }

  std::mutex mu_;
  std::FILE* err_;
  bool on_;
  bool drawn_ = false;
  std::vector<JobProgress>& jobs_;
  size_t done_ = 0;
  int lastPermille_ = -1;
  size_t lastDone_ = 0;
};

}  // namespace

Error PlanRenderJobs(const std::vector<std::string>& inputs, const std::string& dir, const FileFormat* format,
                     std::vector<RenderJob>* jobs) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Errorf("--out-dir %q: not a folder (create it first)", dir);
  }
  std::map<std::string, std::string> claimed;  // output -> the input it is for
  jobs->clear();
  for (const std::string& in : inputs) {
    const std::string name = baseName(in);
    FileFormat named = FileFormat::kWav;
    if (format == nullptr && !FormatOfExtension(name, &named)) {
      return Errorf("%q: its name has no .wav, .aif, .aiff or .flac extension to keep; use --format", in);
    }
    // dir is not empty here, since stat fails on an empty path, so back() is valid.
    const std::string out =
        dir + (dir.back() == '/' ? "" : "/") + (format == nullptr ? name : stem(name) + extensionOf(*format));
    // emplace keeps an existing entry, so on a clash it->second is still the earlier input. With
    // FLAC asked for, x.wav and x.aiff both claim DIR/x.flac.
    auto [it, fresh] = claimed.emplace(out, in);
    if (!fresh) return Errorf("%q and %q would both be rendered to %q", it->second, in, out);
    jobs->push_back({in, out});
  }
  return Error();
}

std::string CutForMessage(const std::string& message) {
  if (message.size() <= kMessageBytes) return message;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of a character.
  auto boundary = [&](size_t at) {
    while (at > 0 && (static_cast<unsigned char>(message[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  // Keeps about 1500 bytes of the front and 400 of the end: 10000 ASCII bytes give head 1500 and
  // tail 9600, so 8100 are reported cut.
  const size_t head = boundary(kMessageBytes * 3 / 4), tail = boundary(message.size() - kMessageBytes / 5);
  return message.substr(0, head) + Sprintf("[... %d bytes ...]", tail - head) + message.substr(tail);
}

size_t WorkerCount() {
  // The mask is sized up until it holds every processor the kernel knows.
  for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    const int rc = ::sched_getaffinity(0, bytes, set);
    const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return static_cast<size_t>(std::max(count, 1));
    if (errno != EINVAL) break;
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

size_t RunRenderBatch(const std::vector<RenderJob>& jobs, size_t workers, bool quiet, std::FILE* out, std::FILE* err,
                      const RenderOne& render) {
  // Sized once and never resized: the workers and the line hold references to its elements.
  std::vector<JobProgress> progress(jobs.size());
  batchLine line(err, !quiet, progress);
  std::atomic<size_t> next{0};
  std::atomic<size_t> failed{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      captured said, warned;
      const Error e = render(jobs[i], said.file(out), warned.file(err), progress[i]);
      // A failed file counts as complete too, so the bar can still reach 100%.
      progress[i].Set(1, 1);
      line.Print(err, warned.text());
      if (e) {
        ++failed;
        line.Print(err, CutForMessage(Sprintf("corvex render: %s: %s", jobs[i].in, e.Message())) + "\n");
      }
      line.Print(out, said.text());
      line.FileDone();
    }
  };
  // The line moves while the files render, a few times a second.
  std::mutex mu;
  std::condition_variable finished;
  bool allDone = false;
  std::thread ticker([&] {
    std::unique_lock lock(mu);
    while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return allDone; })) line.Draw();
  });
  // Three jobs and eight workers give 3: two new threads and the calling one. With no jobs n is 1,
  // and the calling thread finds nothing to do.
  const size_t n = std::max<size_t>(1, std::min(workers, jobs.size()));
  std::vector<std::thread> threads;
  for (size_t t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  {
    // Set under mu so the ticker cannot miss the notification between testing allDone and going to
    // sleep.
    std::lock_guard lock(mu);
    allDone = true;
  }
  finished.notify_all();
  // Joined before Finish, so no tick runs while the line is being ended, and before the locals it
  // captured by reference go away.
  ticker.join();
  line.Finish();
  return failed.load();
}

}  // namespace corvex::cli
