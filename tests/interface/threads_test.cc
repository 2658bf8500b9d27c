// Many threads through the binary interface: audio threads whose stacks lie
// exactly 256 KiB apart (a pool made with 252 KiB stacks), each owning its
// instances while the main thread creates and releases others; threads
// that come and go while the module stays loaded; and threads that outlive
// the module's unload (and see it loaded again). Meant for ThreadSanitizer
// and AddressSanitizer as much as for plain builds.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/process_data.h"
#include "instance_fixture.h"
#include "tests/support/colliding_stacks.h"

namespace {

using namespace vst3;
using corvex::hostlib::ProcessBlock;
using corvex::testing::BundleFixture;
using corvex::testing::CollidingStacks;
using corvex::testing::Faces;
using corvex::testing::ProcessingSession;

constexpr int32_t kFrames = 32;

// Block `n` of a fixed test signal through the session's instance; the
// output's first left sample.
float processBlock(ProcessingSession& session, ProcessBlock& block, int n) {
  for (int c = 0; c < 2; ++c) {
    std::vector<float>& in = block.samples(0, 0, c);
    for (int32_t i = 0; i < kFrames; ++i) in[i] = 0.5f * std::sin(0.01f * static_cast<float>(n * kFrames + i) + c);
  }
  EXPECT_EQ(session.process(block.data()), kResultOk);
  return block.samples(1, 0, 0)[0];
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers' thread state lives on the stack too: a multiple of
// 256 KiB, so the addresses line up all the same.
constexpr size_t kStackPitch = 4 * 256 * 1024;
#else
constexpr size_t kStackPitch = 256 * 1024;
#endif

// The first left sample of each of `blocks` blocks, one instance, this thread.
std::vector<float> reference(const BundleFixture& bundle, const char* className, int blocks) {
  ProcessingSession session(bundle, className);
  ProcessBlock block({2}, {2}, kFrames);
  std::vector<float> out;
  for (int n = 0; n < blocks; ++n) out.push_back(processBlock(session, block, n));
  return out;
}

TEST(Threads, AudioThreadsOnCollidingStacksEachGetTheirOwnResult) {
  BundleFixture bundle(COILWARM_BUNDLE);
  const char* const editions[2] = {"Coilwarm (Oct 2011 x86)", "Coilwarm (Isolating Transformer)"};
  constexpr int kBlocks = 150;
  const std::vector<float> expected[2] = {reference(bundle, editions[0], kBlocks),
                                          reference(bundle, editions[1], kBlocks)};

  constexpr size_t kThreads = 8;
  std::atomic<size_t> running{kThreads};
  std::atomic<int> mismatches{0};
  CollidingStacks stacks(kThreads, kStackPitch);
  for (size_t t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(stacks.start(t, [&, t] {
      {
        // Two instances of this thread's own, processed in turn.
        ProcessingSession a(bundle, editions[t % 2]), b(bundle, editions[(t + 1) % 2]);
        ProcessBlock blockA({2}, {2}, kFrames), blockB({2}, {2}, kFrames);
        for (int n = 0; n < kBlocks; ++n) {
          if (processBlock(a, blockA, n) != expected[t % 2][n]) mismatches.fetch_add(1);
          if (processBlock(b, blockB, n) != expected[(t + 1) % 2][n]) mismatches.fetch_add(1);
        }
      }
      running.fetch_sub(1);
    }));
  }
  // Meanwhile instances come and go here: the handle table is replaced and
  // its old arrays are freed while the audio threads read it.
  int churned = 0;
  while (running.load() != 0 || churned < 20) {
    Faces f = bundle.create(bundle.classNamed(editions[churned % 2]));
    EXPECT_EQ(BundleFixture::release(f), 0u);
    ++churned;
  }
  stacks.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(Threads, ThreadsComeAndGoWhileTheModuleStaysLoaded) {
  // More threads than the module has reader slots, one after another, each
  // taking a few blocks of the same instance as a host pool may.
  BundleFixture bundle(COILWARM_BUNDLE);
  const char* const name = "Coilwarm (Retained x64)";
  const std::vector<float> expected = reference(bundle, name, 600);
  ProcessingSession session(bundle, name);
  ProcessBlock block({2}, {2}, kFrames);
  int n = 0, mismatches = 0;
  for (int t = 0; t < 300; ++t) {
    std::thread([&] {
      for (int k = 0; k < 2; ++k, ++n) mismatches += processBlock(session, block, n) != expected[n] ? 1 : 0;
    }).join();
  }
  EXPECT_EQ(mismatches, 0);
}

// A thread that waits between steps the main thread hands it.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    run(nullptr);
    thread_.join();
  }
  // Runs `step` on the worker and waits for it; null ends the worker.
  void run(std::function<void()> step) {
    std::unique_lock lock(mu_);
    step_ = std::move(step);
    stop_ = !step_;
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !pending_ || stop_; });
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return pending_; });
      if (stop_) return;
      step_();
      pending_ = false;
      cv_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::function<void()> step_;
  bool pending_ = false, stop_ = false;
  std::thread thread_;
};

bool loaded(const std::string& modulePath) {
  void* h = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

// Process a few blocks of a fresh instance on `worker`.
void processOn(Worker& worker, const BundleFixture& bundle, const char* className) {
  worker.run([&] {
    ProcessingSession session(bundle, className);
    ProcessBlock block({2}, {2}, kFrames);
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(std::isfinite(processBlock(session, block, n)));
  });
}

TEST(Threads, ThreadsOutliveTheModuleAndSeeItLoadedAgain) {
  std::string modulePath;
  ASSERT_FALSE(corvex::hostlib::FindModule(COILWARM_BUNDLE, &modulePath));
  auto worker = std::make_unique<Worker>();
  {
    auto bundle = std::make_unique<BundleFixture>(COILWARM_BUNDLE);
    processOn(*worker, *bundle, "Coilwarm (Oct 2011 x64)");
    bundle.reset();
  }
  ASSERT_FALSE(loaded(modulePath)) << "the module is really unloaded";
  // A thread that used the old module calls into the new one, then ends
  // while it is loaded; the first one's exit finds nothing of the old.
  Worker other;
  {
    BundleFixture bundle(COILWARM_BUNDLE);
    processOn(*worker, bundle, "Coilwarm (Oct 2011 x64)");
    processOn(other, bundle, "Coilwarm (Retained x86)");
    worker.reset();
  }
  EXPECT_FALSE(loaded(modulePath));
}

}  // namespace
