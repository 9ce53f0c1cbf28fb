// Threads and synchronisation in place of Windows events, waits and thread messages.
// Every wait takes a bound or a cancel token, so no peer can hang a thread for ever.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include "platform/export.h"

namespace platform {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kInfinite{-1};

enum class WaitResult { Signaled, Timeout, Cancelled };

class Waiter;

// Cooperative cancel: Cancel() wakes every wait that was given this token.
class PLATFORM_API CancelToken {
  struct Impl;

 public:
  CancelToken();
  ~CancelToken();
  void Cancel();
  void Reset();
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // While it lives, Cancel() calls wake(context): lets waits of other kinds (poll on a
  // descriptor, a condition variable of one's own) be woken by the token. A null token
  // registers nothing.
  class PLATFORM_API Subscription {
   public:
    Subscription(const CancelToken* token, void (*wake)(void* context), void* context);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class CancelToken;
    Impl* impl_;
    void (*wake_)(void*);
    void* context_;
  };

 private:
  friend class Event;
  friend PLATFORM_API int WaitAny(std::initializer_list<class Event*>, Millis, const CancelToken*);
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<Impl> impl_;
};

// Auto-reset (one waiter released, then clear) or manual-reset event.
class PLATFORM_API Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // kInfinite waits without a time bound (only with a cancel token or a peer that surely sets).
  WaitResult Wait(Millis timeout = kInfinite, const CancelToken* cancel = nullptr);

 private:
  friend PLATFORM_API int WaitAny(std::initializer_list<Event*>, Millis, const CancelToken*);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Waits for the first of several events (auto-reset ones are consumed).
// Returns its index, -1 on time-out, -2 when cancelled.
PLATFORM_API int WaitAny(std::initializer_list<Event*> events, Millis timeout = kInfinite,
                         const CancelToken* cancel = nullptr);

// A thread message, as posted to a Windows thread's queue.
struct ThreadMessage {
  uint32_t id = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};
inline constexpr uint32_t kQuitMessage = 0x0012;  // WM_QUIT

// A per-thread message queue; Get returns false on the quit message, time-out or cancel.
class PLATFORM_API MessageQueue {
 public:
  void Post(const ThreadMessage& message);
  void PostQuit();
  // nullopt on time-out or cancel; a quit message is returned as such.
  std::optional<ThreadMessage> Get(Millis timeout = kInfinite, const CancelToken* cancel = nullptr);
  // Takes a waiting message without blocking.
  std::optional<ThreadMessage> Peek();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ThreadMessage> queue_;
};

// Milliseconds since an arbitrary start (GetTickCount).
PLATFORM_API uint32_t TickCount();

// The local wall-clock time (GetLocalTime): calendar fields and milliseconds.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
PLATFORM_API LocalTime LocalTimeNow();

// Windows' thread priorities, as the calling thread's scheduling weight (its nice value,
// relative to the process's). Raising it needs the privilege Linux asks for; false when the
// system refuses, and the thread then keeps the priority it had.
enum class ThreadPriority { Normal, AboveNormal, Highest, TimeCritical };
PLATFORM_API bool SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace platform
