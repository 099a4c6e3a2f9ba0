#pragma once
// One requested file: its handle, the name it is read under, its loading state and
// its bytes. Kinds derive from it and turn the bytes into their own objects.
#include <atomic>
#include <cstdint>

#include "engine/objects/engine_class.h"

namespace qor::memory {
class AllocatorBase;
}

namespace zk {

// The NameHash of the path a caller requested; 0 means no asset.
using AssetHandle = uint32_t;

class AssetFileJob;

// Loading states, written with atomic exchanges by the asset thread.
inline constexpr uint32_t kAssetWaiting = 0;  // queued or reading
inline constexpr uint32_t kAssetRead = 1;     // bytes in memory, Load pending
inline constexpr uint32_t kAssetLoaded = 2;   // Load ran, job not yet retired
inline constexpr uint32_t kAssetDone = 3;     // final for loaded and failed assets

// Failure codes.
inline constexpr uint32_t kAssetNoFailure = 0;
inline constexpr uint32_t kAssetNotFound = 1;  // missing or empty file
inline constexpr uint32_t kAssetFailed = 2;    // any other failure

class AssetBase : public EngineClass {
 public:
  static const TypeTag kTypeTag;

  // `allocator` holds the bytes and the object itself.
  explicit AssetBase(qor::memory::AllocatorBase* allocator) : allocator_(allocator) {}
  // Frees the bytes and finishes a job still attached.
  ~AssetBase() override;
  AssetBase(const AssetBase&) = delete;
  AssetBase& operator=(const AssetBase&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }
  // Turns the bytes into the kind's object; true when the bytes are no longer needed.
  virtual bool Load() { return false; }
  // Drops the kind's object.
  virtual void Unload() {}

  // Frees the bytes: data null, size 0.
  void FreeData();
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

  uint64_t handle = 0;
  char name[256] = {};  // 8-hex-digit id in the packed archives, or the loose path
  AssetFileJob* job = nullptr;
  uint32_t reference_count = 1;  // guarded by the container's lock
  std::atomic<uint32_t> state{kAssetWaiting};
  uint32_t priority = 2;
  uint8_t queued_for_release = 0;  // guarded by the container's lock
  uint8_t in_packed_archive = 0;
  std::atomic<uint32_t> failure{kAssetNoFailure};
  std::atomic<void*> data{nullptr};
  std::atomic<uint64_t> size{0};
#ifndef NDEBUG
  // The requested path, kept to tell two paths with one hash apart.
  char debug_path[256] = {};
#endif

 private:
  qor::memory::AllocatorBase* allocator_;
};

// The kind every public request creates: its bytes are the asset.
class AssetOfUnknown : public AssetBase {
 public:
  static const TypeTag kTypeTag;
  using AssetBase::AssetBase;
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || AssetBase::IsA(tag); }
};

}  // namespace zk
