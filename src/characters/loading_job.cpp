#include "characters/loading_job.h"

namespace app {

namespace {
std::atomic<LoadingJobList*> g_list{nullptr};
}  // namespace

const zk::TypeTag LoadingJobTicker::kTypeTag{"LoadingJobTicker"};

LoadingJob::~LoadingJob() { RemoveLoadingJob(this); }

LoadingJobList::~LoadingJobList() {
  qor::async::ScopedCriticalSection hold(lock_);
  while (LoadingJob::Node* node = jobs_.first()) {
    jobs_.Remove(node);
    node->owner->list_.store(nullptr, std::memory_order_release);
  }
}

void LoadingJobList::Add(LoadingJob* job) {
  if (job == nullptr) return;
  for (;;) {
    LoadingJobList* other = job->list();
    if (other == this) return;
    if (other == nullptr) break;
    other->Remove(job);
  }
  qor::async::ScopedCriticalSection hold(lock_);
  if (job->list() != nullptr) return;  // another thread listed it meanwhile
  if (job == asking_ && asking_removed_) {
    // Removed during its own question and added again: its node never left its place.
    asking_removed_ = false;
  } else {
    jobs_.PushBack(&job->node_);
  }
  job->list_.store(this, std::memory_order_release);
}

void LoadingJobList::Remove(LoadingJob* job) {
  if (job == nullptr) return;
  qor::async::ScopedCriticalSection hold(lock_);
  if (job->list() != this) return;
  if (job == asking_) {
    asking_removed_ = true;  // the pass unlinks it once its question returns
  } else {
    LoadingJob::Node* node = &job->node_;
    if (node == pass_last_) {
      // The pass ends at the job before it; with none before it, after the current one.
      pass_last_ = node->previous;
      if (pass_last_ == nullptr) pass_over_ = true;
    }
    jobs_.Remove(node);
  }
  job->list_.store(nullptr, std::memory_order_release);
}

// The pass walks the list in place: a finished job is unlinked where it is, an unfinished
// one stays. Jobs added during the pass lie beyond the pass's last job; when any are
// there (or the pass stopped at its limit) the asked jobs move behind them, so the next
// pass starts with the jobs this one did not reach.
void LoadingJobList::Process() {
  qor::async::ScopedCriticalSection hold(lock_);
  pass_last_ = jobs_.last();
  pass_over_ = false;
  asking_removed_ = false;
  LoadingJob::Node* node = jobs_.first();
  for (uint32_t handled = 0; node != nullptr && handled < kMaxJobsPerFrame && !pass_over_; ++handled) {
    LoadingJob* job = node->owner;
    // Only this thread's questions can reach Remove while the pass holds the lock, so
    // asking_ may keep the last job between questions; it is cleared after the pass.
    asking_ = job;
    const bool finished = job->owner_ == nullptr || job->owner_->IsLoadingFinished(*job);
    // Read after the question: it may have removed the job that followed.
    LoadingJob::Node* next = node->next;
    const bool last = node == pass_last_;
    if (asking_removed_) {
      // Removed while it was asked: it leaves the list now.
      asking_removed_ = false;
      jobs_.Remove(node);
    } else if (finished) {
      jobs_.Remove(node);
      job->done_ = true;
      job->list_.store(nullptr, std::memory_order_release);
    }
    node = next;
    if (last) break;
  }
  asking_ = nullptr;
  // `node` is the first job this pass did not ask; the asked ones go behind it.
  if (node != nullptr) {
    while (jobs_.first() != node) {
      LoadingJob::Node* asked = jobs_.first();
      jobs_.Remove(asked);
      jobs_.PushBack(asked);
    }
  }
  pass_last_ = nullptr;
}

uint32_t LoadingJobList::size() {
  qor::async::ScopedCriticalSection hold(lock_);
  return jobs_.size() - (asking_ != nullptr && asking_removed_ ? 1u : 0u);
}

void SetLoadingJobList(LoadingJobList* list) { g_list.store(list, std::memory_order_release); }
LoadingJobList* GetLoadingJobList() { return g_list.load(std::memory_order_acquire); }

void AddLoadingJob(LoadingJob* job) {
  if (LoadingJobList* list = GetLoadingJobList()) list->Add(job);
}

void RemoveLoadingJob(LoadingJob* job) {
  if (job == nullptr) return;
  // A job may move between lists while it is removed; follow it until it is in none.
  while (LoadingJobList* list = job->list()) list->Remove(job);
}

}  // namespace app
