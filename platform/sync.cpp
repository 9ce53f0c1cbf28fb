// Events, multi-waits, cancel tokens and thread message queues. An event's state is an
// atomic so the hand-over of two busy threads costs no lock and no wake-up call; a thread
// that has to sleep registers itself, and Set wakes only the registered sleepers.
#include "platform/sync.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLATFORM_CPU_RELAX() _mm_pause()
#else
#define PLATFORM_CPU_RELAX() std::this_thread::yield()
#endif

namespace platform {

// A wake-up target registered with a cancel token or with several events at once.
class Waiter {
 public:
  void Wake() {
    { std::lock_guard<std::mutex> lock(mutex_); woken_ = true; }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

namespace {

using Clock = std::chrono::steady_clock;

bool Unbounded(Millis timeout) { return timeout.count() < 0; }

Clock::time_point DeadlineOf(Millis timeout) {
  return Unbounded(timeout) ? Clock::time_point::max() : Clock::now() + timeout;
}

// Short spin before sleeping: a peer thread on another core usually answers within
// microseconds, and sleeping costs a futex wake-up on both sides.
constexpr int kSpinRounds = 2000;

}  // namespace

struct CancelToken::Impl {
  std::mutex mutex;
  std::vector<const Subscription*> subscriptions;
};

CancelToken::CancelToken() : impl_(std::make_unique<Impl>()) {}
CancelToken::~CancelToken() = default;

void CancelToken::Cancel() {
  cancelled_.store(true, std::memory_order_seq_cst);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const Subscription* s : impl_->subscriptions) s->wake_(s->context_);
}

void CancelToken::Reset() { cancelled_.store(false, std::memory_order_release); }

CancelToken::Subscription::Subscription(const CancelToken* token, void (*wake)(void*), void* context)
    : impl_(token ? token->impl_.get() : nullptr), wake_(wake), context_(context) {
  if (impl_ == nullptr) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->subscriptions.push_back(this);
}

CancelToken::Subscription::~Subscription() {
  if (impl_ == nullptr) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto& list = impl_->subscriptions;
  list.erase(std::find(list.begin(), list.end(), this));
}

namespace {
// Wakes the sleepers of one condition variable; taking the mutex first makes sure a
// sleeper that has just checked the token is inside its wait.
struct ConditionWake {
  std::mutex* mutex;
  std::condition_variable* cv;
};
void WakeCondition(void* context) {
  auto* w = static_cast<ConditionWake*>(context);
  { std::lock_guard<std::mutex> lock(*w->mutex); }
  w->cv->notify_all();
}
void WakeWaiter(void* context) { static_cast<Waiter*>(context)->Wake(); }
}  // namespace

struct Event::Impl {
  explicit Impl(bool manual, bool initial) : manualReset(manual), state(initial) {}

  // Takes the signal: an auto-reset event is cleared by the one who takes it.
  bool TryTake() {
    // seq_cst pairs with the sleeper count: Set either sees a sleeper or is seen here.
    if (manualReset) return state.load(std::memory_order_seq_cst);
    bool expected = true;
    return state.load(std::memory_order_seq_cst) &&
           state.compare_exchange_strong(expected, false, std::memory_order_seq_cst);
  }

  const bool manualReset;
  std::atomic<bool> state;
  std::atomic<int> sleepers{0};   // threads in cv.wait or registered Waiters
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Waiter*> waiters;  // WaitAny registrations, guarded by mutex
};

Event::Event(bool manualReset, bool initiallySet)
    : impl_(std::make_unique<Impl>(manualReset, initiallySet)) {}
Event::~Event() = default;

void Event::Set() {
  impl_->state.store(true, std::memory_order_seq_cst);
  if (impl_->sleepers.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->manualReset) impl_->cv.notify_all();
  else impl_->cv.notify_one();
  for (Waiter* w : impl_->waiters) w->Wake();
}

void Event::Reset() { impl_->state.store(false, std::memory_order_release); }

bool Event::IsSet() const { return impl_->state.load(std::memory_order_acquire); }

WaitResult Event::Wait(Millis timeout, const CancelToken* cancel) {
  Impl& e = *impl_;
  if (cancel && cancel->Cancelled()) return WaitResult::Cancelled;
  if (e.TryTake()) return WaitResult::Signaled;
  if (timeout.count() == 0) return WaitResult::Timeout;
  for (int i = 0; i < kSpinRounds; ++i) {
    PLATFORM_CPU_RELAX();
    if (e.state.load(std::memory_order_relaxed) && e.TryTake()) return WaitResult::Signaled;
  }
  const auto deadline = DeadlineOf(timeout);
  ConditionWake wake{&e.mutex, &e.cv};
  CancelToken::Subscription scope(cancel, &WakeCondition, &wake);
  std::unique_lock<std::mutex> lock(e.mutex);
  e.sleepers.fetch_add(1, std::memory_order_seq_cst);
  WaitResult result = WaitResult::Timeout;
  for (;;) {
    if (cancel && cancel->Cancelled()) { result = WaitResult::Cancelled; break; }
    if (e.TryTake()) { result = WaitResult::Signaled; break; }
    if (deadline == Clock::time_point::max()) {
      e.cv.wait(lock);
    } else if (e.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (!(cancel && cancel->Cancelled()) && e.TryTake()) result = WaitResult::Signaled;
      else if (cancel && cancel->Cancelled()) result = WaitResult::Cancelled;
      break;
    }
  }
  e.sleepers.fetch_sub(1, std::memory_order_relaxed);
  return result;
}

int WaitAny(std::initializer_list<Event*> list, Millis timeout, const CancelToken* cancel) {
  std::vector<Event::Impl*> events;
  events.reserve(list.size());
  for (Event* e : list) events.push_back(e->impl_.get());
  // Takes the first signalled event in order; -1 when none is.
  auto TakeFirst = [](const std::vector<Event::Impl*>& events) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->TryTake()) return static_cast<int>(i);
    return -1;
  };
  if (cancel && cancel->Cancelled()) return -2;
  int index = TakeFirst(events);
  if (index >= 0) return index;
  if (timeout.count() == 0) return -1;

  const auto deadline = DeadlineOf(timeout);
  Waiter waiter;
  CancelToken::Subscription scope(cancel, &WakeWaiter, &waiter);
  for (Event::Impl* e : events) {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->waiters.push_back(&waiter);
    e->sleepers.fetch_add(1, std::memory_order_seq_cst);
  }
  int result = -1;
  for (;;) {
    if (cancel && cancel->Cancelled()) { result = -2; break; }
    index = TakeFirst(events);
    if (index >= 0) { result = index; break; }
    std::unique_lock<std::mutex> lock(waiter.mutex_);
    if (!waiter.woken_) {
      if (deadline == Clock::time_point::max()) {
        waiter.cv_.wait(lock, [&] { return waiter.woken_; });
      } else if (!waiter.cv_.wait_until(lock, deadline, [&] { return waiter.woken_; })) {
        lock.unlock();
        if (cancel && cancel->Cancelled()) result = -2;
        else result = TakeFirst(events);
        break;
      }
    }
    waiter.woken_ = false;
  }
  for (Event::Impl* e : events) {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->waiters.erase(std::find(e->waiters.begin(), e->waiters.end(), &waiter));
    e->sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  return result;
}

void MessageQueue::Post(const ThreadMessage& message) {
  { std::lock_guard<std::mutex> lock(mutex_); queue_.push_back(message); }
  cv_.notify_one();
}

void MessageQueue::PostQuit() { Post(ThreadMessage{kQuitMessage, 0, 0}); }

std::optional<ThreadMessage> MessageQueue::Get(Millis timeout, const CancelToken* cancel) {
  ConditionWake wake{&mutex_, &cv_};
  CancelToken::Subscription scope(cancel, &WakeCondition, &wake);
  const auto deadline = DeadlineOf(timeout);
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [&] { return !queue_.empty() || (cancel && cancel->Cancelled()); };
  if (deadline == Clock::time_point::max()) cv_.wait(lock, ready);
  else cv_.wait_until(lock, deadline, ready);
  if ((cancel && cancel->Cancelled()) || queue_.empty()) return std::nullopt;
  ThreadMessage m = queue_.front();
  queue_.pop_front();
  return m;
}

std::optional<ThreadMessage> MessageQueue::Peek() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  ThreadMessage m = queue_.front();
  queue_.pop_front();
  return m;
}

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LocalTime LocalTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(ms)};
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
  int step = 0;
  switch (priority) {
    case ThreadPriority::Normal: return true;
    case ThreadPriority::AboveNormal: step = 2; break;
    case ThreadPriority::Highest: step = 5; break;
    case ThreadPriority::TimeCritical: step = 40; break;  // as far as the range goes
  }
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, 0);
  if (base == -1 && errno != 0) return false;
  const int nice = std::max(base - step, -20);
  // On Linux the nice value of a thread id is that thread's own.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

}  // namespace platform
