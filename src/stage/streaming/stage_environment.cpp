#include "stage/streaming/stage_environment.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "renderer/environment/post_process_volume.h"
#include "renderer/reflection/image_based_lighting.h"
#include "renderer/reflection/irradiance_volume.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "scene/lights/light_sectors.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

constexpr char kMagics[kEnvironmentKindCount][5] = {"pvlc", "ivlc", "cplc", "ltlc"};

struct KindFiles {
  const char* extension;
  uint32_t folder;
};
constexpr KindFiles kFiles[kEnvironmentKindCount] = {
    {"mrpv", kFolderPostProcessVolume},
    {"mriv", kFolderGiVolume},
    {"mrcp", kFolderReflectionCapture},
    {"qlit", kFolderStationaryLight},
};

}  // namespace

bool ReadEnvironmentIdList(const void* archive, uint64_t size, uint32_t entry, const uint32_t** ids, uint32_t* count) {
  *ids = nullptr;
  *count = 0;
  qor::util::ArchiveReader reader;
  if (entry >= kEnvironmentKindCount || archive == nullptr || !reader.Attach(const_cast<void*>(archive), size) ||
      entry >= reader.GetEntryCount()) {
    return false;
  }
  uint32_t n = 0;
  const auto* list = static_cast<const uint8_t*>(reader.GetEntryData(entry, &n));
  if (list == nullptr || n < 8 || std::memcmp(list, kMagics[entry], 4) != 0) return false;
  uint32_t declared = 0;
  std::memcpy(&declared, list + 4, 4);
  const uint64_t fits = (uint64_t{n} - 8) / 4;
  const uint32_t usable = static_cast<uint32_t>(declared < fits ? declared : fits);
  if (usable == 0) return false;
  *ids = reinterpret_cast<const uint32_t*>(list + 8);
  *count = usable;
  return true;
}

EnvironmentItem::EnvironmentItem(EnvironmentKind kind, const float origin[3]) : kind_(kind) {
  for (int a = 0; a < 3; ++a) origin_[a] = origin[a];
}

EnvironmentItem::~EnvironmentItem() {
  Remove();
  ReleaseStageFile(file_);
}

void EnvironmentItem::Load(uint32_t zone_id, uint32_t item_id) {
  char name[32];
  std::snprintf(name, sizeof(name), "%08" PRIx32 "/%08" PRIx32 ".%s", zone_id, item_id, kFiles[kind_].extension);
  file_ = RequestStageFile(kFiles[kind_].folder, name, 2);
}

void EnvironmentItem::Apply() {
  uint64_t size = 0;
  const void* data = GetStageFileData(file_, &size);
  if (data == nullptr || size == 0 || applied()) return;
  float transform[12] = {1, 0, 0, origin_[0], 0, 1, 0, origin_[1], 0, 0, 1, origin_[2]};
  switch (kind_) {
    case kPostProcessVolumeItem:
      volume_id_ = mirra::AddPostProcessVolumesFromFile(data, size, transform);
      break;
    case kGIVolumeItem:
      render_object_ = mirra::AddIrradianceVolume(data, size, transform);
      break;
    case kReflectionCaptureItem:
      render_object_ = mirra::AddReflectionCapture(data, size, transform);
      break;
    case kStationaryLightItem: {
      qor::math::Matrix34 m;
      std::memcpy(m.m, transform, sizeof(transform));
      render_object_ = qor::gfxt::AddStationaryLightSector(data, size, m);
      break;
    }
    default:
      break;
  }
}

void EnvironmentItem::Remove() {
  switch (kind_) {
    case kPostProcessVolumeItem:
      if (volume_id_ != 0) mirra::RemovePostProcessVolumesById(volume_id_);
      break;
    case kGIVolumeItem:
      if (render_object_ != nullptr) mirra::RemoveIrradianceVolume(static_cast<mirra::IrradianceVolume*>(render_object_));
      break;
    case kReflectionCaptureItem:
      if (render_object_ != nullptr) {
        mirra::RemoveReflectionCapture(static_cast<mirra::ReflectionCaptureNode*>(render_object_));
      }
      break;
    case kStationaryLightItem:
      if (render_object_ != nullptr) {
        qor::gfxt::RemoveStationaryLightSector(static_cast<qor::gfxt::StationaryLightSector*>(render_object_));
      }
      break;
    default:
      break;
  }
  render_object_ = nullptr;
  volume_id_ = 0;
}

EnvironmentManager::EnvironmentManager() {
  for (auto& index : indices_) {
    index = qor::memory::New<app::system::IdNameIndex>(qor::memory::GlobalAllocator(), kBuckets, kCapacity,
                                                        qor::memory::GlobalAllocator());
  }
}

EnvironmentManager::~EnvironmentManager() {
  // Items still registered (chunks destroyed elsewhere first) go with the manager.
  for (uint32_t k = 0; k < kEnvironmentKindCount; ++k) {
    app::system::IdNameIndex* index = indices_[k];
    if (index == nullptr) continue;
    for (uint16_t i = 0; i < index->capacity(); ++i) {
      const app::system::IdNameIndex::Node& node = index->node(i);
      if (node.id != 0) delete reinterpret_cast<EnvironmentItem*>(static_cast<uintptr_t>(node.value));
    }
    qor::memory::Delete(qor::memory::GlobalAllocator(), index);
  }
}

void EnvironmentManager::Unlink(EnvironmentItem* item) {
  if (!item->pending) return;
  if (item->previous != nullptr) item->previous->next = item->next; else pending_head_ = item->next;
  if (item->next != nullptr) item->next->previous = item->previous; else pending_tail_ = item->previous;
  item->previous = item->next = nullptr;
  item->pending = false;
}

EnvironmentItem* EnvironmentManager::Find(EnvironmentKind kind, uint32_t id) {
  if (kind >= kEnvironmentKindCount || indices_[kind] == nullptr || !indices_[kind]->Find(id)) return nullptr;
  return reinterpret_cast<EnvironmentItem*>(static_cast<uintptr_t>(indices_[kind]->cursor_value()));
}

uint32_t EnvironmentManager::pending_count() const {
  uint32_t n = 0;
  for (const EnvironmentItem* i = pending_head_; i != nullptr; i = i->next) ++n;
  return n;
}

void EnvironmentManager::RegisterEnvironmentItems(const void* archive, uint64_t size, const float origin[3],
                                                  uint32_t zone_id) {
  for (uint32_t k = 0; k < kEnvironmentKindCount; ++k) {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    if (indices_[k] == nullptr || !ReadEnvironmentIdList(archive, size, k, &ids, &count)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t id = 0;
      std::memcpy(&id, ids + i, 4);
      if (id == 0) continue;
      if (EnvironmentItem* known = Find(static_cast<EnvironmentKind>(k), id)) {
        ++known->references;
        continue;
      }
      auto* item = new EnvironmentItem(static_cast<EnvironmentKind>(k), origin);
      if (!indices_[k]->Insert(id, reinterpret_cast<uintptr_t>(item))) {
        delete item;  // the index is full
        continue;
      }
      item->Load(zone_id, id);
      item->previous = pending_tail_;
      if (pending_tail_ != nullptr) pending_tail_->next = item; else pending_head_ = item;
      pending_tail_ = item;
      item->pending = true;
    }
  }
}

void EnvironmentManager::UnregisterEnvironmentItems(const void* archive, uint64_t size) {
  for (uint32_t k = 0; k < kEnvironmentKindCount; ++k) {
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    if (indices_[k] == nullptr || !ReadEnvironmentIdList(archive, size, k, &ids, &count)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t id = 0;
      std::memcpy(&id, ids + i, 4);
      EnvironmentItem* item = Find(static_cast<EnvironmentKind>(k), id);
      if (item == nullptr) continue;
      if (item->references > 1) {
        --item->references;
        continue;
      }
      item->references = 0;
      Unlink(item);
      indices_[k]->Remove(id);
      delete item;
    }
  }
}

void EnvironmentManager::PollEnvironmentItems() {
  for (EnvironmentItem* item = pending_head_; item != nullptr;) {
    EnvironmentItem* next = item->next;
    if (!IsStageFileLoading(item->file())) {
      item->Apply();
      Unlink(item);
    }
    item = next;
  }
}

StageFieldChunkLocator* StageLocatedEnvironmentItem::Create(uint32_t allocator_number) {
  (void)allocator_number;
  return new StageLocatedEnvironmentItem();
}

StageLocatedEnvironmentItem::~StageLocatedEnvironmentItem() {
  UnregisterEnvironment();
  ReleaseFile();
}

void StageLocatedEnvironmentItem::ReleaseFile() {
  if (file_ == 0) return;
  ReleaseStageFile(file_);
  file_ = 0;
}

void StageLocatedEnvironmentItem::UnregisterEnvironment() {
  if (registered_ == 0) return;
  registered_ = 0;
  uint64_t size = 0;
  const void* data = IsStageFileLoading(file_) ? nullptr : GetStageFileData(file_, &size);
  StageManager* manager = chunk != nullptr ? static_cast<StageFieldChunk*>(chunk)->manager() : nullptr;
  if (data != nullptr && manager != nullptr) manager->environment().UnregisterEnvironmentItems(data, size);
}

bool StageLocatedEnvironmentItem::StepLevel2() {
  UnregisterEnvironment();
  ReleaseFile();
  return true;
}

bool StageLocatedEnvironmentItem::StepLevel3() {
  UnregisterEnvironment();
  if (file_ == 0 && chunk != nullptr) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s/environment.qarc", static_cast<StageFieldChunk*>(chunk)->directory());
    file_ = RequestStageFile(kFolderLocateEnviron, name, 2);
  }
  return true;
}

bool StageLocatedEnvironmentItem::StepLevel4() {
  if (registered_ != 0 || file_ == 0) return true;
  if (IsStageFileLoading(file_)) return false;
  uint64_t size = 0;
  const void* data = GetStageFileData(file_, &size);
  if (data == nullptr || size == 0) {
    ReleaseFile();
    return true;
  }
  auto* stage_chunk = static_cast<StageFieldChunk*>(chunk);
  StageManager* manager = stage_chunk->manager();
  if (manager == nullptr) return true;
  StageFieldZone* zone = stage_chunk->stage_zone();
  manager->environment().RegisterEnvironmentItems(data, size, zone->origin(), zone->zone_id());
  registered_ = 1;
  return true;
}

}  // namespace app::game
