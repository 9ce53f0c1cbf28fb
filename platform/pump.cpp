// Per-thread task pump.
#include "platform/pump.h"

#include <utility>

namespace platform {
namespace {
// Each thread has its own pointer, so on a thread that never called SetThreadPump, PumpThread
// finds null and runs nothing.
thread_local TaskPump* threadPump = nullptr;
}  // namespace

void TaskPump::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  // The flag is set after the push under the lock, so a thread that sees it true finds the task
  // once Run takes the lock.
  pending_.store(true, std::memory_order_release);
}

void TaskPump::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
  pending_.store(false, std::memory_order_release);
}

void TaskPump::Run() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The batch is swapped out so that tasks run without the lock; a task may Post again, and that
    // task waits for the next Run.
    tasks.swap(tasks_);
    pending_.store(false, std::memory_order_release);
  }
  for (auto& task : tasks) {
    try {
      task();
    } catch (...) {
    }
  }
}

void SetThreadPump(TaskPump* pump) { threadPump = pump; }

void PumpThread() {
  TaskPump* pump = threadPump;
  if (pump != nullptr && pump->Pending()) pump->Run();
}

}  // namespace platform
