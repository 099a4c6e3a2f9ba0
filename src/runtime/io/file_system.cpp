#include "runtime/io/file_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "runtime/async/critical_section.h"
#include "runtime/async/thread.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_system_pools.h"
#include "runtime/memory/allocator.h"

namespace qor::io {

namespace kit = host::kit::fs;

namespace pools {

struct LoaderRecord {
  LoaderRecord* prev = nullptr;
  LoaderRecord* next = nullptr;
  kit::LoaderHandle loader = nullptr;
};

struct BindRecord {
  BindRecord* prev = nullptr;
  BindRecord* next = nullptr;
  uint32_t bind_id = 0;
};

}  // namespace pools

namespace {

using pools::BindRecord;
using pools::LoaderRecord;

constexpr uint32_t kPollMs = 10;

// Doubly linked list of pool records (records carry their own links).
template <typename T>
class RecordList {
 public:
  bool empty() const { return head_ == nullptr; }
  T* front() const { return head_; }
  void PushBack(T* r) {
    r->next = nullptr;
    r->prev = tail_;
    (tail_ != nullptr ? tail_->next : head_) = r;
    tail_ = r;
  }
  void Remove(T* r) {
    (r->prev != nullptr ? r->prev->next : head_) = r->next;
    (r->next != nullptr ? r->next->prev : tail_) = r->prev;
    r->prev = r->next = nullptr;
  }
  T* PopFront() {
    T* r = head_;
    if (r != nullptr) Remove(r);
    return r;
  }
  void Clear() { head_ = tail_ = nullptr; }

 private:
  T* head_ = nullptr;
  T* tail_ = nullptr;
};

// One process-wide state; `lock` guards the pools, the lists and the busy counter.
struct FileSystem {
  qor::async::CriticalSection lock{4000};
  bool initialized = false;
  uint32_t loader_count = 16;
  uint32_t extra_binds = 8;
  uint32_t pool_size = 0;  // L as set up
  memory::AllocatorBase* allocator = nullptr;
  kit::BinderHandle binder = nullptr;
  LoaderRecord* loaders = nullptr;
  BindRecord* binds = nullptr;
  RecordList<LoaderRecord> free_loaders;
  RecordList<LoaderRecord> busy_loaders;
  RecordList<BindRecord> free_binds;
  RecordList<BindRecord> used_binds;
  RecordList<BindRecord> releasing_binds;
  int64_t busy = 0;
};

FileSystem& FS() {
  static FileSystem fs;
  return fs;
}

class Locked {
 public:
  explicit Locked(FileSystem& fs) : fs_(fs) { fs_.lock.Enter(); }
  ~Locked() { fs_.lock.Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  FileSystem& fs_;
};

void DropKitMessage(void*, const char* message) {
  // The kit's messages are formatted and dropped: nothing is logged.
  char text[256];
  std::snprintf(text, sizeof(text), "%s", message != nullptr ? message : "");
}

void* KitAllocate(void* user, uint64_t size, uint32_t alignment) {
  return qor::memory::AllocateFrom(static_cast<memory::AllocatorBase*>(user), size, alignment);
}

void KitFree(void* user, void* pointer) {
  qor::memory::FreeTo(static_cast<memory::AllocatorBase*>(user), pointer);
}

// Returns releasing bind records whose unbind has finished to the free list. Runs
// under the lock.
void ReclaimReleasing(FileSystem& fs) {
  BindRecord* r = fs.releasing_binds.front();
  while (r != nullptr) {
    BindRecord* next = r->next;
    const int32_t status = kit::GetBindStatus(r->bind_id);
    if (status == kit::kBindRemoved || status == kit::kBindInvalid) {
      fs.releasing_binds.Remove(r);
      r->bind_id = 0;
      fs.free_binds.PushBack(r);
      --fs.busy;
    } else if (status == kit::kBindError) {
      kit::ForceUnbind(r->bind_id);
    }
    r = next;
  }
}

template <typename T>
T* NewRecords(memory::AllocatorBase* allocator, uint32_t count) {
  void* memory = qor::memory::AllocateFrom(allocator, static_cast<uint64_t>(count) * sizeof(T), alignof(T));
  if (memory == nullptr) return nullptr;
  T* records = static_cast<T*>(memory);
  for (uint32_t i = 0; i < count; ++i) new (&records[i]) T();
  return records;
}

}  // namespace

namespace pools {

void PollPause() {
  kit::ExecuteMain();
  async::Sleep(kPollMs);
}

LoaderRecord* AcquireLoader() {
  FileSystem& fs = FS();
  while (true) {
    {
      Locked lock(fs);
      if (!fs.initialized) return nullptr;
      if (LoaderRecord* r = fs.free_loaders.PopFront()) {
        fs.busy_loaders.PushBack(r);
        return r;
      }
    }
    PollPause();
  }
}

void ReleaseLoader(LoaderRecord* record) {
  if (record == nullptr) return;
  FileSystem& fs = FS();
  Locked lock(fs);
  fs.busy_loaders.Remove(record);
  fs.free_loaders.PushBack(record);
}

kit::LoaderHandle LoaderOf(const LoaderRecord* record) {
  return record != nullptr ? record->loader : nullptr;
}

BindStart TryBindLooseFile(const char* path, BindRecord** record) {
  FileSystem& fs = FS();
  Locked lock(fs);
  *record = nullptr;
  if (!fs.initialized) return BindStart::kFailed;
  if (fs.busy >= fs.pool_size) ReclaimReleasing(fs);
  if (fs.busy >= fs.pool_size || fs.free_binds.empty()) return BindStart::kNotNow;
  BindRecord* r = fs.free_binds.PopFront();
  r->bind_id = kit::BindFile(fs.binder, path);
  if (r->bind_id == 0) {
    fs.free_binds.PushBack(r);
    return BindStart::kFailed;
  }
  fs.used_binds.PushBack(r);
  ++fs.busy;
  *record = r;
  return BindStart::kStarted;
}

uint32_t BindIdOf(const BindRecord* record) { return record != nullptr ? record->bind_id : 0; }

void ReleaseBind(BindRecord* record) {
  if (record == nullptr) return;
  FileSystem& fs = FS();
  Locked lock(fs);
  fs.used_binds.Remove(record);
  if (kit::Unbind(record->bind_id)) {
    fs.releasing_binds.PushBack(record);
  } else {
    kit::ForceUnbind(record->bind_id);
    record->bind_id = 0;
    fs.free_binds.PushBack(record);
    --fs.busy;
  }
}

void AbandonBind(BindRecord* record) {
  if (record == nullptr) return;
  FileSystem& fs = FS();
  Locked lock(fs);
  kit::ForceUnbind(record->bind_id);
  record->bind_id = 0;
  fs.used_binds.Remove(record);
  fs.free_binds.PushBack(record);
  --fs.busy;
}

void WaitForFreeHandle() {
  FileSystem& fs = FS();
  while (true) {
    {
      Locked lock(fs);
      if (!fs.initialized) return;
      // Releasing records count as busy until removed; without reclaiming them
      // here a wait could outlast every other user of the pools.
      if (fs.busy >= fs.pool_size) ReclaimReleasing(fs);
      if (fs.busy < fs.pool_size) return;
    }
    PollPause();
  }
}

}  // namespace pools

void SetLoaderCount(uint32_t count) {
  FileSystem& fs = FS();
  Locked lock(fs);
  fs.loader_count = std::max<uint32_t>(count, 1);
}

uint32_t GetLoaderCount() {
  FileSystem& fs = FS();
  Locked lock(fs);
  return fs.loader_count;
}

void SetExtraBindCount(uint32_t count) {
  FileSystem& fs = FS();
  Locked lock(fs);
  fs.extra_binds = count;
}

bool InitializeFileSystem(const char* root, bool alternative_thread_model,
                          memory::AllocatorBase* allocator) {
  FileSystem& fs = FS();
  Locked lock(fs);
  if (fs.initialized) return false;
  const uint32_t n = fs.loader_count;
  const uint32_t m = n + fs.extra_binds;
  fs.allocator = allocator;
  kit::SetErrorCallback(DropKitMessage, nullptr);
  kit::SetAllocator(KitAllocate, KitFree, allocator);
  kit::Config config;
  config.thread_model = alternative_thread_model ? 3 : 0;
  config.max_binders = 1;
  config.max_loaders = m + 1;
  config.max_binds = m;
  // Every bind holds its file open and so may every loader reading an unbound
  // loose file, so the kit gets room for both.
  config.max_open_files = m + n + 1;
  config.max_path = 256;
  if (kit::Initialize(config) != kit::kOk) return false;
  fs.binder = kit::CreateBinder();
  fs.loaders = NewRecords<LoaderRecord>(allocator, n);
  fs.binds = NewRecords<BindRecord>(allocator, n);
  bool ok = fs.binder != nullptr && fs.loaders != nullptr && fs.binds != nullptr;
  for (uint32_t i = 0; ok && i < n; ++i) {
    fs.loaders[i].loader = kit::CreateLoader();
    ok = fs.loaders[i].loader != nullptr;
    fs.free_loaders.PushBack(&fs.loaders[i]);
    fs.free_binds.PushBack(&fs.binds[i]);
  }
  if (!ok) {
    qor::memory::FreeTo(allocator, fs.loaders);
    qor::memory::FreeTo(allocator, fs.binds);
    fs.loaders = nullptr;
    fs.binds = nullptr;
    fs.free_loaders.Clear();
    fs.free_binds.Clear();
    kit::Finalize();
    return false;
  }
  fs.pool_size = n;
  fs.busy = 0;
  fs.initialized = true;
  if (root != nullptr) SetAssetRoot(root);
  return true;
}

void FinalizeFileSystem() {
  FileSystem& fs = FS();
  // Wait for unbinds in flight without holding the lock across the pauses.
  while (true) {
    {
      Locked lock(fs);
      if (!fs.initialized) return;
      ReclaimReleasing(fs);
      if (fs.releasing_binds.empty()) break;
    }
    pools::PollPause();
  }
  Locked lock(fs);
  while (BindRecord* r = fs.used_binds.PopFront()) {
    kit::Unbind(r->bind_id);
    fs.free_binds.PushBack(r);
    --fs.busy;
  }
  for (uint32_t i = 0; i < fs.pool_size; ++i) kit::DestroyLoader(fs.loaders[i].loader);
  kit::DestroyBinder(fs.binder);
  kit::Finalize();
  qor::memory::FreeTo(fs.allocator, fs.loaders);
  qor::memory::FreeTo(fs.allocator, fs.binds);
  fs.loaders = nullptr;
  fs.binds = nullptr;
  fs.binder = nullptr;
  fs.free_loaders.Clear();
  fs.busy_loaders.Clear();
  fs.free_binds.Clear();
  fs.pool_size = 0;
  fs.busy = 0;
  fs.initialized = false;
}

bool IsFileSystemInitialized() {
  FileSystem& fs = FS();
  Locked lock(fs);
  return fs.initialized;
}

kit::BinderHandle GetFileSystemBinder() {
  FileSystem& fs = FS();
  Locked lock(fs);
  return fs.binder;
}

uint32_t BindArchive(const char* path) {
  char resolved[kMaxPath];
  if (!ResolveAssetPath(resolved, sizeof(resolved), path)) return 0;
  FileSystem& fs = FS();
  Locked lock(fs);
  if (!fs.initialized) return 0;
  const uint32_t id = kit::BindPack(fs.binder, resolved);
  if (id != 0) ++fs.busy;
  return id;
}

bool IsBindComplete(uint32_t bind_id) { return kit::GetBindStatus(bind_id) == kit::kBindComplete; }

bool IsBindRemoved(uint32_t bind_id) { return kit::GetBindStatus(bind_id) == kit::kBindRemoved; }

void Unbind(uint32_t bind_id) {
  FileSystem& fs = FS();
  Locked lock(fs);
  // Only a bind the kit knows gives its handle back; a stale id must not lower the count.
  if (fs.initialized && kit::Unbind(bind_id) && fs.busy > 0) --fs.busy;
}

void UnbindAndWait(uint32_t bind_id) {
  Unbind(bind_id);
  while (true) {
    const int32_t status = kit::GetBindStatus(bind_id);
    if (status == kit::kBindRemoved || status == kit::kBindInvalid) return;
    pools::PollPause();
  }
}

void ReserveHandle() {
  FileSystem& fs = FS();
  Locked lock(fs);
  ++fs.busy;
}

void ReleaseHandle() {
  FileSystem& fs = FS();
  Locked lock(fs);
  if (fs.busy > 0) --fs.busy;
}

bool IsHandleLimitReached() {
  FileSystem& fs = FS();
  Locked lock(fs);
  return fs.busy >= fs.pool_size;
}

bool FileExists(const char* path) {
  // Packs are searched by the path as it lies under the root, as FileStream opens it.
  char name[kMaxPath];
  if (!ResolveAssetPath(name, sizeof(name), path, "")) return false;
  int64_t size = 0;
  if (kit::Find(GetFileSystemBinder(), name, &size)) return true;
  char resolved[kMaxPath];
  if (!ResolveAssetPath(resolved, sizeof(resolved), path)) return false;
  pools::WaitForFreeHandle();
  return kit::GetFileSize(resolved) > 0;
}

}  // namespace qor::io
