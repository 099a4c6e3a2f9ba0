#include "game_data/addon_table_list.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "engine/assets/addon_manager.h"
#include "engine/assets/archive_record.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"

namespace app::system {

namespace {

constexpr uint32_t kPriority = 2;

}  // namespace

zk::NewAssetManager* AddonTableList::Live() const {
  // The current instance is alive, so its serial can be read; the list's own pointer may
  // name a manager that went, whose address a new one may have taken.
  zk::NewAssetManager* current = zk::NewAssetManager::Instance();
  return current != nullptr && current == assets() && current->serial() == assets_serial_ ? current : nullptr;
}

bool AddonTableList::ContentsPath(char* out, uint32_t capacity, uint32_t number) {
  const int n = std::snprintf(out, capacity, "addon/%04" PRIu32 "/contents.qarc", number);
  return n > 0 && static_cast<uint32_t>(n) < capacity;
}

std::u16string AddonTableList::Text(uint32_t message_id) const {
  std::u16string text;
  AddonTextSource* source = texts_.load(std::memory_order_acquire);
  if (source != nullptr && message_id != 0 && !source->ResolveText(message_id, &text)) text.clear();
  return text;
}

zk::AssetHandle AddonTableList::RequestTexture(uint32_t number, const char* stem, uint32_t id) const {
  char path[kTextureNameCapacity];
  const int n = std::snprintf(path, sizeof(path), "addon/%04" PRIu32 "/%s_%08" PRIx32 ".qtex", number, stem, id);
  zk::NewAssetManager* manager = Live();
  if (manager == nullptr || n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return 0;
  return manager->Request(&zk::AssetOfTexture::kTypeTag, path, kPriority);
}

bool AddonTableList::IsTextureLoading(zk::AssetHandle handle) const {
  zk::NewAssetManager* manager = Live();
  return handle != 0 && manager != nullptr && manager->IsLoading(&zk::AssetOfTexture::kTypeTag, handle);
}

void AddonTableList::ReleaseTexture(zk::AssetHandle handle) const {
  zk::NewAssetManager* manager = Live();
  if (handle != 0 && manager != nullptr) manager->Release(&zk::AssetOfTexture::kTypeTag, handle);
}

bool AddonTableList::LoadEntry(uint32_t index, Entry& entry) {
  zk::NewAssetManager* manager = Live();
  if (manager == nullptr || entry.kind != kAddonKind) return true;
  switch (step_) {
    case Step::kMount: {
      bool refused = false;
      {
        zk::ReaderWriterLock::WriteScope write(manager->archive_lock());
        manager->AddArchive(kAddonKind, entry.number);
        refused = manager->IsArchiveGone(kAddonKind, entry.number);
      }
      if (refused) return true;  // not listed any more, or the archive list is full
      step_ = Step::kWaitMount;
      waited_ = 0;
      wait_start_ = std::chrono::steady_clock::now();
      return false;
    }
    case Step::kWaitMount: {
      bool ready = false;
      {
        zk::ReaderWriterLock::WriteScope write(manager->archive_lock());
        ready = manager->IsArchiveReady(kAddonKind, entry.number);
      }
      if (!ready) {
        RepostLostMount(*manager, entry.number);
        ++waited_;
        const auto waited = std::chrono::steady_clock::now() - wait_start_;
        if (waited_ < kMountWaitSteps || waited < std::chrono::seconds(kMountWaitSeconds)) return false;
        step_ = Step::kMount;
        return true;
      }
      char path[64];
      if (!ContentsPath(path, sizeof(path), entry.number)) {
        step_ = Step::kMount;
        return true;
      }
      table_ = manager->Request(&zk::AssetOfUnknown::kTypeTag, path, kPriority);
      step_ = Step::kWaitTable;
      return false;
    }
    case Step::kWaitTable: {
      if (table_ != 0 && manager->IsLoading(&zk::AssetOfUnknown::kTypeTag, table_)) return false;
      uint64_t size = 0;
      void* image = table_ != 0 ? manager->GetData(&zk::AssetOfUnknown::kTypeTag, table_, false, &size) : nullptr;
      if (image != nullptr) AddRows(index, entry.number, image, size);
      DropTable();
      step_ = Step::kWaitRows;
      return false;
    }
    case Step::kWaitRows:
      if (RowsPending(index)) return false;
      step_ = Step::kMount;
      return true;
  }
  return true;
}

void AddonTableList::RepostLostMount(zk::NewAssetManager& manager, uint32_t number) {
  zk::AddonManager* addons = manager.addon_manager();
  if (addons == nullptr || addons->IsBusy() || addons->pending_requests() != 0) return;
  const uint32_t id = kAddonKind << 28 | number;
  {
    zk::ReaderWriterLock::WriteScope write(manager.archive_lock());
    const zk::NewAssetManager::Archive* archive = manager.FindArchive(kAddonKind, number);
    if (archive == nullptr || !archive->waiting_for_mount || archive->releasing) return;
    zk::ReaderWriterLock::ReadScope read(addons->lock());
    const zk::AddonRecord* record = addons->Find(id);
    if (record == nullptr || record->mount_count != 0) return;
  }
  addons->Post(zk::AddonManager::kMount, id);
}

uint32_t AddonTableList::VisitRows(void* image, uint64_t size, uint32_t sort, uint32_t words, RowVisitor visit,
                                   void* context) {
  qor::util::ArchiveReader reader;
  if (image == nullptr || !reader.Open(image, size, qor::memory::StaticAllocator())) return 0;
  uint32_t visited = 0;
  for (uint32_t i = 0; i < reader.GetEntryCount() && visited < kMaxRowsPerAddon; ++i) {
    uint32_t row_size = 0;
    const void* data = reader.GetEntryData(i, &row_size);
    const ParamView row(data, row_size);
    if (!row.Covers(0, uint64_t{words} * 4) || row.U32(0) != sort) continue;
    visit(context, row);
    ++visited;
  }
  return visited;
}

void AddonTableList::AddRows(uint32_t index, uint32_t number, void* image, uint64_t size) {
  struct Context {
    AddonTableList* self;
    uint32_t index;
    uint32_t number;
  } context{this, index, number};
  VisitRows(image, size, sort_, words_, [](void* c, const ParamView& row) {
    auto* at = static_cast<Context*>(c);
    at->self->AddRow(at->index, at->number, row);
  }, &context);
}

void AddonTableList::DropTable() {
  zk::NewAssetManager* manager = Live();
  if (table_ != 0 && manager != nullptr) manager->Release(&zk::AssetOfUnknown::kTypeTag, table_);
  table_ = 0;
}

void AddonTableList::ReleaseEntry(uint32_t index, Entry&) {
  DropTable();
  step_ = Step::kMount;
  ReleaseRows(index);
}

}  // namespace app::system
