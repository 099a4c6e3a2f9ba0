#pragma once
// The asset manager's machinery: the request queues by priority, the file jobs and
// the "Asset Manager Thread" that runs them, the containers of the asset kinds, and
// the list of registered packed archives that requested paths are resolved against.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset_base.h"
#include "runtime/async/thread.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
class LinearAllocator;
}  // namespace qor::memory

namespace zk {

class AddonManager;
class AddonSource;
class AssetFileJob;
class EnginePlatform;
class NewAssetContainer;

class NewAssetManager : public EngineClass {
 public:
  static const TypeTag kTypeTag;
  static constexpr uint32_t kPriorityCount = 5;
  static constexpr uint32_t kMaxArchives = 8;
  static constexpr uint32_t kMaxArchiveNumber = 9999;
  class Archive;

  // `loader_count` - 1 file jobs (at least one). Without a source the add-on list is
  // the platform client's.
  NewAssetManager(uint32_t loader_count, qor::memory::AllocatorBase* allocator, AddonSource* addon_source = nullptr);
  ~NewAssetManager() override;
  NewAssetManager(const NewAssetManager&) = delete;
  NewAssetManager& operator=(const NewAssetManager&) = delete;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  // The process-wide instance, null when none exists.
  static NewAssetManager* Instance();
  // A number no other manager of this process has had: a later manager may be built at
  // the address of one that went, so holders of handles compare this, not the pointer.
  uint64_t serial() const { return serial_; }

  // Containers by type tag, under the container-table lock.
  bool RegisterContainer(const TypeTag* tag, const char* name, AssetBase* (*factory)(qor::memory::AllocatorBase*));
  // Remove a kind only once its assets have finished loading.
  void RemoveContainer(const TypeTag* tag);
  // The kind's container, null when none is registered. Containers live until they are
  // removed at tear-down.
  NewAssetContainer* FindContainer(const TypeTag* tag);

  // Requests of one kind; see AssetManager for the meanings.
  AssetHandle Request(const TypeTag* kind, const char* path, uint32_t priority);
  // As Request, for kinds keyed by an id of their own (a texture id, a level key)
  // rather than by the hash of the path the file is read from.
  AssetHandle RequestKeyed(const TypeTag* kind, AssetHandle handle, const char* path, uint32_t priority);
  // Requests `handle` of `kind` whose bytes are already in memory: a known handle gains a
  // reference; otherwise a new asset gets a copy of the bytes (from the kind's allocator),
  // `prepare` sets its own fields and the asset thread loads it as if it had been read.
  // Answers false when the kind is absent or memory runs out (nothing was requested).
  bool RequestFromMemory(const TypeTag* kind, AssetHandle handle, const void* bytes, uint64_t size,
                         uint32_t priority, void (*prepare)(AssetBase* asset));
  bool IsLoading(const TypeTag* kind, AssetHandle handle);
  void* GetData(const TypeTag* kind, AssetHandle handle, bool add_reference, uint64_t* size);
  bool Release(const TypeTag* kind, AssetHandle handle);
  void ReleaseReference(const TypeTag* kind, AssetHandle handle);

  // Ends the asset thread; queued requests are dropped. The destructor does it too.
  void StopThread();
  // The platform services that waiting loops keep running (none by default).
  void set_platform(EnginePlatform* platform) { platform_ = platform; }
  EnginePlatform* platform() const { return platform_; }

  // The main thread's per-frame pump: add-on requests and archives, then the release
  // lists, then the wake-up of a request that may have been missed.
  void Update();

  // Archive list; callers hold archive_lock() for writing around each call.
  void AddArchive(uint32_t kind, uint32_t number);
  void RemoveArchive(uint32_t kind, uint32_t number);
  Archive* FindArchive(uint32_t kind, uint32_t number);
  bool IsArchiveReady(uint32_t kind, uint32_t number);
  bool IsArchiveGone(uint32_t kind, uint32_t number);
  // Our own: registered and can never become ready (its packed archive could not be
  // bound, or its table is missing or malformed).
  bool IsArchiveFailed(uint32_t kind, uint32_t number);
  // Our own: failed because the packed archive could not be bound (not its table).
  bool IsArchivePackFailed(uint32_t kind, uint32_t number);
  // Tear-down: releases every archive and pumps until the list is empty (bounded),
  // then stops the add-on manager.
  void StopArchives();
  uint32_t archive_count() const { return archive_count_; }

  // Resolves an asset path against the archive tables, newest archive first. Answers
  // the path to read (256 bytes from `scratch`) and its id, or `name` itself with id 0
  // when no table lists it; null when the path does not fit or `scratch` is empty.
  const char* FindFile(uint32_t* id, uint32_t* reserved, const char* name, qor::memory::LinearAllocator* scratch);
  // True when a registered packed archive holds the file `id`; `name` receives the id
  // as 8 hex digits.
  static bool HasPackedFile(char* name, uint64_t size, uint32_t id, uint32_t reserved);

  ReaderWriterLock& archive_lock() { return archive_lock_; }
  AddonManager* addon_manager() const { return addon_manager_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }
  uint32_t job_count() const { return static_cast<uint32_t>(jobs_.size()); }
  // Files handed to a job since construction.
  uint64_t files_started() const { return files_started_.load(); }
  // Requests whose path hashed like another path already known (debug builds).
  uint32_t name_collisions() const { return name_collisions_.load(); }

  // Called on the asset thread when a queued asset is given a job (tests).
  using AssignObserver = void (*)(void* context, AssetHandle handle);
  void SetAssignObserver(AssignObserver observer, void* context);

  // Variant selections of the archive entries: a letter of "anmo", a digit of "057".
  uint32_t variant_letter = 1;
  uint32_t variant_digit = 1;

 private:
  static void ThreadMain(void* self);
  // One pass; waits for a request when there was nothing to do.
  void RunPass();
  // The pass itself, under the pass lock; false when it found nothing to do.
  bool RunPassLocked();
  NewAssetContainer* ContainerLocked(const TypeTag* tag);
  // Calls use(container, asset) with the container-table lock and the container's lock
  // held; either is null when absent (the asset too when the container is).
  template <typename Use>
  auto WithAsset(const TypeTag* kind, AssetHandle handle, Use use);
  // One more reference on a known asset for a request of `path`, under its container's lock.
  void AddRequestReference(AssetBase* asset, AssetHandle handle, const char* path);
  void UpdateArchives();

  qor::memory::AllocatorBase* allocator_;
  uint64_t serial_ = 0;
  std::vector<std::unique_ptr<AssetFileJob>> jobs_;
  uint32_t active_jobs_ = 0;  // asset thread only
  std::vector<AssetBase*> scratch_;
  qor::async::Thread thread_;
  host::os::Event event_{true, false};
  std::atomic<bool> running_{true};

  // Held by the asset thread for each pass (not while it waits for work), so a container
  // can be removed while no pass reads its assets.
  qor::async::CriticalSection pass_lock_{4000};
  qor::async::CriticalSection queue_lock_{4000};
  std::vector<AssetBase*> queues_[kPriorityCount];
  bool new_request_ = false;

  qor::async::CriticalSection container_lock_{4000};
  std::unordered_map<const TypeTag*, NewAssetContainer*> containers_;

  ReaderWriterLock archive_lock_;
  Archive* archives_[kMaxArchives] = {};
  uint32_t archive_count_ = 0;
  AddonManager* addon_manager_ = nullptr;
  std::unique_ptr<AddonSource> own_addon_source_;

  EnginePlatform* platform_ = nullptr;
  std::atomic<uint64_t> files_started_{0};
  std::atomic<uint32_t> name_collisions_{0};
  std::atomic<AssignObserver> assign_observer_{nullptr};
  std::atomic<void*> assign_context_{nullptr};
};

}  // namespace zk
