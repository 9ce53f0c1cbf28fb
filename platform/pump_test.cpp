/*
 * Tests check that tasks posted from any thread run only where the pump is installed, and then on
 * the pumping thread. They also check that tasks run in posting order, that a throwing task is
 * skipped without stopping later ones, that tasks posted during a run wait for the next one, and
 * that Clear drops tasks not yet run.
 */
#include "platform/pump.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(TaskPumpTest, TasksRunOnTheOwnerThreadOnlyWhenItPumps) {
  TaskPump pump;
  std::vector<std::thread::id> ran;
  std::thread other([&] { pump.Post([&] { ran.push_back(std::this_thread::get_id()); }); });
  other.join();
  EXPECT_TRUE(pump.Pending());
  PumpThread();  // no pump installed on this thread: nothing runs
  EXPECT_TRUE(ran.empty());

  SetThreadPump(&pump);
  PumpThread();
  SetThreadPump(nullptr);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran.front(), std::this_thread::get_id());
  // Run resets the flag when it takes the batch, so it stays false once the only task has run.
  EXPECT_FALSE(pump.Pending());
}

TEST(TaskPumpTest, OrderThrowingTasksAndTasksPostedWhileRunning) {
  TaskPump pump;
  std::vector<int> ran;
  pump.Post([&] { ran.push_back(1); });
  pump.Post([] { throw std::runtime_error("dropped"); });
  pump.Post([&] {
    ran.push_back(2);
    pump.Post([&] { ran.push_back(3); });  // waits for the next pump
  });
  pump.Run();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // The task posted inside the run went into the emptied queue and set the flag again, so a second
  // Run is needed for it.
  EXPECT_TRUE(pump.Pending());
  pump.Run();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(TaskPumpTest, ClearDropsWhatTheEndedCallNeverRan) {
  TaskPump pump;
  bool ran = false;
  pump.Post([&] { ran = true; });
  pump.Clear();
  EXPECT_FALSE(pump.Pending());
  pump.Run();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace platform
