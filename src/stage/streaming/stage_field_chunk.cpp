#include "stage/streaming/stage_field_chunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/assets/asset_texture_kind.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/asset_shape_kind.h"
#include "stage/streaming/stage_assets.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_terrain.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

constexpr const char* kFamilyNames[kFamilyCount] = {"preload", "firsttexture", "firstmesh", "detailtexture",
                                                    "detailmesh"};

}  // namespace

const char* FamilyName(uint32_t family) { return family < kFamilyCount ? kFamilyNames[family] : ""; }

const zk::TypeTag* FamilyKind(uint32_t family) {
  switch (family) {
    case 0: return &app::AssetOfAllocatedArchive::kTypeTag;
    case 1:
    case 3: return &zk::AssetOfTextureArchive::kTypeTag;
    default: return &zk::AssetOfShapeArchive::kTypeTag;
  }
}

StageFieldChunk::StageFieldChunk(StageFieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3])
    : zk::FieldChunk(zone, cell, min, max), manager_(zone->manager()), field_(zone->field()) {
  cells_x_ = zone->cells()[0];
  cells_z_ = zone->cells()[2];
  zone->MakeChunkDirectoryName(directory_, cell);
  RebuildAttachments();
}

StageFieldChunk::~StageFieldChunk() {
  ReleaseTerrainCells(true);
  ReleaseDistantMesh();
  // The chunk's own archive references go with it, also when it is destroyed mid-load.
  ReleaseAllFamilies();
  DeleteAttachments();
}

StageFieldZone* StageFieldChunk::stage_zone() const { return static_cast<StageFieldZone*>(zone()); }


// --- Levels and polls -------------------------------------------------------------------

void StageFieldChunk::EnterLevel(int32_t level, bool down) {
  (void)down;
  switch (level) {
    case 1:
      mesh_stage_target_ = 2;
      content_target_ = 0;
      view_flags_ &= static_cast<uint8_t>(~(kDistantWanted | kTerrainWanted));
      break;
    case 2:
    case 3:
      mesh_stage_target_ = 3;
      content_target_ = level == 2 ? 0 : 11;
      view_flags_ = static_cast<uint8_t>((view_flags_ | kDistantWanted) & ~kTerrainWanted);
      break;
    case 4:
      mesh_stage_target_ = 3;
      content_target_ = 12;
      view_flags_ = static_cast<uint8_t>((view_flags_ | kTerrainWanted) & ~kDistantWanted);
      break;
    default:
      break;
  }
  for (StageFieldChunkLocator* l = locators_; l != nullptr; l = l->next) l->target_level = static_cast<uint32_t>(level);
}

bool StageFieldChunk::StepLocators() {
  bool all = true;
  for (StageFieldChunkLocator* l = locators_; l != nullptr; l = l->next) all = StepLocator(l) && all;
  return all;
}

bool StageFieldChunk::PollLocators() {
  if (mesh_stage_ != mesh_stage_target_) return false;
  return StepLocators();
}

bool StageFieldChunk::PollLevel3() {
  if (mesh_stage_ != mesh_stage_target_ || !IsAtContentTarget()) return false;
  return StepLocators();
}

bool StageFieldChunk::PollLevel4() {
  if (!IsAtContentTarget()) return false;
  const bool detail = (cell_flags_ & kMeshesPrepared) != 0 &&
                      SubordinatorsAt(10, [](StageFieldChunkSubordinator* s) { return s->IsFigureDetailReady(); });
  const bool located = StepLocators();
  return detail && located;
}

template <typename Ready>
bool StageFieldChunk::SubordinatorsAt(int32_t level, Ready ready) const {
  for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) {
    if (s->level < level || !ready(s)) return false;
  }
  return true;
}

bool StageFieldChunk::IsAtContentTarget() {
  if (content_target_ < 4) return content_stage_ == content_target_;
  return SubordinatorsAt(8, [](StageFieldChunkSubordinator* s) { return s->IsFigureReady(); });
}

bool StageFieldChunk::AreSubordinatorsShowable() {
  return content_target_ >= 7 && SubordinatorsAt(8, [](StageFieldChunkSubordinator* s) { return s->IsFigureReady(); });
}

bool StageFieldChunk::IsDetailReady() {
  if (content_target_ < 7 || (cell_flags_ & kMeshesPrepared) == 0) return false;
  if (!SubordinatorsAt(10, [](StageFieldChunkSubordinator* s) { return s->IsFigureDetailReady(); })) return false;
  for (StageFieldChunkLocator* l = locators_; l != nullptr; l = l->next) {
    if (l->CountsForReadiness() && (l->done == 0 || l->level != l->target_level)) return false;
  }
  return true;
}

bool StageFieldChunk::IsFullyLoaded() {
  if (content_stage_ < 12) return false;
  for (StageFieldChunkLocator* l = locators_; l != nullptr; l = l->next) {
    if (l->done == 0 || l->level != l->target_level) return false;
  }
  return true;
}

// --- Attachments ------------------------------------------------------------------------

void StageFieldChunk::Notify(void* argument) {
  const auto* notice = static_cast<const StageFieldNotice*>(argument);
  if (notice == nullptr) return;
  if (notice->kind == StageFieldNotice::kRebuildAttachments) RebuildAttachments();
  if (notice->kind == StageFieldNotice::kNotifyFactory) NotifyFactory(notice->factory);
}

void StageFieldChunk::NotifyRemoval(void* argument) {
  const auto* notice = static_cast<const StageFieldNotice*>(argument);
  if (notice != nullptr) DropAttachments(notice->factory);
}

void StageFieldChunk::NotifyFactory(const void* factory) {
  for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) {
    if (reinterpret_cast<const void*>(s->factory) == factory) s->Notify();
  }
  for (StageFieldChunkLocator* l = locators_; l != nullptr; l = l->next) {
    if (reinterpret_cast<const void*>(l->factory) == factory) l->Notify();
  }
}

namespace {

template <typename Node>
void Append(Node*& head, Node* node) {
  Node* tail = head;
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;
  node->previous = tail;
  node->next = nullptr;
  if (tail != nullptr) {
    tail->next = node;
  } else {
    head = node;
  }
}

template <typename Node>
void Unlink(Node*& head, Node* node) {
  if (node->previous != nullptr) {
    node->previous->next = node->next;
  } else {
    head = node->next;
  }
  if (node->next != nullptr) node->next->previous = node->previous;
  node->previous = node->next = nullptr;
}

template <typename Node, typename Factory>
bool HasInstance(Node* head, Factory factory) {
  for (Node* n = head; n != nullptr; n = n->next) {
    if (n->factory == factory) return true;
  }
  return false;
}

}  // namespace

void StageFieldChunk::RebuildAttachments() {
  StageManager* owner = manager();
  if (owner == nullptr) return;
  for (const StageManager::FactoryWork* w = owner->subordinator_factories(); w != nullptr; w = w->next) {
    auto factory = reinterpret_cast<SubordinatorFactory>(w->factory);
    if (HasInstance(subordinators_, factory)) continue;
    StageFieldChunkSubordinator* s = factory(StageManager::kAllocatorNumber);
    if (s == nullptr) continue;
    s->factory = factory;
    s->chunk = this;
    Append(subordinators_, s);
  }
  for (const StageManager::FactoryWork* w = owner->locator_factories(); w != nullptr; w = w->next) {
    auto factory = reinterpret_cast<LocatorFactory>(w->factory);
    if (HasInstance(locators_, factory)) continue;
    StageFieldChunkLocator* l = factory(StageManager::kAllocatorNumber);
    if (l == nullptr) continue;
    l->factory = factory;
    l->chunk = this;
    l->target_level = static_cast<uint32_t>(level());
    Append(locators_, l);
  }
}

void StageFieldChunk::DropAttachments(const void* factory) {
  for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr;) {
    StageFieldChunkSubordinator* next = s->next;
    if (reinterpret_cast<const void*>(s->factory) == factory) {
      Unlink(subordinators_, s);
      delete s;
    }
    s = next;
  }
  for (StageFieldChunkLocator* l = locators_; l != nullptr;) {
    StageFieldChunkLocator* next = l->next;
    if (reinterpret_cast<const void*>(l->factory) == factory) {
      Unlink(locators_, l);
      delete l;
    }
    l = next;
  }
}

void StageFieldChunk::DeleteAttachments() {
  while (subordinators_ != nullptr) {
    StageFieldChunkSubordinator* s = subordinators_;
    Unlink(subordinators_, s);
    delete s;
  }
  while (locators_ != nullptr) {
    StageFieldChunkLocator* l = locators_;
    Unlink(locators_, l);
    delete l;
  }
}

// --- Per frame --------------------------------------------------------------------------

void StageFieldChunk::UpdateFrame() {
  UpdateDistantMesh();
  UpdateContent();
  UpdateVisibility();
}

void StageFieldChunk::UpdateDistantMesh() {
  // At its target with the mesh requested and ready, the steps below would change nothing.
  constexpr uint8_t kSettled = kDistantRequested | kDistantReady;
  if (mesh_stage_ == mesh_stage_target_ && mesh_stage_ >= 2 && (load_flags_ & kSettled) == kSettled) return;
  if (mesh_stage_target_ == 0) {
    mesh_stage_ = 0;
    ReleaseDistantMesh();
    return;
  }
  if (mesh_stage_ >= 1) RequestDistantMesh();
  if (mesh_stage_ >= 2) BuildDistantMesh();
  if (mesh_stage_target_ > mesh_stage_) {
    mesh_stage_ = 1;
    if (IsStageFileLoading(distant_mesh_asset_)) return;
    if (mesh_stage_target_ >= 2) {
      mesh_stage_ = 2;
      if ((load_flags_ & kDistantReady) == 0) return;
    }
    if (mesh_stage_target_ == 3) mesh_stage_ = 3;
  } else if (mesh_stage_target_ < mesh_stage_) {
    mesh_stage_ = mesh_stage_target_;
  }
}

void StageFieldChunk::RequestDistantMesh() {
  if ((load_flags_ & kDistantRequested) != 0) return;
  load_flags_ |= kDistantRequested;
  char name[64];
  std::snprintf(name, sizeof(name), "%s/distant.cmsh", directory_);
  distant_mesh_asset_ = RequestStageFile(kFolderFieldFigure, name, 2);
}

void StageFieldChunk::BuildDistantMesh() {
  if ((load_flags_ & kDistantReady) != 0) return;
  if ((load_flags_ & kDistantBuilt) != 0) {
    if (distant_mesh_.IsPrepared()) load_flags_ |= kDistantReady;
    return;
  }
  if (distant_mesh_asset_ == 0) {
    load_flags_ |= kDistantReady;
    return;
  }
  if (IsStageFileLoading(distant_mesh_asset_)) return;
  load_flags_ |= kDistantBuilt;
  uint64_t size = 0;
  const void* data = GetStageFileData(distant_mesh_asset_, &size);
  if (data != nullptr && size != 0) {
    const uint32_t id = cell()[0] << 16 | (cell()[2] & 0xFFFF);
    const uint8_t group = stage_zone()->active_stage != 0 ? kDrawGroupActiveStageDistant : kDrawGroupChunkDistant;
    StageManager* owner = manager();
    distant_mesh_.Create(id, data, size, stage_zone()->origin(), group, owner != nullptr ? owner->scene_list() : nullptr);
    distant_mesh_.SetVisible((view_flags_ & kDistantShown) != 0);
  } else {
    load_flags_ |= kDistantReady;
  }
  ReleaseStageFile(distant_mesh_asset_);
  distant_mesh_asset_ = 0;
}

void StageFieldChunk::ReleaseDistantMesh() {
  distant_mesh_.Destroy();
  ReleaseStageFile(distant_mesh_asset_);
  distant_mesh_asset_ = 0;
  load_flags_ &= static_cast<uint8_t>(~(kDistantRequested | kDistantBuilt | kDistantReady));
}

void StageFieldChunk::AdvanceSubordinators(int32_t limit) {
  for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) AdvanceSubordinator(s, limit);
}

void StageFieldChunk::UpdateContent() {
  if (mesh_stage_ != 3) return;
  // Resting at content target 0 with nothing held: the release below would change nothing.
  if (content_target_ == 0 && content_stage_ == 0 && subordinators_ == nullptr && terrains_ == nullptr &&
      cell_flags_ == 0 && collisions_asset_ == 0 && terrains_asset_ == 0 &&
      (load_flags_ >> kFamilyCompleteShift) == 0 && !HoldsAnyFamily()) {
    return;
  }
  for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) s->UpdateFrame();
  if (content_target_ == 0) {
    content_stage_ = 0;
    ReleaseTerrainCells(false);
    ReleaseAllFamilies();
    for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) s->ResetLevel(0);
    return;
  }
  const int32_t stage = content_stage_;
  if (stage >= 1) LoadFamily(0);
  if (stage >= 2) {
    RequestCollisions();
    AdvanceSubordinators(2);
  }
  if (stage >= 4) {
    CreateTerrainCells();
    AdvanceSubordinators(6);
  }
  if (stage >= 5) {
    ReleaseFamily(0);
    LoadFamily(1);
  }
  if (stage >= 6) LoadFamily(2);
  if (stage >= 7) BuildTerrainMeshes();
  if (stage >= 8) AdvanceSubordinators(8);
  if (stage >= 9) {
    ReleaseFamily(1);
    ReleaseFamily(2);
    LoadFamily(3);
  }
  if (stage >= 10) LoadFamily(4);
  if (stage >= 11) {
    PrepareTerrainDetail();
    AdvanceSubordinators(10);
  }
  if (stage >= 12) {
    ReleaseFamily(3);
    ReleaseFamily(4);
    AdvanceSubordinators(13);
  }

  auto collision_ready = [](StageFieldChunkSubordinator* s) { return s->IsCollisionReady(); };
  auto figure_ready = [](StageFieldChunkSubordinator* s) { return s->IsFigureReady(); };
  auto detail_ready = [](StageFieldChunkSubordinator* s) { return s->IsFigureDetailReady(); };
  if (content_target_ == content_stage_) {
    if ((cell_flags_ & kCellsDone) != 0 && SubordinatorsAt(6, collision_ready)) ReleaseFamily(0);
    if (SubordinatorsAt(8, figure_ready)) {
      ReleaseFamily(1);
      ReleaseFamily(2);
    }
    if ((cell_flags_ & kMeshesPrepared) != 0 && SubordinatorsAt(10, detail_ready)) {
      ReleaseFamily(3);
      ReleaseFamily(4);
    }
    return;
  }
  if (content_target_ < content_stage_) {
    if (content_target_ < 12) {
      for (StageFieldChunkSubordinator* s = subordinators_; s != nullptr; s = s->next) s->ClampLevel();
    }
    content_stage_ = content_target_;
    return;
  }
  // Climb: a stage is entered before its condition is tested, and left only once it holds.
  auto met = [&](int32_t k) {
    switch (k) {
      case 1: return FamilyComplete(0);
      case 2: return (cell_flags_ & kCollisionsRequested) != 0 && SubordinatorsAt(2, [](auto*) { return true; });
      case 3: return true;
      case 4: return (cell_flags_ & kCellsDone) != 0 && SubordinatorsAt(6, collision_ready);
      case 5: return FamilyComplete(1);
      case 6: return FamilyComplete(2);
      case 7: return (cell_flags_ & kMeshesDone) != 0;
      case 8: return SubordinatorsAt(8, figure_ready);
      case 9: return FamilyComplete(3);
      case 10: return FamilyComplete(4);
      case 11: return (cell_flags_ & kMeshesPrepared) != 0 && SubordinatorsAt(10, detail_ready);
      case 12: return content_target_ == 12;
      default: return true;
    }
  };
  while (content_stage_ == 0 || met(content_stage_)) {
    if (content_stage_ >= content_target_) break;
    ++content_stage_;
  }
}

// --- Numbered archives ------------------------------------------------------------------

void StageFieldChunk::LoadFamily(uint32_t f) {
  if (FamilyComplete(f)) return;
  // The zone's count file decides how many archives there are; until it has settled no
  // count is known (0 would complete the family too early).
  if (!stage_zone()->counts_settled()) return;
  const uint32_t count = stage_zone()->GetArchiveCount(cell(), f);
  if (count == family_finished_[f]) {
    load_flags_ |= static_cast<uint8_t>(1u << (kFamilyCompleteShift + f));
    return;
  }
  if (family_handles_[f] == nullptr) {
    family_handles_[f] = static_cast<zk::AssetHandle*>(Allocator()->Allocate(sizeof(zk::AssetHandle) * count, 4));
    if (family_handles_[f] == nullptr) return;
    std::memset(family_handles_[f], 0, sizeof(zk::AssetHandle) * count);
  }
  if (family_finished_[f] == family_requested_[f]) {
    uint32_t issued = 0;
    for (uint32_t i = family_requested_[f]; i < count && issued < kFamilyRequestsPerCall; ++i, ++issued) {
      char name[96];
      std::snprintf(name, sizeof(name), "%s/%s_%02u.qarc", directory_, kFamilyNames[f], i);
      family_handles_[f][i] = RequestStageAsset(FamilyKind(f), kFolderPacked, name, 2);
    }
    family_requested_[f] += issued;
    return;
  }
  for (uint32_t i = family_finished_[f]; i < family_requested_[f]; ++i) {
    if (IsStageAssetLoading(FamilyKind(f), family_handles_[f][i])) return;
  }
  family_finished_[f] = family_requested_[f];
}

void StageFieldChunk::DropFamily(uint32_t f) {
  if (family_handles_[f] != nullptr) {
    for (uint32_t i = 0; i < family_requested_[f]; ++i) ReleaseStageAsset(FamilyKind(f), family_handles_[f][i]);
    Allocator()->Free(family_handles_[f]);
    family_handles_[f] = nullptr;
  }
  family_finished_[f] = 0;
  family_requested_[f] = 0;
}

void StageFieldChunk::ReleaseAllFamilies() {
  for (uint32_t f = 0; f < kFamilyCount; ++f) ReleaseFamily(f);
  load_flags_ &= static_cast<uint8_t>((1u << kFamilyCompleteShift) - 1);
}

// --- Terrain cells ----------------------------------------------------------------------

void StageFieldChunk::RequestCollisions() {
  if ((cell_flags_ & kCollisionsRequested) != 0) return;
  cell_flags_ |= kCollisionsRequested;
  char name[64];
  std::snprintf(name, sizeof(name), "%s/collisions.qarc", directory_);
  collisions_asset_ = RequestStageFile(kFolderFieldFigure, name, 3);
}

void StageFieldChunk::CreateTerrainCells() {
  if ((cell_flags_ & kCellsDone) != 0) return;
  if ((cell_flags_ & kCollisionsRequested) != 0 && (cell_flags_ & kCellsAllCreated) == 0 &&
      !IsStageFileLoading(collisions_asset_)) {
    uint64_t size = 0;
    const void* data = GetStageFileData(collisions_asset_, &size);
    const uint32_t total = cell_count();
    if (data == nullptr || size == 0 || total == 0) {
      // No collision data: the chunk has no cells.
      ReleaseStageFile(collisions_asset_);
      collisions_asset_ = 0;
      cell_flags_ |= kCellsAllCreated | kCellsDone;
      return;
    }
    StageFieldZone* z = stage_zone();
    const float size_x = z->chunk_size()[0] / static_cast<float>(cells_x_);
    const float size_y = z->chunk_size()[1];
    const float size_z = z->chunk_size()[2] / static_cast<float>(cells_z_);
    if (terrains_ == nullptr) {
      terrains_ = static_cast<StageFieldTerrain**>(Allocator()->Allocate(sizeof(StageFieldTerrain*) * total, 8));
      if (terrains_ == nullptr) return;
      std::memset(terrains_, 0, sizeof(StageFieldTerrain*) * total);
    }
    for (uint32_t made = 0; made < kTerrainStepsPerFrame && terrains_created_ < total; ++made) {
      const uint32_t i = terrains_created_;
      const float centre[3] = {(static_cast<float>(i % cells_x_) + 0.5f) * size_x + box_min()[0], z->origin()[1],
                               (static_cast<float>(i / cells_x_) + 0.5f) * size_z + box_min()[2]};
      const float extent[3] = {size_x, size_y, size_z};
      auto* t = qor::memory::New<StageFieldTerrain>(Allocator(), z, manager_, i, centre, extent, data, size);
      if (t == nullptr) return;
      terrains_[i] = t;
      z->field()->AddItem(0, t, z->zone_id());
      ++terrains_created_;
    }
    if (terrains_created_ == total) cell_flags_ |= kCellsAllCreated;
  }
  if (terrains_created_ == cell_count() && (cell_flags_ & kCellsAllCreated) != 0) cell_flags_ |= kCellsDone;
}

bool StageFieldChunk::AnyTerrainMeshPreparing() const {
  if (terrains_ == nullptr) return false;
  // Once every mesh was seen prepared, none prepares again until the detail pass sends
  // them once more, which ends when they are all prepared again.
  if ((cell_flags_ & kMeshesPrepared) != 0) return false;
  if ((cell_flags_ & (kMeshesDone | kMeshesSentAgain)) == kMeshesDone) return false;
  for (uint32_t i = 0; i < terrains_created_; ++i) {
    if (terrains_[i] != nullptr && terrains_[i]->IsMeshPreparing()) return true;
  }
  return false;
}

void StageFieldChunk::BuildTerrainMeshes() {
  if ((cell_flags_ & kMeshesDone) != 0) return;
  if ((cell_flags_ & kTerrainsRequested) == 0) {
    cell_flags_ |= kTerrainsRequested;
    char name[64];
    std::snprintf(name, sizeof(name), "%s/terrains.qarc", directory_);
    terrains_asset_ = RequestStageFile(kFolderFieldFigure, name, 2);
  }
  if (terrains_ == nullptr) {
    cell_flags_ |= kMeshesAllBuilt | kMeshesDone;
    return;
  }
  if ((cell_flags_ & kMeshesAllBuilt) == 0) {
    if (IsStageFileLoading(terrains_asset_)) return;
    uint64_t size = 0;
    const void* data = GetStageFileData(terrains_asset_, &size);
    qor::util::ArchiveReader reader;
    if (data == nullptr || size == 0 || !reader.Attach(const_cast<void*>(data), size)) {
      ReleaseStageFile(terrains_asset_);
      terrains_asset_ = 0;
      cell_flags_ |= kMeshesAllBuilt | kMeshesDone;
      return;
    }
    StageManager* owner = manager();
    for (uint32_t looked = 0; looked < kTerrainStepsPerFrame && terrain_meshes_built_ < terrains_created_; ++looked) {
      const uint32_t i = terrain_meshes_built_++;
      uint32_t n = 0;
      const void* model = i < reader.GetEntryCount() ? reader.GetEntryData(i, &n) : nullptr;
      if (model != nullptr && n != 0 && terrains_[i] != nullptr) {
        terrains_[i]->BuildMesh(model, n, stage_zone()->origin(), owner != nullptr ? owner->scene_list() : nullptr);
      }
    }
    if (terrain_meshes_built_ < cell_count()) return;
    ReleaseStageFile(terrains_asset_);
    terrains_asset_ = 0;
    cell_flags_ |= kMeshesAllBuilt;
  }
  if (!AnyTerrainMeshPreparing()) cell_flags_ |= kMeshesDone;
}

void StageFieldChunk::PrepareTerrainDetail() {
  if ((cell_flags_ & kMeshesPrepared) != 0) return;
  if (terrains_ == nullptr) {
    cell_flags_ |= kMeshesPrepared;
    return;
  }
  if ((cell_flags_ & kMeshesSentAgain) == 0) {
    cell_flags_ |= kMeshesSentAgain;
    for (uint32_t i = 0; i < terrains_created_; ++i) {
      if (terrains_[i] != nullptr) terrains_[i]->PrepareMeshAgain();
    }
  }
  if (!AnyTerrainMeshPreparing()) cell_flags_ |= kMeshesPrepared;
}

void StageFieldChunk::ReleaseTerrainCells(bool all) {
  // Nothing held and nothing to clear: a chunk resting at content target 0. (Its
  // subordinators were reset with its cells, so the showable bit cannot come back.)
  if (terrains_ == nullptr && cell_flags_ == 0 && collisions_asset_ == 0 && terrains_asset_ == 0) return;
  if (terrains_ != nullptr) {
    zk::Field* field = field_;
    uint32_t released = 0;
    while (terrains_created_ > 0 && (all || released < kTerrainStepsPerFrame)) {
      const uint32_t i = --terrains_created_;
      if (StageFieldTerrain* t = terrains_[i]) {
        field->RemoveItem(0, t);
        qor::memory::Delete(Allocator(), t);
        terrains_[i] = nullptr;
      }
      ++released;
    }
    if (terrain_meshes_built_ > terrains_created_) terrain_meshes_built_ = terrains_created_;
    if (terrains_created_ == 0) {
      Allocator()->Free(terrains_);
      terrains_ = nullptr;
    }
  }
  const bool meshes_built = (cell_flags_ & kMeshesAllBuilt) != 0;
  cell_flags_ &= static_cast<uint8_t>(~(kMeshesDone | kMeshesSentAgain | kMeshesPrepared));
  if (meshes_built) cell_flags_ &= static_cast<uint8_t>(~kTerrainsRequested);
  cell_flags_ &= static_cast<uint8_t>(~(kCellsAllCreated | kCellsDone | kMeshesAllBuilt));
  view_flags_ &= static_cast<uint8_t>(~kSubordinatorsShowable);
  if (terrains_ == nullptr) {
    ReleaseStageFile(terrains_asset_);
    terrains_asset_ = 0;
    cell_flags_ &= static_cast<uint8_t>(~kTerrainsRequested);
    ReleaseStageFile(collisions_asset_);
    collisions_asset_ = 0;
    cell_flags_ &= static_cast<uint8_t>(~kCollisionsRequested);
  }
}

// --- Visibility -------------------------------------------------------------------------

void StageFieldChunk::UpdateVisibility() {
  view_flags_ = static_cast<uint8_t>((view_flags_ & ~(kDistantShown | kTerrainShown)) |
                                     ((view_flags_ & kDistantWanted) != 0 ? kDistantShown : 0) |
                                     ((view_flags_ & kTerrainWanted) != 0 ? kTerrainShown : 0));
  if ((view_flags_ & kSubordinatorsShowable) == 0 &&
      SubordinatorsAt(8, [](StageFieldChunkSubordinator* s) { return s->IsFigureReady(); })) {
    view_flags_ |= kSubordinatorsShowable;
  }
  if (!active_) {
    view_flags_ &= static_cast<uint8_t>(~(kDistantShown | kTerrainShown));
  } else if ((cell_flags_ & kMeshesDone) == 0 || AnyTerrainMeshPreparing() ||
             (view_flags_ & kSubordinatorsShowable) == 0) {
    view_flags_ |= kDistantShown;
  }
  distant_mesh_.SetVisible((view_flags_ & kDistantShown) != 0);
  if (terrains_ != nullptr && (cell_flags_ & kMeshesDone) != 0 && terrains_[0] != nullptr) {
    const bool shown = (view_flags_ & kTerrainShown) != 0;
    const bool not_hidden = (terrains_[0]->hide_flags() & StageFieldTerrain::kHideByChunk) == 0;
    if (not_hidden != shown) {
      const bool reveal = shown && (view_flags_ & kDistantShown) == 0;
      for (uint32_t i = 0; i < terrains_created_; ++i) {
        if (terrains_[i] != nullptr) terrains_[i]->SetHiddenByChunk(!reveal);
      }
    }
  }
}

}  // namespace app::game
