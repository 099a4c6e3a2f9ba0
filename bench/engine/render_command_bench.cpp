// Posting render commands from several threads, against a mutex-guarded queue of
// std::function. Thread 0 replays every 4096 of its own posts, so the figure is the
// cost per post including its share of the replay.
#include <benchmark/benchmark.h>

#include <functional>
#include <mutex>
#include <vector>

#include "engine/commands/render_command_queue.h"

namespace {

template <size_t kBytes>
struct Payload {
  uint8_t bytes[kBytes];  // the command's arguments; the record adds a 16-byte header
};

template <size_t kBytes>
struct RunPayload {
  void operator()(Payload<kBytes>& p) const { benchmark::DoNotOptimize(p.bytes[0]); }
};

template <size_t kBytes>
void BM_RenderCommandPost(benchmark::State& state) {
  mirra::RenderCommandQueue& queue = mirra::RenderCommandQueue::Instance();
  mirra::RenderCommandList& list = queue.GetThreadList();
  Payload<kBytes> payload{};
  uint32_t n = 0;
  for (auto _ : state) {
    list.Post(payload, RunPayload<kBytes>{});
    if (state.thread_index() == 0 && (++n & 4095) == 0) queue.ExecuteAll();
  }
  if (state.thread_index() == 0) queue.ExecuteAll();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_RenderCommandPost, 16)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RenderCommandPost, 64)->ThreadRange(1, 8)->UseRealTime();

struct LockedQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> commands;
  void Replay() {
    std::vector<std::function<void()>> taken;
    {
      std::lock_guard<std::mutex> lock(mutex);
      taken.swap(commands);
    }
    for (auto& c : taken) c();
  }
};
LockedQueue g_locked;

template <size_t kBytes>
void BM_MutexFunctionQueuePost(benchmark::State& state) {
  Payload<kBytes> payload{};
  uint32_t n = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(g_locked.mutex);
      g_locked.commands.emplace_back([payload] { benchmark::DoNotOptimize(payload.bytes[0]); });
    }
    if (state.thread_index() == 0 && (++n & 4095) == 0) g_locked.Replay();
  }
  if (state.thread_index() == 0) g_locked.Replay();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_MutexFunctionQueuePost, 16)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MutexFunctionQueuePost, 64)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
