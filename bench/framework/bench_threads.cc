// How the process path scales with a host's thread pool: T threads, each
// pinned to its own core and owning N instances of a Coilwarm edition that
// it made and set up itself, process their instances in turn, block after
// block, for a fixed time. Every case runs with the default thread stacks
// and with 252 KiB stacks 256 KiB apart (one mapping, as a pool with fixed
// stacks lands). Printed per case: frames per second per thread (the mean
// over threads, and the slowest thread) and the per-thread efficiency
// against one thread of the same edition, stacks, N and block length, all
// from the same run; and the same efficiency in frames per second of the
// threads' own CPU time, which time taken by other processes on a shared
// machine does not lower (contention between the threads, bounced cache
// lines or waits, still does).
//
//   bench_threads [--bundle PATH] [--seconds S] [--threads 1,2,4,8,15]
//                 [--instances 1,16,256] [--frames 32,512] [--editions 0,4]
//
// Threads default to 1, 2, 4, 8 and every core the process may use; the
// bundle to the one this build made (give another to compare builds).
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/process_data.h"
#include "process_load.h"
#include "tests/support/colliding_stacks.h"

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

struct Case {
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

struct Rates {
  std::vector<double> wall;  // frames per second of each thread
  std::vector<double> cpu;   // frames per second of its CPU time
};

Rates run(IPluginFactory* factory, const Uid& cid, const Case& c, const std::vector<int>& cpus,
                        double seconds) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false};
  Rates rates{std::vector<double>(static_cast<size_t>(c.threads), 0.0),
              std::vector<double>(static_cast<size_t>(c.threads), 0.0)};
  auto body = [&](int t) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[static_cast<size_t>(t) % cpus.size()], &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    std::vector<std::unique_ptr<benchload::instance>> instances;
    for (int i = 0; i < c.instances; ++i) instances.push_back(std::make_unique<benchload::instance>(factory, cid, c.frames));
    corvex::hostlib::ProcessBlock block({2}, {2}, c.frames);
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<float>& in = block.samples(0, 0, ch);
      for (int i = 0; i < c.frames; ++i) in[i] = benchload::inputSample(i, ch);
    }
    auto round = [&] {
      for (auto& inst : instances) inst->process(block.data());
    };
    round();  // warm
    ready.fetch_add(1);
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    const double cpuStart = threadSeconds();
    long rounds = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      round();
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
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  for (auto& th : threads) th.join();
  stacks.join();
  return rates;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bundlePath = CORVEX_COILWARM_BUNDLE;
  double seconds = 0.3;
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &allowed)) cpus.push_back(i);
  }
  const int cores = static_cast<int>(cpus.size());
  std::vector<int> threadCounts;
  for (int t : {1, 2, 4, 8}) {
    if (t < cores) threadCounts.push_back(t);
  }
  threadCounts.push_back(cores);
  std::vector<int> instanceCounts = {1, 16, 256}, frameCounts = {32, 512}, editions = {0, 4};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--bundle") bundlePath = argv[i + 1];
    else if (opt == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (opt == "--threads") threadCounts = parseList(argv[i + 1]);
    else if (opt == "--instances") instanceCounts = parseList(argv[i + 1]);
    else if (opt == "--frames") frameCounts = parseList(argv[i + 1]);
    else if (opt == "--editions") editions = parseList(argv[i + 1]);
    else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }

  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  if (corvex::Error err = corvex::hostlib::Bundle::Open(bundlePath, &bundle)) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  std::vector<corvex::hostlib::ClassInfo> all, classes;
  corvex::hostlib::GetClasses(bundle->factory(), &all);
  for (const auto& c : all) {
    if (c.category == "Audio Module Class") classes.push_back(c);
  }

  std::printf("%s, %d cores usable, %.2f s per case\n", bundlePath.c_str(), cores, seconds);
  std::printf("%-34s %-7s %6s %4s %3s %14s %14s %10s %10s %10s\n", "edition", "stacks", "frames", "N", "T",
              "frames/s/thr", "slowest thr", "efficiency", "slowest", "eff (cpu)");
  // Efficiency of T threads: their mean (and slowest) rate over the rate of
  // one thread in the same configuration.
  std::map<std::tuple<int, bool, int, int>, std::pair<double, double>> single;
  double worst[2] = {1e9, 1e9}, worstCpu[2] = {1e9, 1e9};  // [0] 32 frames, [1] 512
  auto mean = [](const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m += x / static_cast<double>(v.size());
    return m;
  };
  for (int e : editions) {
    if (e < 0 || e >= static_cast<int>(classes.size())) continue;
    for (bool small : {false, true}) {
      for (int frames : frameCounts) {
        for (int n : instanceCounts) {
          for (int t : threadCounts) {
            const Case c{e, small, frames, n, t};
            const Rates rates = run(bundle->factory(), classes[static_cast<size_t>(e)].cid, c, cpus, seconds);
            const double wall = mean(rates.wall), cpu = mean(rates.cpu);
            const double slowest = *std::min_element(rates.wall.begin(), rates.wall.end());
            const auto key = std::make_tuple(e, small, frames, n);
            if (t == 1) single[key] = {wall, cpu};
            const auto [base, baseCpu] = single.count(key) ? single[key] : std::make_pair(0.0, 0.0);
            const double eff = base > 0 ? wall / base : 0, effCpu = baseCpu > 0 ? cpu / baseCpu : 0;
            if (t > 1 && base > 0) {
              const int k = frames >= 512 ? 1 : 0;
              worst[k] = std::min(worst[k], eff);
              worstCpu[k] = std::min(worstCpu[k], effCpu);
            }
            std::printf("%-34s %-7s %6d %4d %3d %14.0f %14.0f %10.3f %10.3f %10.3f\n",
                        classes[static_cast<size_t>(e)].name.c_str(), small ? "252 KiB" : "default", frames, n, t,
                        wall, slowest, eff, base > 0 ? slowest / base : 0, effCpu);
            std::fflush(stdout);
          }
        }
      }
    }
  }
  const char* goals[2] = {"32 frames (goal 0.9)", "512 frames (goal 0.95)"};
  for (int k = 0; k < 2; ++k) {
    if (worst[k] < 1e9) {
      std::printf("lowest efficiency at %s: %.3f; in CPU time: %.3f\n", goals[k], worst[k], worstCpu[k]);
    }
  }
  return 0;
}
