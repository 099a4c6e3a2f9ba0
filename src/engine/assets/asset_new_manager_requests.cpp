#include "engine/assets/asset_new_manager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_container.h"
#include "engine/assets/file_location.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/name_hash.h"

namespace zk {

AssetHandle NewAssetManager::Request(const TypeTag* kind, const char* path, uint32_t priority) {
  return RequestKeyed(kind, qor::util::NameHash(path), path, priority);
}

void NewAssetManager::AddRequestReference(AssetBase* asset, AssetHandle handle, const char* path) {
  ++asset->reference_count;
#ifndef NDEBUG
  if (std::strncmp(asset->debug_path, path, sizeof(asset->debug_path) - 1) != 0) {
    name_collisions_.fetch_add(1);
    std::fprintf(stderr, "asset: \"%s\" and \"%s\" share the handle %08" PRIx32 "\n", asset->debug_path, path,
                 handle);
  }
#else
  (void)handle;
  (void)path;
#endif
}

AssetHandle NewAssetManager::RequestKeyed(const TypeTag* kind, AssetHandle handle, const char* path,
                                          uint32_t priority) {
  if (priority >= kPriorityCount) priority = kPriorityCount - 1;
  // A known asset gains its reference without its file being looked up again.
  {
    SectionScope table_lock(container_lock_);
    NewAssetContainer* container = ContainerLocked(kind);
    if (container == nullptr) return handle;
    SectionScope lock(container->lock());
    if (AssetBase* asset = container->Find(handle)) {
      AddRequestReference(asset, handle, path);
      return handle;
    }
  }
  // Locate before taking the container locks: the archive tables are read under the
  // archive lock, which the per-frame update takes before the container locks.
  char name[256] = {};
  uint8_t in_packed = 0;
  uint64_t size = 0;
  {
    qor::memory::ScratchScope scope;
    uint32_t id = 0;
    uint32_t reserved = 0;
    const char* resolved = FindFile(&id, &reserved, path, scope.allocator());
    // An unresolvable path keeps an empty name, so the load fails.
    if (resolved != nullptr) AssetFile::Locate(name, sizeof(name), &in_packed, &size, resolved, id, reserved);
  }
  {
    SectionScope table_lock(container_lock_);
    NewAssetContainer* container = ContainerLocked(kind);
    if (container == nullptr) return handle;
    SectionScope lock(container->lock());
    // Requested by another thread while the file was located.
    if (AssetBase* asset = container->Find(handle)) {
      AddRequestReference(asset, handle, path);
      return handle;
    }
    AssetBase* asset = container->Create();
    if (asset == nullptr) return handle;
    asset->handle = handle;
    asset->priority = priority;
    std::memcpy(asset->name, name, sizeof(name));
    asset->in_packed_archive = in_packed;
    asset->size.store(size);
#ifndef NDEBUG
    std::snprintf(asset->debug_path, sizeof(asset->debug_path), "%s", path);
#endif
    container->Insert(asset);
    SectionScope queue_lock(queue_lock_);
    queues_[priority].push_back(asset);
    new_request_ = true;
  }
  if (!event_.IsSet()) event_.Set();
  return handle;
}

bool NewAssetManager::RequestFromMemory(const TypeTag* kind, AssetHandle handle, const void* bytes, uint64_t size,
                                        uint32_t priority, void (*prepare)(AssetBase* asset)) {
  if (priority >= kPriorityCount) priority = kPriorityCount - 1;
  {
    SectionScope table_lock(container_lock_);
    NewAssetContainer* container = ContainerLocked(kind);
    if (container == nullptr) return false;
    SectionScope lock(container->lock());
    if (AssetBase* asset = container->Find(handle)) {
      ++asset->reference_count;
      return true;
    }
    AssetBase* asset = container->Create();
    if (asset == nullptr) return false;
    void* copy = size == 0 ? nullptr : asset->allocator()->Allocate(size, 16);
    if (size != 0 && copy == nullptr) {
      container->Destroy(asset);
      return false;
    }
    if (copy != nullptr) std::memcpy(copy, bytes, size);
    asset->handle = handle;
    asset->priority = priority;
    asset->data.store(copy);
    asset->size.store(size);
    // No file to read: the job that takes it only runs the Load.
    asset->state.exchange(kAssetRead);
    if (prepare != nullptr) prepare(asset);
    container->Insert(asset);
    SectionScope queue_lock(queue_lock_);
    queues_[priority].push_back(asset);
    new_request_ = true;
  }
  if (!event_.IsSet()) event_.Set();
  return true;
}

template <typename Use>
auto NewAssetManager::WithAsset(const TypeTag* kind, AssetHandle handle, Use use) {
  SectionScope table_lock(container_lock_);
  NewAssetContainer* container = ContainerLocked(kind);
  if (container == nullptr) return use(nullptr, nullptr);
  SectionScope lock(container->lock());
  return use(container, container->Find(handle));
}

bool NewAssetManager::IsLoading(const TypeTag* kind, AssetHandle handle) {
  if (handle == 0) return false;
  return WithAsset(kind, handle, [](NewAssetContainer*, const AssetBase* asset) {
    return asset != nullptr && asset->failure.load() == kAssetNoFailure && asset->state.load() != kAssetDone;
  });
}

void* NewAssetManager::GetData(const TypeTag* kind, AssetHandle handle, bool add_reference, uint64_t* size) {
  if (size != nullptr) *size = 0;
  return WithAsset(kind, handle, [&](NewAssetContainer* container, AssetBase* asset) -> void* {
    if (container == nullptr) return nullptr;
    if (asset == nullptr) return container->prototype()->data.load();
    if (add_reference && asset->failure.load() == kAssetNoFailure) ++asset->reference_count;
    if (size != nullptr) *size = asset->size.load();
    return asset->data.load();
  });
}

bool NewAssetManager::Release(const TypeTag* kind, AssetHandle handle) {
  if (handle == 0) return true;
  return WithAsset(kind, handle, [](NewAssetContainer* container, AssetBase* asset) {
    return asset == nullptr || container->DropReference(asset);
  });
}

void NewAssetManager::ReleaseReference(const TypeTag* kind, AssetHandle handle) {
  if (handle == 0) return;
  WithAsset(kind, handle, [](NewAssetContainer* container, AssetBase* asset) {
    if (asset != nullptr && asset->failure.load() == kAssetNoFailure) container->DropReference(asset);
  });
}

}  // namespace zk
