#include "engine/assets/asset_new_manager.h"

#include "engine/assets/addon_manager.h"
#include "engine/assets/archive_record.h"
#include "engine/core/engine_platform.h"
#include "runtime/async/thread.h"
#include "runtime/memory/allocator.h"

namespace zk {

namespace {

// Passes the tear-down pumps while archives finish releasing; an archive whose kit
// binding never answers is then deleted anyway.
constexpr uint32_t kStopArchivePasses = 5000;

}  // namespace

void NewAssetManager::AddArchive(uint32_t kind, uint32_t number) {
  if (number > kMaxArchiveNumber || archive_count_ >= kMaxArchives) return;
  if (FindArchive(kind, number) != nullptr) return;
  if (kind == Archive::kAddonKind) {
    if (addon_manager_ == nullptr) return;
    ReaderWriterLock::ReadScope read(addon_manager_->lock());
    if (addon_manager_->Find(0x10000000u | number) == nullptr) return;
  }
  auto* archive = qor::memory::New<Archive>(allocator_, *this, kind, static_cast<uint16_t>(number));
  if (archive != nullptr) archives_[archive_count_++] = archive;
}

void NewAssetManager::RemoveArchive(uint32_t kind, uint32_t number) {
  Archive* archive = FindArchive(kind, number);
  if (archive != nullptr && !archive->releasing) archive->Release();
}

NewAssetManager::Archive* NewAssetManager::FindArchive(uint32_t kind, uint32_t number) {
  for (uint32_t i = 0; i < archive_count_; ++i) {
    if (archives_[i]->kind == kind && archives_[i]->number == number) return archives_[i];
  }
  return nullptr;
}

bool NewAssetManager::IsArchiveReady(uint32_t kind, uint32_t number) {
  const Archive* archive = FindArchive(kind, number);
  return archive != nullptr && archive->ready();
}

bool NewAssetManager::IsArchiveFailed(uint32_t kind, uint32_t number) {
  const Archive* archive = FindArchive(kind, number);
  return archive != nullptr && archive->failed();
}

bool NewAssetManager::IsArchivePackFailed(uint32_t kind, uint32_t number) {
  const Archive* archive = FindArchive(kind, number);
  return archive != nullptr && archive->pack_failed();
}

bool NewAssetManager::IsArchiveGone(uint32_t kind, uint32_t number) { return FindArchive(kind, number) == nullptr; }

void NewAssetManager::StopArchives() {
  for (uint32_t pass = 0; pass < kStopArchivePasses; ++pass) {
    {
      ReaderWriterLock::WriteScope write(archive_lock_);
      if (archive_count_ == 0) break;
      // Every archive goes, whether its table arrived or not.
      for (uint32_t i = 0; i < archive_count_; ++i) {
        if (!archives_[i]->releasing) archives_[i]->Release();
      }
    }
    if (platform_ != nullptr) platform_->UpdatePlatformServices();
    Update();
    qor::async::Sleep(1);
  }
  {
    ReaderWriterLock::WriteScope write(archive_lock_);
    for (uint32_t i = 0; i < archive_count_; ++i) {
      qor::memory::Delete(allocator_, archives_[i]);
      archives_[i] = nullptr;
    }
    archive_count_ = 0;
  }
  if (addon_manager_ != nullptr) addon_manager_->Stop();
}

}  // namespace zk
