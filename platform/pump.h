// A thread's task pump: short work that other threads hand to one thread, run by that
// thread at the points where a long call of its own lets it (between two decoded items,
// between two lines of a split). It stands in for the window messages that the engine
// handled between items. An idle pump costs one atomic load.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/export.h"

namespace platform {

class PLATFORM_API TaskPump {
 public:
  // Any thread.
  void Post(std::function<void()> task);
  // Drops the tasks not run yet (the call they were meant for has ended).
  void Clear();
  // The owner thread: runs the tasks posted so far, in order. A task that throws is dropped.
  void Run();
  bool Pending() const { return pending_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

// Installs the calling thread's pump (null removes it).
PLATFORM_API void SetThreadPump(TaskPump* pump);
// Runs the calling thread's pump when it has work; nothing when the thread has none.
PLATFORM_API void PumpThread();

}  // namespace platform
