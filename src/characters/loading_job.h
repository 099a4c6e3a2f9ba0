#pragma once
// Loading jobs: objects that load their files over several frames register a job in the
// application's loading-job list; the "LoadingJob" ticker asks each listed job once a
// frame, in registration order, whether it has finished, and finished jobs leave the list.
//
// The application engine owns one list and installs it with SetLoadingJobList while it
// exists (and a LoadingJobTicker over it); until then AddLoadingJob finds no list and the
// job is never asked.
#include <atomic>
#include <cstdint>

#include "engine/tick/tick_proxy.h"
#include "engine/util/tlinked_list.h"
#include "runtime/async/critical_section.h"

namespace app {

class LoadingJobList;

class LoadingJob {
 public:
  // What the list asks of the job's owner.
  class Interface {
   public:
    virtual ~Interface() = default;
    // Advances the loading; true once the job has finished (it then leaves the list).
    // Runs under the list's lock: it may remove its own job, but must not delete it.
    virtual bool IsLoadingFinished(LoadingJob& job) = 0;
  };

  explicit LoadingJob(Interface* owner) : owner_(owner), node_(this) {}
  // Leaves the list it is in.
  ~LoadingJob();
  LoadingJob(const LoadingJob&) = delete;
  LoadingJob& operator=(const LoadingJob&) = delete;

  Interface* owner() const { return owner_; }
  // The list the job is listed in (also while that list asks it), null when none.
  LoadingJobList* list() const { return list_.load(std::memory_order_acquire); }
  // Set once the owner reported the job finished.
  bool done() const { return done_; }
  void set_done(bool done) { done_ = done; }

 private:
  friend class LoadingJobList;
  using Node = zk::TLinkedListNode<LoadingJob>;
  Interface* owner_;
  zk::TLinkedListNode<LoadingJob> node_;
  std::atomic<LoadingJobList*> list_{nullptr};  // written under the list's lock
  bool done_ = false;
};

class LoadingJobList {
 public:
  static constexpr uint32_t kSpinCount = 4000;
  static constexpr uint32_t kMaxJobsPerFrame = 1024;

  LoadingJobList() = default;
  // Jobs still listed are only unlinked.
  ~LoadingJobList();
  LoadingJobList(const LoadingJobList&) = delete;
  LoadingJobList& operator=(const LoadingJobList&) = delete;

  // Appends the job under the lock; a job listed elsewhere leaves that list first, a job
  // listed here already stays where it is.
  void Add(LoadingJob* job);
  // Unlinks the job under the lock; nothing for a job of another list or of none.
  void Remove(LoadingJob* job);
  // One pass: every job listed when the pass starts is asked once (at most 1024), in
  // order; unfinished ones go back to the end.
  void Process();

  uint32_t size();
  qor::async::CriticalSection& lock() { return lock_; }

 private:
  qor::async::CriticalSection lock_{kSpinCount};
  zk::TLinkedList<LoadingJob> jobs_;
  LoadingJob* asking_ = nullptr;      // the job being asked (it stays in its place)
  bool asking_removed_ = false;       // it was removed during its own question
  LoadingJob::Node* pass_last_ = nullptr;  // the last job the running pass asks
  bool pass_over_ = false;                 // the pass's remaining jobs were all removed
};

// The application's list; null removes it.
void SetLoadingJobList(LoadingJobList* list);
LoadingJobList* GetLoadingJobList();
// On the installed list; nothing without one.
void AddLoadingJob(LoadingJob* job);
// Leaves whichever list holds the job.
void RemoveLoadingJob(LoadingJob* job);

// "LoadingJob": processes its list in tick phase 1.
class LoadingJobTicker : public zk::TickProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "LoadingJob";
  static constexpr uint32_t kPhase = 1;

  explicit LoadingJobTicker(LoadingJobList* list) : zk::TickProxy(kName, kPhase), list_(list) {}
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
  void Tick(const zk::TickArgument&) override {
    if (list_ != nullptr) list_->Process();
  }

 private:
  LoadingJobList* list_;
};

}  // namespace app
