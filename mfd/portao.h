// Where one side of the hand-over waits for the other: a short spin (the peer usually
// answers within microseconds), a few yields (on a busy machine the peer may need our
// core), then sleep in slices of a bounded length, checking again after each. The peer
// pays one load when nobody sleeps, and one wake-up call per sleep: a sleeper takes a while
// to run again, and the peer goes on handing meanwhile. A wake-up lost to a race costs at
// most one slice.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kestro::mfd {

class Portao {
 public:
  // Returns once pred() holds; pred reads atomics only.
  template <class Pred>
  void Espera(Pred pred) {
    for (int i = 0; i < giros_; ++i) {
      if (pred()) return;
      Pausa();
    }
    for (int i = 0; i < kCessoes; ++i) {
      if (pred()) return;
      std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    dormindo_.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
      // Announced before the look: a peer that changed the state after it sees us, and wakes
      // us once.
      avisado_.store(false, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (pred()) break;
      cv_.wait_for(lock, kFatiaSono);
    }
    dormindo_.fetch_sub(1, std::memory_order_relaxed);
  }

  // After a change a sleeper may wait for, when the caller is about to wait itself or has
  // handed something the other side must see now.
  void Acorda() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    AcordaSeDorme();
  }
  // The per-item form: no fence, so a sleeper that is just announcing itself may be missed
  // here and is found by the next call or the caller's own Acorda before it waits.
  void AcordaSeDorme() {
    if (dormindo_.load(std::memory_order_relaxed) > 0 && !avisado_.exchange(true)) {
      std::lock_guard<std::mutex> lock(mutex_);
      cv_.notify_all();
    }
  }
  bool Dorme() const { return dormindo_.load(std::memory_order_relaxed) > 0; }

 private:
  static void Pausa() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }

  static constexpr int kCessoes = 8;
  static constexpr std::chrono::milliseconds kFatiaSono{10};
  const int giros_ = std::thread::hardware_concurrency() > 1 ? 200 : 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<int> dormindo_{0};
  std::atomic<bool> avisado_{false};  // a wake-up was sent since the sleeper last looked
};

}  // namespace kestro::mfd
