// The "LoadingJob" ticker's list processing against a plain std::deque rotation doing the
// same work: 1,024 jobs, a tenth of them finishing on each of ten frames.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "characters/loading_job.h"

namespace {

constexpr int kFrames = 10;

// The same question for both: kept out of line, since the list (compiled apart) can only
// call it, while the rotation here would otherwise have it inlined.
struct CountdownJob final : app::LoadingJob::Interface {
  int frames_left = 0;
  __attribute__((noinline)) bool IsLoadingFinished(app::LoadingJob&) override { return --frames_left <= 0; }
};

void BM_LoadingJobTicker(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<CountdownJob> owners(count);
  std::vector<app::LoadingJob*> jobs;
  for (auto& owner : owners) jobs.push_back(new app::LoadingJob(&owner));
  app::LoadingJobList list;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      owners[i].frames_left = 1 + i % kFrames;
      list.Add(jobs[i]);
    }
    for (int frame = 0; frame < kFrames; ++frame) list.Process();
    benchmark::DoNotOptimize(list.size());
  }
  for (app::LoadingJob* job : jobs) delete job;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadingJobTicker)->Arg(1024);

void BM_DequeRotation(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<CountdownJob> owners(count);
  std::vector<app::LoadingJob*> jobs;
  for (auto& owner : owners) jobs.push_back(new app::LoadingJob(&owner));
  std::deque<app::LoadingJob*> queue;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      owners[i].frames_left = 1 + i % kFrames;
      queue.push_back(jobs[i]);
    }
    for (int frame = 0; frame < kFrames; ++frame) {
      size_t n = queue.size();
      for (size_t k = 0; k < n && k < 1024; ++k) {
        app::LoadingJob* job = queue.front();
        queue.pop_front();
        if (!job->owner()->IsLoadingFinished(*job)) queue.push_back(job);
      }
    }
    benchmark::DoNotOptimize(queue.size());
  }
  for (app::LoadingJob* job : jobs) delete job;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DequeRotation)->Arg(1024);

}  // namespace
