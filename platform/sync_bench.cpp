// Hand-over throughput of two auto-reset events, as the decoder's item mailbox uses them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/sync.h"

static void BM_EventPingPong(benchmark::State& state) {
  platform::Event ready(false), taken(false);
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    while (ready.Wait(platform::Millis{1000}) == platform::WaitResult::Signaled && !stop.load())
      taken.Set();
  });
  for (auto _ : state) {
    ready.Set();
    taken.Wait(platform::Millis{1000});
  }
  stop.store(true);
  ready.Set();
  consumer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventPingPong)->UseRealTime();
