// The engine's reader-writer lock against std::shared_mutex: a read hold taken and let go
// on 1 and 8 threads at once, an uncontended write hold, and 4 threads each taking a
// write hold once in 64 holds (the others read holds).
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "engine/util/reader_writer_lock.h"

namespace {

// The locks the threads of one benchmark share.
zk::ReaderWriterLock g_engine_lock;
std::shared_mutex g_shared_mutex;
int64_t g_value = 0;

void ReadEngine() {
  zk::ReaderWriterLock::ReadScope hold(g_engine_lock);
  benchmark::DoNotOptimize(g_value);
}
void WriteEngine() {
  zk::ReaderWriterLock::WriteScope hold(g_engine_lock);
  benchmark::DoNotOptimize(++g_value);
}
void ReadShared() {
  std::shared_lock hold(g_shared_mutex);
  benchmark::DoNotOptimize(g_value);
}
void WriteShared() {
  std::lock_guard hold(g_shared_mutex);
  benchmark::DoNotOptimize(++g_value);
}

template <void (*Hold)()>
void Holds(benchmark::State& state) {
  for (auto _ : state) Hold();
  state.SetItemsProcessed(state.iterations());
}

template <void (*Read)(), void (*Write)()>
void Mixed(benchmark::State& state) {
  uint32_t n = static_cast<uint32_t>(state.thread_index()) * 17;
  for (auto _ : state) {
    if ((++n & 63) == 0) {
      Write();
    } else {
      Read();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReaderWriterLockRead(benchmark::State& state) { Holds<ReadEngine>(state); }
void BM_SharedMutexRead(benchmark::State& state) { Holds<ReadShared>(state); }
BENCHMARK(BM_ReaderWriterLockRead)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexRead)->Threads(1)->Threads(8)->UseRealTime();

void BM_ReaderWriterLockWrite(benchmark::State& state) { Holds<WriteEngine>(state); }
void BM_SharedMutexWrite(benchmark::State& state) { Holds<WriteShared>(state); }
BENCHMARK(BM_ReaderWriterLockWrite);
BENCHMARK(BM_SharedMutexWrite);

void BM_ReaderWriterLockMixed(benchmark::State& state) { Mixed<ReadEngine, WriteEngine>(state); }
void BM_SharedMutexMixed(benchmark::State& state) { Mixed<ReadShared, WriteShared>(state); }
BENCHMARK(BM_ReaderWriterLockMixed)->Threads(4)->UseRealTime();
BENCHMARK(BM_SharedMutexMixed)->Threads(4)->UseRealTime();

}  // namespace
