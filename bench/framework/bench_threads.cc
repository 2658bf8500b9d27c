// How the process path scales with a host's thread pool: T threads, each
// pinned to its own core and owning N instances of a Coilwarm edition that
// it made and set up itself, process their instances in turn, block after
// block, for a fixed time. Every case runs with the default thread stacks
// and with 252 KiB stacks 256 KiB apart (one mapping, as a pool with fixed
// stacks lands).
//
// Three controls run in the same table, on the same threads, block lengths
// and instance counts, so that what the machine does to parallel work is
// told apart from what the module does:
//   engine   Coilwarm's engine called directly (the calls its processor
//            makes per block), one engine per instance: the same DSP work
//            and engine state, without the bridge or the framework
//   compute  a dependent arithmetic chain of about the same length per
//            block, touching no memory: what the cores alone give
//   lines    the same arithmetic, each call also touching the plug-in's
//            per-call working set (64 cache lines of the instance's own,
//            spread over 28 KiB; touched_lines.sh measures it)
//
// Per case: frames per second per thread (mean and slowest), and the
// efficiency against one thread of the same case, in wall time and in the
// threads' own CPU time (which time taken by other processes does not
// lower). The one-thread figure is the median of three runs, two before the
// case's thread counts and one after; `drift` is the last over the first.
// Each run warms up with every thread processing before it is timed.
//
//   bench_threads [--bundle PATH] [--seconds S] [--warmup S]
//                 [--threads 1,2,4,8,15] [--instances 1,16,256]
//                 [--frames 32,512] [--editions 0,4]
//                 [--subjects plugin,engine,compute,lines] [--lines 64]
//                 [--idle K] [--per-thread 1]
//
// --idle K makes K idle instances on the main thread first (what a
// process-wide instance count costs each call); --per-thread 1 prints each
// thread's efficiency by core.
//
// Threads default to 1, 2, 4, 8 and every core the process may use (run it
// under taskset to choose them); the bundle to the one this build made.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "edition.h"
#include "frequencies.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/process_data.h"
#include "process_load.h"
#include "tests/support/colliding_stacks.h"
#include "transformer.h"

namespace {

using namespace vst3;
using Clock = std::chrono::steady_clock;

std::vector<int> parseList(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    out.push_back(static_cast<int>(std::strtol(p, &end, 10)));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

enum class subject { plugin, engine, compute, lines };
const char* const kSubjectNames[] = {"plugin", "engine", "compute", "lines"};
constexpr int kSubjects = 4;

struct Case {
  subject what;
  int edition;
  bool smallStacks;
  int frames;
  int instances;
  int threads;
};

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// One thread's instances: made on that thread, processed by `round`.
class Load {
 public:
  virtual ~Load() = default;
  virtual void round() = 0;
};

// Instances of the module, through its process call, as a host makes them
// (maximum block = the block length).
class PluginLoad final : public Load {
 public:
  PluginLoad(IPluginFactory* factory, const Uid& cid, int frames, int n) : block_({2}, {2}, frames) {
    for (int i = 0; i < n; ++i) instances_.push_back(std::make_unique<benchload::instance>(factory, cid, frames));
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<float>& in = block_.samples(0, 0, ch);
      for (int i = 0; i < frames; ++i) in[static_cast<size_t>(i)] = benchload::inputSample(i, ch);
    }
  }
  void round() override {
    for (auto& inst : instances_) inst->process(block_.data());
  }

 private:
  std::vector<std::unique_ptr<benchload::instance>> instances_;
  corvex::hostlib::ProcessBlock block_;
};

// The engines alone, called as the processor calls them at its defaults.
class EngineLoad final : public Load {
 public:
  EngineLoad(const coilwarm::specification& spec, int frames, int n)
      : frames_(static_cast<size_t>(frames)), in_(2 * frames_), out_(2 * frames_) {
    for (int i = 0; i < n; ++i) {
      auto [engine, err] = coilwarm::newTransformer(48000.0, spec);
      if (err) {
        std::fprintf(stderr, "engine: %s\n", err.Message().c_str());
        std::exit(1);
      }
      engines_.push_back(std::move(engine));
    }
    for (size_t i = 0; i < frames_; ++i) {
      in_[i] = benchload::inputSample(static_cast<int64_t>(i), 0);
      in_[frames_ + i] = benchload::inputSample(static_cast<int64_t>(i), 1);
    }
  }
  void round() override {
    const float* l = in_.data();
    const float* r = l + frames_;
    float* ol = out_.data();
    float* orr = ol + frames_;
    for (auto& e : engines_) {
      e->configure(coilwarm::kFixedDamping.assigned, coilwarm::dcFrequency(0.5, 0.5),
                   coilwarm::kFixedDamping.frequency);
      e->process(l, r, ol, orr, frames_);
      e->recoverNonFinite(ol, orr, frames_);
      e->settleQuietState();
    }
  }

 private:
  size_t frames_;
  std::vector<float> in_, out_;
  std::vector<std::unique_ptr<coilwarm::transformer>> engines_;
};

// Arithmetic only: per instance and frame a short chain of dependent
// operations on two registers (values that stay near 1, so that no run
// meets subnormal numbers), about as long as a plug-in call at these
// block lengths. With `lines` > 0 each call also loads that many cache lines
// of the instance's own memory, spread 448 bytes apart, and stores into
// every second one: the plug-in's per-call working set (cache lines and the
// span they lie in) without any of its code.
class ComputeLoad final : public Load {
 public:
  ComputeLoad(int frames, int n, int lines) : frames_(frames), lines_(lines) {
    for (int i = 0; i < n; ++i) {
      instances_.push_back(std::make_unique<double[]>(static_cast<size_t>(lines) * kStride + 2));
      instances_.back()[0] = 0.5;
      instances_.back()[1] = 0.25;
    }
  }
  void round() override {
    for (auto& mem : instances_) {
      double a = mem[0], b = mem[1];
      for (int l = 0; l < lines_; ++l) {
        double& x = mem[2 + static_cast<size_t>(l) * kStride];
        b += x * 0x1p-40;
        if (l % 2 == 0) x = a;
      }
      for (int i = 0; i < frames_; ++i) {
        for (int k = 0; k < 6; ++k) {
          a = a * 0.999 + 0.001;  // both settle at 1: never subnormal
          b = b * 0.998 + a * 0.002;
        }
      }
      mem[0] = a;
      mem[1] = b;
    }
  }

 private:
  static constexpr size_t kStride = 448 / sizeof(double);
  int frames_, lines_;
  std::vector<std::unique_ptr<double[]>> instances_;
};

struct Rates {
  std::vector<double> wall;  // frames per second of each thread
  std::vector<double> cpu;   // frames per second of its CPU time
};

struct Bench {
  IPluginFactory* factory;
  std::vector<corvex::hostlib::ClassInfo> classes;
  std::vector<int> cpus;
  double seconds, warmup;
  int lines;  // per-call working set of the `lines` control

  std::unique_ptr<Load> makeLoad(const Case& c) const {
    const auto& info = classes[static_cast<size_t>(c.edition)];
    switch (c.what) {
      case subject::plugin: return std::make_unique<PluginLoad>(factory, info.cid, c.frames, c.instances);
      case subject::engine:
        for (const auto& spec : coilwarm::editions) {
          if (info.name == spec.name) return std::make_unique<EngineLoad>(spec, c.frames, c.instances);
        }
        std::fprintf(stderr, "no engine for %s\n", info.name.c_str());
        std::exit(1);
      case subject::compute: return std::make_unique<ComputeLoad>(c.frames, c.instances, 0);
      case subject::lines: return std::make_unique<ComputeLoad>(c.frames, c.instances, lines);
    }
    return nullptr;
  }

  // Every thread makes its load, then waits for the others; all warm up
  // together, and each times the rounds it runs between the phase changes.
  Rates run(const Case& c) const {
    std::atomic<int> ready{0};
    std::atomic<int> phase{-1};  // -1 making, 0 warming up, 1 timed, 2 stop
    Rates rates{std::vector<double>(static_cast<size_t>(c.threads), 0.0),
                std::vector<double>(static_cast<size_t>(c.threads), 0.0)};
    auto body = [&](int t) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpus[static_cast<size_t>(t) % cpus.size()], &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);
      std::unique_ptr<Load> load = makeLoad(c);
      load->round();
      ready.fetch_add(1);
      while (phase.load(std::memory_order_acquire) < 0) std::this_thread::yield();
      while (phase.load(std::memory_order_relaxed) == 0) load->round();
      const Clock::time_point start = Clock::now();
      const double cpuStart = threadSeconds();
      long rounds = 0;
      while (phase.load(std::memory_order_relaxed) == 1) {
        load->round();
        ++rounds;
      }
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const double cpu = threadSeconds() - cpuStart;
      const double frames = static_cast<double>(rounds) * c.instances * c.frames;
      rates.wall[static_cast<size_t>(t)] = frames / elapsed;
      rates.cpu[static_cast<size_t>(t)] = cpu > 0 ? frames / cpu : 0;
    };
    corvex::testing::CollidingStacks stacks(static_cast<size_t>(c.threads), 256 * 1024);
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t) {
      if (c.smallStacks) {
        if (!stacks.start(static_cast<size_t>(t), [&body, t] { body(t); })) {
          std::fprintf(stderr, "cannot start a thread on a 252 KiB stack\n");
          std::exit(1);
        }
      } else {
        threads.emplace_back(body, t);
      }
    }
    while (ready.load() < c.threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    phase.store(0, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    phase.store(1, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    phase.store(2, std::memory_order_release);
    for (auto& th : threads) th.join();
    stacks.join();
    return rates;
  }
};

double mean(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m += x / static_cast<double>(v.size());
  return m;
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Lowest efficiencies of one subject, by block length (32 or 512 and up).
struct Lowest {
  double wall[2] = {1e9, 1e9}, cpu[2] = {1e9, 1e9};
  void note(int frames, double w, double c) {
    const int k = frames >= 512 ? 1 : 0;
    wall[k] = std::min(wall[k], w);
    cpu[k] = std::min(cpu[k], c);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string bundlePath = CORVEX_COILWARM_BUNDLE;
  Bench bench{};
  bench.seconds = 0.4;
  bench.warmup = 0.1;
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &allowed)) bench.cpus.push_back(i);
  }
  const int cores = static_cast<int>(bench.cpus.size());
  std::vector<int> threadCounts;
  for (int t : {1, 2, 4, 8}) {
    if (t < cores) threadCounts.push_back(t);
  }
  threadCounts.push_back(cores);
  std::vector<int> instanceCounts = {1, 16, 256}, frameCounts = {32, 512}, editions = {0, 4};
  int idle = 0;
  bool perThread = false;
  std::vector<subject> subjects = {subject::plugin, subject::engine, subject::compute, subject::lines};
  bench.lines = 64;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--bundle") bundlePath = argv[i + 1];
    else if (opt == "--seconds") bench.seconds = std::atof(argv[i + 1]);
    else if (opt == "--warmup") bench.warmup = std::atof(argv[i + 1]);
    else if (opt == "--per-thread") perThread = std::atoi(argv[i + 1]) != 0;
    else if (opt == "--lines") bench.lines = std::atoi(argv[i + 1]);
    else if (opt == "--idle") idle = std::atoi(argv[i + 1]);
    else if (opt == "--threads") threadCounts = parseList(argv[i + 1]);
    else if (opt == "--instances") instanceCounts = parseList(argv[i + 1]);
    else if (opt == "--frames") frameCounts = parseList(argv[i + 1]);
    else if (opt == "--editions") editions = parseList(argv[i + 1]);
    else if (opt == "--subjects") {
      subjects.clear();
      for (const char* p = argv[i + 1]; *p != '\0';) {
        const char* end = std::strchr(p, ',');
        const std::string name(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        bool known = false;
        for (int s = 0; s < kSubjects; ++s) {
          if (name == kSubjectNames[s]) {
            subjects.push_back(static_cast<subject>(s));
            known = true;
          }
        }
        if (!known) {
          std::fprintf(stderr, "unknown subject %s\n", name.c_str());
          return 2;
        }
        p = end ? end + 1 : p + name.size();
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  threadCounts.erase(std::remove(threadCounts.begin(), threadCounts.end(), 1), threadCounts.end());

  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  if (corvex::Error err = corvex::hostlib::Bundle::Open(bundlePath, &bundle)) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  bench.factory = bundle->factory();
  std::vector<corvex::hostlib::ClassInfo> all;
  corvex::hostlib::GetClasses(bundle->factory(), &all);
  for (const auto& c : all) {
    if (c.category == "Audio Module Class") bench.classes.push_back(c);
  }

  std::vector<std::unique_ptr<benchload::instance>> idlers;
  for (int i = 0; i < idle; ++i) idlers.push_back(std::make_unique<benchload::instance>(bench.factory, bench.classes[0].cid, 32));
  std::printf("%s, cores", bundlePath.c_str());
  for (int cpu : bench.cpus) std::printf(" %d", cpu);
  std::printf("; %.2f s a run after %.2f s warm-up; engine %zu bytes; lines %d\n", bench.seconds, bench.warmup,
              sizeof(coilwarm::transformer), bench.lines);
  std::printf("%-8s %-32s %-7s %6s %4s %3s %13s %13s %7s %7s %7s %6s\n", "subject", "edition", "stacks", "frames",
              "N", "T", "frames/s/thr", "slowest thr", "eff", "slowest", "eff cpu", "drift");
  Lowest lowest[kSubjects];
  auto group = [&](subject what, int e, bool small, int frames, int n) {
    const bool control = what == subject::compute || what == subject::lines;
    const char* name = control ? "-" : bench.classes[static_cast<size_t>(e)].name.c_str();
    Case c{what, e, small, frames, n, 1};
    const Rates first = bench.run(c), second = bench.run(c);
    std::vector<std::pair<int, Rates>> rows;
    for (int t : threadCounts) {
      c.threads = t;
      rows.emplace_back(t, bench.run(c));
    }
    c.threads = 1;
    const Rates last = bench.run(c);
    const double base = median3(first.wall[0], second.wall[0], last.wall[0]);
    const double baseCpu = median3(first.cpu[0], second.cpu[0], last.cpu[0]);
    const double drift = last.wall[0] / first.wall[0];
    std::printf("%-8s %-32s %-7s %6d %4d %3d %13.0f %13s %7s %7s %7s %6.3f\n", kSubjectNames[int(what)], name,
                small ? "252 KiB" : "default", frames, n, 1, base, "", "1", "", "", drift);
    for (const auto& [t, r] : rows) {
      const double wall = mean(r.wall), cpu = mean(r.cpu);
      const double slowest = *std::min_element(r.wall.begin(), r.wall.end());
      lowest[int(what)].note(frames, wall / base, cpu / baseCpu);
      std::printf("%-8s %-32s %-7s %6d %4d %3d %13.0f %13.0f %7.3f %7.3f %7.3f\n", kSubjectNames[int(what)], name,
                  small ? "252 KiB" : "default", frames, n, t, wall, slowest, wall / base, slowest / base,
                  cpu / baseCpu);
      if (perThread) {
        std::printf("         per thread (core: efficiency):");
        for (size_t i = 0; i < r.wall.size(); ++i) {
          std::printf(" %d: %.3f", bench.cpus[i % bench.cpus.size()], r.wall[i] / base);
        }
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  };
  for (int frames : frameCounts) {
    if (std::find(subjects.begin(), subjects.end(), subject::compute) != subjects.end()) {
      group(subject::compute, 0, false, frames, 16);
    }
    for (int e : editions) {
      if (e < 0 || e >= static_cast<int>(bench.classes.size())) continue;
      for (int n : instanceCounts) {
        for (subject what : subjects) {
          if (what == subject::lines && e == editions.front()) group(what, e, false, frames, n);
          if (what == subject::engine) group(what, e, false, frames, n);
          if (what == subject::plugin) {
            group(what, e, false, frames, n);
            group(what, e, true, frames, n);
          }
        }
      }
    }
  }
  const char* goals[2] = {"32 frames (goal 0.9)", "512 frames (goal 0.95)"};
  for (subject what : subjects) {
    for (int k = 0; k < 2; ++k) {
      const Lowest& l = lowest[int(what)];
      if (l.wall[k] < 1e9) {
        std::printf("%-8s lowest efficiency at %s: %.3f; in CPU time: %.3f\n", kSubjectNames[int(what)], goals[k],
                    l.wall[k], l.cpu[k]);
      }
    }
  }
  return 0;
}
