#include "engine/assets/asset_new_manager.h"

#include "engine/assets/addon_manager.h"
#include "engine/assets/archive_record.h"
#include "engine/assets/asset_container.h"
#include "runtime/memory/allocator.h"

namespace zk {

void NewAssetManager::UpdateArchives() {
  for (uint32_t i = 0; i < archive_count_; ++i) {
    if (!archives_[i]->ready()) archives_[i]->Update();
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < archive_count_; ++i) {
    Archive* archive = archives_[i];
    if (archive->removable()) {
      qor::memory::Delete(allocator_, archive);
    } else {
      archives_[kept++] = archive;
    }
  }
  for (uint32_t i = kept; i < archive_count_; ++i) archives_[i] = nullptr;
  archive_count_ = kept;
}

void NewAssetManager::Update() {
  {
    ReaderWriterLock::WriteScope write(archive_lock_);
    if (addon_manager_ != nullptr) addon_manager_->Service();
    UpdateArchives();
  }
  {
    SectionScope table_lock(container_lock_);
    for (auto& [tag, container] : containers_) {
      SectionScope lock(container->lock());
      container->Collect();
    }
  }
  bool wake = false;
  {
    SectionScope lock(queue_lock_);
    wake = new_request_;
    new_request_ = false;
  }
  if (wake) event_.Set();
}

}  // namespace zk
