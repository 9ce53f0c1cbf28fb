/*
 * Checks the events, WaitAny, cancel tokens, message queue, tick count and thread priority
 * declared in platform/sync.h, mostly by driving them from several threads at once. Worker threads
 * capture the test's locals by reference and write their results there, and each test joins them
 * before reading those results. A 20 ms sleep before each Set or Cancel gives the waiting threads
 * time to reach their wait, so that wake-up path is exercised and not just the check on entry.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, AutoResetReleasesOneWaitThenClears) {
  Event e(false);
  EXPECT_EQ(e.Wait(0ms), WaitResult::Timeout);
  e.Set();
  e.Set();  // a second Set while set releases no second wait
  EXPECT_TRUE(e.IsSet());
  EXPECT_EQ(e.Wait(0ms), WaitResult::Signaled);
  EXPECT_FALSE(e.IsSet());
  // The one Set was taken, so this bounded wait has nothing to take and runs to its deadline.
  EXPECT_EQ(e.Wait(10ms), WaitResult::Timeout);
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
  Event e(true, true);
  // A manual-reset TryTake only loads the state, so two zero-time waits both succeed.
  EXPECT_EQ(e.Wait(0ms), WaitResult::Signaled);
  EXPECT_EQ(e.Wait(0ms), WaitResult::Signaled);
  e.Reset();
  EXPECT_EQ(e.Wait(10ms), WaitResult::Timeout);
}

TEST(EventTest, ManualResetReleasesEverySleeper) {
  Event e(true);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (e.Wait(5000ms) == WaitResult::Signaled) ++released;
    });
  std::this_thread::sleep_for(20ms);
  e.Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(released.load(), 4);
}

TEST(EventTest, AutoResetReleasesOneSleeperPerSet) {
  Event e(false);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      // The 300 ms bound lets the two threads that are not released time out, so the joins finish.
      if (e.Wait(300ms) == WaitResult::Signaled) ++released;
    });
  std::this_thread::sleep_for(20ms);
  e.Set();
  for (auto& t : threads) t.join();
  // Exactly one thread wins, because TryTake clears the state with a compare-exchange that only
  // one thread can complete.
  EXPECT_EQ(released.load(), 1);
  EXPECT_FALSE(e.IsSet());
}

TEST(EventTest, TimeoutIsHonoured) {
  Event e(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e.Wait(30ms), WaitResult::Timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The wait must last at least to its deadline; the upper bound only leaves room for scheduling
  // delay.
  EXPECT_GE(waited, 30ms);
  EXPECT_LT(waited, 1000ms);
}

TEST(CancelTokenTest, CancelWakesBlockedWaitsInOtherThreads) {
  Event e(false);
  Event other(true);
  MessageQueue queue;
  CancelToken token;
  // Each starts at the opposite of its expected result, so passing proves the thread wrote it.
  WaitResult single = WaitResult::Signaled;
  int any = 0;
  bool gotMessage = true;
  std::thread t1([&] { single = e.Wait(kInfinite, &token); });
  // The manual-reset event is never set, so only the token can end this wait.
  std::thread t2([&] { any = WaitAny({&e, &other}, kInfinite, &token); });
  std::thread t3([&] { gotMessage = queue.Get(kInfinite, &token).has_value(); });
  std::this_thread::sleep_for(20ms);
  token.Cancel();
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(single, WaitResult::Cancelled);
  EXPECT_EQ(any, -2);
  EXPECT_FALSE(gotMessage);
  // A cancelled token refuses at once, even with the event set, and leaves the event set.
  e.Set();
  EXPECT_EQ(e.Wait(0ms, &token), WaitResult::Cancelled);
  EXPECT_TRUE(e.IsSet());
  token.Reset();
  // After Reset the token no longer refuses, and the event that stayed set is taken.
  EXPECT_EQ(e.Wait(0ms, &token), WaitResult::Signaled);
}

TEST(WaitAnyTest, ReturnsFirstSignalledIndexAndConsumesAutoReset) {
  Event a(false), b(false), m(true);
  EXPECT_EQ(WaitAny({&a, &b, &m}, 0ms), -1);
  b.Set();
  m.Set();
  // TakeFirst scans in list order, so b at index 1 wins over m and is cleared.
  EXPECT_EQ(WaitAny({&a, &b, &m}, 0ms), 1);
  EXPECT_FALSE(b.IsSet());
  EXPECT_EQ(WaitAny({&a, &b, &m}, 0ms), 2);
  EXPECT_TRUE(m.IsSet());  // manual reset is not consumed
  m.Reset();
  EXPECT_EQ(WaitAny({&a, &b, &m}, 20ms), -1);
}

TEST(WaitAnyTest, WakesOnSetFromAnotherThread) {
  Event a(false), b(false);
  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    b.Set();
  });
  EXPECT_EQ(WaitAny({&a, &b}, 5000ms), 1);
  setter.join();
  // WaitAny consumed the auto-reset event it reported.
  EXPECT_FALSE(b.IsSet());
}

// The decoder hand-over: two one-slot mailboxes on auto-reset events. No item may be
// lost or doubled however the two threads interleave.
TEST(EventTest, PingPongHandOverKeepsEveryItem) {
  Event ready(false), taken(false);
  std::atomic<int> slot{-1};
  constexpr int kItems = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      // The item is stored before Set, so the consumer reads it only after its Wait succeeds.
      slot.store(i);
      ready.Set();
      // On time-out the producer gives up so that the join below still returns.
      if (taken.Wait(5000ms) != WaitResult::Signaled) return;
    }
  });
  long sum = 0;
  int received = 0;
  for (int i = 0; i < kItems; ++i) {
    ASSERT_EQ(ready.Wait(5000ms), WaitResult::Signaled);
    ASSERT_EQ(slot.load(), i);
    sum += slot.load();
    ++received;
    taken.Set();
  }
  producer.join();
  EXPECT_EQ(received, kItems);
  // The items 0 to 19999 sum to 20000 × 19999 / 2 = 199990000, so a lost or doubled item changes
  // the total.
  EXPECT_EQ(sum, long{kItems} * (kItems - 1) / 2);
}

TEST(MessageQueueTest, KeepsOrderAndDeliversQuit) {
  MessageQueue q;
  EXPECT_FALSE(q.Get(0ms).has_value());
  EXPECT_FALSE(q.Peek().has_value());
  std::thread poster([&] {
    // The lparam is the negated wparam, so each message can be checked on its own when it arrives.
    for (uint32_t i = 1; i <= 3; ++i) q.Post({1025, i, -static_cast<intptr_t>(i)});
    q.PostQuit();
  });
  std::vector<uint32_t> ids;
  std::vector<uintptr_t> counts;
  for (;;) {
    auto m = q.Get(5000ms);
    ASSERT_TRUE(m.has_value());
    ids.push_back(m->id);
    if (m->id == kQuitMessage) break;
    counts.push_back(m->wparam);
    EXPECT_EQ(m->lparam, -static_cast<intptr_t>(m->wparam));
  }
  poster.join();
  EXPECT_EQ(counts, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(ids.back(), kQuitMessage);
  const auto start = std::chrono::steady_clock::now();
  // With an empty queue, Get waits out the whole 20 ms and then returns nullopt.
  EXPECT_FALSE(q.Get(20ms).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(TickCountTest, AdvancesInMilliseconds) {
  const uint32_t a = TickCount();
  std::this_thread::sleep_for(15ms);
  // Unsigned subtraction gives the right difference even if the 32-bit count wraps between the two
  // readings.
  const uint32_t elapsed = TickCount() - a;
  EXPECT_GE(elapsed, 14u);
  EXPECT_LT(elapsed, 1000u);
}

}  // namespace
}  // namespace platform

// Raising a thread's priority needs a privilege; whatever the answer, it tells the truth.
TEST(ThreadPriorityTest, AnswerMatchesTheThreadsNiceValue) {
  // A separate thread keeps any changed nice value off the test's main thread.
  std::thread worker([] {
    EXPECT_TRUE(platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal));
    // getpriority can legitimately return -1, so errno is cleared to tell that case from a
    // failure.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    const bool raised = platform::SetCurrentThreadPriority(platform::ThreadPriority::AboveNormal);
    const int after = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    // AboveNormal lowers the nice value by 2, clamped at -20: a thread at 0 goes to -2 when this
    // succeeds and stays at 0 when it is refused.
    EXPECT_EQ(after, raised ? std::max(before - 2, -20) : before);
  });
  worker.join();
}
