// Batch hand-off to the RHI thread against a mutex-and-condition-variable queue with a
// worker thread, the obvious peer: 64 batches of one record each, then a wait for the
// last one to be performed.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics_device/context_pool.h"
#include "graphics_device/rhi_thread.h"
#include "runtime/async/event_pool.h"

namespace {

using qor::gfx::CommandRecord;
using qor::gfx::ContextPool;

constexpr int kBatches = 64;

void Nothing(CommandRecord*) {}

// Lists of one record each, made once and refilled every iteration.
struct Lists {
  std::vector<ContextPool::PoolItem*> items;
  Lists() {
    for (int i = 0; i < kBatches; ++i) items.push_back(new ContextPool::PoolItem);
  }
  ~Lists() {
    for (auto* l : items) delete l;
  }
  ContextPool::PoolItem* Refill(int i) {
    items[i]->Clear();
    items[i]->Append(sizeof(CommandRecord))->execute = &Nothing;
    return items[i];
  }
};


void BM_RhiThreadBatches(benchmark::State& state) {
  qor::gfx::RHIThread rhi;
  qor::async::Thread thread;
  thread.StartRunnable(&rhi, 65536, -1, qor::async::kAllProcessors, "RHI Thread");
  qor::async::EventRecord* done = qor::async::EventPool::Instance().Acquire(qor::async::EventPool::kAutoReset);
  Lists lists;
  for (auto _ : state) {
    for (int i = 0; i < kBatches; ++i) {
      qor::gfx::SubmitCommandBatch(&rhi, lists.Refill(i), i == kBatches - 1 ? done : nullptr);
    }
    done->event.Wait();
  }
  thread.Join();
  qor::async::EventPool::Instance().Return(done);
  state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_RhiThreadBatches)->UseRealTime();

void BM_MutexQueueBatches(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable wake, finished;
  std::deque<ContextPool::PoolItem*> queue;
  bool stop = false;
  int performed = 0;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || !queue.empty(); });
      if (queue.empty()) return;
      ContextPool::PoolItem* list = queue.front();
      queue.pop_front();
      lock.unlock();
      qor::gfx::ReplayCommandList(list);
      lock.lock();
      if (++performed == kBatches) finished.notify_one();
    }
  });
  Lists lists;
  for (auto _ : state) {
    for (int i = 0; i < kBatches; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(lists.Refill(i));
      }
      wake.notify_one();
    }
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return performed == kBatches; });
    performed = 0;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  wake.notify_one();
  worker.join();
  state.SetItemsProcessed(state.iterations() * kBatches);
}
BENCHMARK(BM_MutexQueueBatches)->UseRealTime();

}  // namespace
