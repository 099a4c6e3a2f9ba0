#include "engine/asset_new_manager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/addon_manager.h"
#include "engine/addon_source.h"
#include "engine/archive_record.h"
#include "engine/asset_container.h"
#include "engine/asset_file_job.h"
#include "engine/engine_platform.h"
#include "engine/file_location.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/message/language.h"
#include "runtime/name_hash.h"

namespace zk {

const TypeTag NewAssetManager::kTypeTag{"zk::NewAssetManager"};

namespace {

std::atomic<NewAssetManager*> g_instance{nullptr};

// Passes the tear-down pumps while archives finish releasing; an archive whose kit
// binding never answers is then deleted anyway.
constexpr uint32_t kStopArchivePasses = 5000;

bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

}  // namespace

NewAssetManager* NewAssetManager::Instance() { return g_instance.load(); }

NewAssetManager::NewAssetManager(uint32_t loader_count, qor::memory::AllocatorBase* allocator,
                                 AddonSource* addon_source)
    : allocator_(allocator) {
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

// ---- containers

bool NewAssetManager::RegisterContainer(const TypeTag* tag, const char* name,
                                        AssetBase* (*factory)(qor::memory::AllocatorBase*)) {
  SectionScope lock(container_lock_);
  if (containers_.count(tag) != 0) return false;
  auto* container = qor::memory::New<NewAssetContainer>(allocator_, name, factory, allocator_);
  if (container == nullptr) return false;
  containers_[tag] = container;
  return true;
}

void NewAssetManager::RemoveContainer(const TypeTag* tag) {
  SectionScope lock(container_lock_);
  const auto it = containers_.find(tag);
  if (it == containers_.end()) return;
  qor::memory::Delete(allocator_, it->second);
  containers_.erase(it);
}

NewAssetContainer* NewAssetManager::FindContainer(const TypeTag* tag) {
  SectionScope lock(container_lock_);
  return ContainerLocked(tag);
}

NewAssetContainer* NewAssetManager::ContainerLocked(const TypeTag* tag) {
  const auto it = containers_.find(tag);
  return it == containers_.end() ? nullptr : it->second;
}

// ---- requests

AssetHandle NewAssetManager::Request(const TypeTag* kind, const char* path, uint32_t priority) {
  const AssetHandle handle = qor::util::NameHash(path);
  if (priority >= kPriorityCount) priority = kPriorityCount - 1;
  {
    SectionScope lock(container_lock_);
    if (ContainerLocked(kind) == nullptr) return handle;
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
    if (AssetBase* asset = container->Find(handle)) {
      ++asset->reference_count;
#ifndef NDEBUG
      if (std::strncmp(asset->debug_path, path, sizeof(asset->debug_path) - 1) != 0) {
        name_collisions_.fetch_add(1);
        std::fprintf(stderr, "asset: \"%s\" and \"%s\" share the handle %08" PRIx32 "\n", asset->debug_path, path,
                     handle);
      }
#endif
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

// ---- the asset thread

void NewAssetManager::ThreadMain(void* self) {
  auto* manager = static_cast<NewAssetManager*>(self);
  while (manager->running_.load()) manager->RunPass();
}

void NewAssetManager::RunPass() {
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
  // Retire the jobs whose asset failed or loaded.
  for (uint32_t i = 0; i < active_jobs_;) {
    AssetBase* asset = jobs_[i]->asset();
    if (asset != nullptr && (asset->failure.load() != kAssetNoFailure || asset->state.load() == kAssetLoaded)) {
      jobs_[i]->Finish();
      asset->job = nullptr;
      asset->state.exchange(kAssetDone);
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
  if (scratch_.empty() && pending == 0 && active_jobs_ == 0) {
    event_.Reset();
    // A request queued between the assignment above and the reset is not lost.
    bool queued = false;
    {
      SectionScope lock(queue_lock_);
      for (const auto& queue : queues_) queued = queued || !queue.empty();
    }
    if (!queued && running_.load()) event_.Wait();
  } else {
    qor::async::Sleep(0);
  }
}

// ---- per-frame update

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

// ---- archives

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

// ---- path resolution

const char* NewAssetManager::FindFile(uint32_t* id, uint32_t* reserved, const char* name,
                                      qor::memory::LinearAllocator* scratch) {
  if (reserved != nullptr) *reserved = 0;
  *id = 0;
  const uint32_t hash = qor::util::NameHash(name);
  ArchiveFileEntry entry{};
  bool found = false;
  uint32_t letter = 1;
  uint32_t digit = 1;
  {
    ReaderWriterLock::ReadScope read(archive_lock_);
    letter = variant_letter;
    digit = variant_digit;
    // Compiled scripts come from the game's own archives before any add-on's, so an
    // add-on can add byte code but not replace it; data files go newest first.
    const bool byte_code = EndsWith(name, ".asb");
    for (int round = byte_code ? 0 : 1; round < 2 && !found; ++round) {
      for (uint32_t i = archive_count_; i-- > 0;) {
        const Archive* archive = archives_[i];
        if (round == 0 && archive->kind == Archive::kAddonKind) continue;
        if (!archive->ready() || archive->table.entry_count() == 0) continue;
        if (archive->table.FindEntry(hash, &entry)) {
          found = true;
          break;
        }
      }
    }
  }
  if (!found) return name;
  if (scratch == nullptr) return nullptr;
  auto* path = static_cast<char*>(scratch->Allocate(256, 8));
  if (path == nullptr) return nullptr;
  const char* root = (entry.flags & kArchiveEntryRootWin) ? "win" : (entry.flags & kArchiveEntryRootEmpty) ? "" : "common";
  const char letter_char = (entry.flags & kArchiveEntryVariantLetter) ? "anmo"[letter & 3] : 'a';
  const char digit_char = (entry.flags & kArchiveEntryVariantDigit) ? "057"[digit % 3] : '0';
  const int prefix = std::snprintf(path, 256, "%s/%c%c/", root, letter_char, digit_char);
  const int n = std::snprintf(path + prefix, 256 - static_cast<size_t>(prefix), "%s", name);
  if (n < 0 || n >= 256 - prefix) return nullptr;
  *id = hash;
  if (entry.language_offset != kArchiveNoLanguage) {
    // The code replaces a placeholder of its length inside the name; an offset that
    // would write past the name's end is ignored.
    const char* code = qor::util::GetLanguageCode();
    const size_t code_length = std::strlen(code);
    if (code_length > 0 && size_t{entry.language_offset} + code_length <= static_cast<size_t>(n)) {
      std::memcpy(path + prefix + entry.language_offset, code, code_length);
      *id = qor::util::NameHash(path + prefix);
    }
  }
  return path;
}

bool NewAssetManager::HasPackedFile(char* name, uint64_t size, uint32_t id, uint32_t reserved) {
  return FindFileById(name, size, id, reserved) != 0;
}

}  // namespace zk
