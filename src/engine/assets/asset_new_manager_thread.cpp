#include "engine/assets/asset_new_manager.h"

#include <utility>

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_file_job.h"
#include "runtime/async/thread.h"

namespace zk {

void NewAssetManager::ThreadMain(void* self) {
  auto* manager = static_cast<NewAssetManager*>(self);
  while (manager->running_.load()) manager->RunPass();
}

void NewAssetManager::RunPass() {
  if (RunPassLocked()) {
    qor::async::Sleep(0);
    return;
  }
  event_.Reset();
  // A request queued between the pass and the reset is not lost.
  bool queued = false;
  {
    SectionScope lock(queue_lock_);
    for (const auto& queue : queues_) queued = queued || !queue.empty();
  }
  if (!queued && running_.load()) event_.Wait();
}

bool NewAssetManager::RunPassLocked() {
  SectionScope pass(pass_lock_);
  const uint32_t job_total = static_cast<uint32_t>(jobs_.size());
  // Collect the assets of the active jobs that still need work.
  scratch_.clear();
  for (uint32_t i = 0; i < active_jobs_; ++i) {
    AssetBase* asset = jobs_[i]->asset();
    if (asset != nullptr && asset->state.load() != kAssetLoaded) scratch_.push_back(asset);
  }
  // Step the readers; choose the first asset of the highest priority that is not
  // waiting for its file.
  AssetBase* chosen = nullptr;
  for (AssetBase* asset : scratch_) {
    if (asset->job != nullptr && asset->state.load() == kAssetWaiting) {
      if (asset->job->Step() == AssetFileJob::Progress::kNotYet) continue;
      asset->state.exchange(kAssetRead);
    }
    if (chosen == nullptr || asset->priority > chosen->priority) chosen = asset;
  }
  // One Load per pass.
  if (chosen != nullptr && chosen->state.load() == kAssetRead) {
    if (chosen->failure.load() == kAssetNoFailure && chosen->Load()) chosen->FreeData();
    chosen->state.exchange(kAssetLoaded);
  }
  // Retire the jobs whose asset failed or loaded, and those whose asset was deleted with
  // its container (the asset cancelled the job and left it).
  for (uint32_t i = 0; i < active_jobs_;) {
    AssetBase* asset = jobs_[i]->asset();
    if (asset == nullptr || asset->failure.load() != kAssetNoFailure || asset->state.load() == kAssetLoaded) {
      if (asset != nullptr) {
        jobs_[i]->Finish();
        asset->job = nullptr;
        asset->state.exchange(kAssetDone);
      }
      std::swap(jobs_[i], jobs_[active_jobs_ - 1]);
      --active_jobs_;
    } else {
      ++i;
    }
  }
  // Hand queued assets to free jobs: higher priorities first, newest first within one.
  uint64_t pending = 0;
  {
    SectionScope lock(queue_lock_);
    for (int32_t p = kPriorityCount - 1; p >= 0; --p) {
      std::vector<AssetBase*>& queue = queues_[p];
      pending += queue.size();
      while (!queue.empty() && active_jobs_ < job_total) {
        AssetBase* asset = queue.back();
        queue.pop_back();
        if (asset->job != nullptr) continue;
        AssetFileJob* job = jobs_[active_jobs_].get();
        job->Assign(asset);
        asset->job = job;
        if (asset->name[0] != '\0') {
          job->clear_flags();
          if (!asset->in_packed_archive) asset->size.store(0);
        }
        ++active_jobs_;
        files_started_.fetch_add(1);
        if (AssignObserver observer = assign_observer_.load()) observer(assign_context_.load(), asset->handle);
      }
    }
  }
  return !(scratch_.empty() && pending == 0 && active_jobs_ == 0);
}

}  // namespace zk
