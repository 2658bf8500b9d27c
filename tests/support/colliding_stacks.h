// Threads on stacks carved from one mapping at a fixed pitch, the way an
// audio thread pool made with fixed-size stacks lands (252 KiB stacks and
// their guard pages, 256 KiB apart, are a common choice): every stack
// address agrees with the others in its low 18 bits. The first 4 KiB of
// each stack are a guard page.
#pragma once

#include <pthread.h>
#include <sys/mman.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvex::testing {

class CollidingStacks {
 public:
  static constexpr size_t kGuard = 4096;

  CollidingStacks(size_t count, size_t pitch) : count_(count), pitch_(pitch) {
    region_ = mmap(nullptr, pitch * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region_ == MAP_FAILED) region_ = nullptr;
  }
  ~CollidingStacks() {
    join();
    if (region_ != nullptr) munmap(region_, pitch_ * count_);
  }
  CollidingStacks(const CollidingStacks&) = delete;
  CollidingStacks& operator=(const CollidingStacks&) = delete;

  // Starts thread i (< count) running `body`; false if it could not start.
  bool start(size_t i, std::function<void()> body) {
    if (region_ == nullptr || i >= count_) return false;
    char* base = static_cast<char*>(region_) + i * pitch_;
    mprotect(base, kGuard, PROT_NONE);
    bodies_.push_back(std::make_unique<std::function<void()>>(std::move(body)));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, base + kGuard, pitch_ - kGuard);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
          (*static_cast<std::function<void()>*>(arg))();
          return nullptr;
        },
        bodies_.back().get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    threads_.push_back(thread);
    return true;
  }
  void join() {
    for (pthread_t t : threads_) pthread_join(t, nullptr);
    threads_.clear();
  }

 private:
  size_t count_, pitch_;
  void* region_ = nullptr;
  std::vector<std::unique_ptr<std::function<void()>>> bodies_;
  std::vector<pthread_t> threads_;
};

}  // namespace corvex::testing
