// A wake-up gate for hand-overs between two threads: waiters spin briefly on their
// condition (the peer usually answers within microseconds), then sleep until notified.
// State lives in atomics owned by the caller; Notify() follows every change of it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kestro::mfd {

class SpinGate {
 public:
  SpinGate() : spins_(std::thread::hardware_concurrency() > 1 ? 4000 : 0) {}

    // Returns once pred() holds; pred reads atomics (sequentially consistent).
  template <class Pred>
  void Wait(Pred pred) {
    for (int i = 0; i < spins_; ++i) {
      if (pred()) return;
      Relax();
    }
    // On a busy machine the peer may be waiting for a core: offer ours before sleeping.
    for (int i = 0; i < kYields; ++i) {
      if (pred()) return;
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    cv_.wait(lock, pred);
    sleepers_.fetch_sub(1);
  }

  // Call after every change of the state a waiter may be waiting on.
  void Notify() {
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      cv_.notify_all();
    }
  }

 private:
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }

  static constexpr int kYields = 64;
  const int spins_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<int> sleepers_{0};
};

}  // namespace kestro::mfd
