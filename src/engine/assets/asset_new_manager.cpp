#include "engine/assets/asset_new_manager.h"

#include "engine/assets/addon_manager.h"
#include "engine/assets/addon_source.h"
#include "engine/assets/archive_record.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_file_job.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag NewAssetManager::kTypeTag{"zk::NewAssetManager"};

namespace {

std::atomic<NewAssetManager*> g_instance{nullptr};
std::atomic<uint64_t> g_last_serial{0};

}  // namespace

NewAssetManager* NewAssetManager::Instance() { return g_instance.load(); }

NewAssetManager::NewAssetManager(uint32_t loader_count, qor::memory::AllocatorBase* allocator,
                                 AddonSource* addon_source)
    : allocator_(allocator), serial_(g_last_serial.fetch_add(1) + 1) {
  const uint32_t job_count = loader_count > 2 ? loader_count - 1 : 1;
  for (uint32_t i = 0; i < job_count; ++i) jobs_.push_back(std::make_unique<AssetFileJob>());
  scratch_.reserve(job_count);
  if (addon_source == nullptr) {
    own_addon_source_ = std::make_unique<ClientAddonSource>();
    addon_source = own_addon_source_.get();
  }
  addon_manager_ = qor::memory::New<AddonManager>(allocator_, allocator_, addon_source);
  g_instance.store(this);
  thread_.Start(&NewAssetManager::ThreadMain, this, 65536, 0, qor::async::kAllProcessors, "Asset Manager Thread");
}

NewAssetManager::~NewAssetManager() {
  StopThread();
  {
    ReaderWriterLock::WriteScope write(archive_lock_);
    for (uint32_t i = 0; i < archive_count_; ++i) qor::memory::Delete(allocator_, archives_[i]);
    archive_count_ = 0;
  }
  qor::memory::Delete(allocator_, addon_manager_);
  addon_manager_ = nullptr;
  {
    SectionScope lock(container_lock_);
    for (auto& [tag, container] : containers_) qor::memory::Delete(allocator_, container);
    containers_.clear();
  }
  jobs_.clear();
  NewAssetManager* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

void NewAssetManager::StopThread() {
  running_.store(false);
  event_.Set();
  thread_.Join();
  // Whatever still waits for a job stays unserved; its container deletes it.
  SectionScope lock(queue_lock_);
  for (auto& queue : queues_) queue.clear();
}

void NewAssetManager::SetAssignObserver(AssignObserver observer, void* context) {
  assign_context_.store(context);
  assign_observer_.store(observer);
}

}  // namespace zk
