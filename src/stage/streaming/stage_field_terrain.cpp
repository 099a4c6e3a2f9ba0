#include "stage/streaming/stage_field_terrain.h"

#include <cstring>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/static_collision.h"
#include "runtime/archive/archive_reader.h"
#include "scene/meshes/mesh.h"
#include "runtime/memory/allocator.h"
#include "stage/streaming/stage_field_zone.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

}  // namespace

StageFieldTerrain::StageFieldTerrain(StageFieldZone* zone, StageManager* manager, uint32_t cell_number, const float centre[3],
                                     const float extent[3], const void* collisions, uint64_t collisions_size)
    : manager_(manager), cell_number_(cell_number) {
  for (int a = 0; a < 3; ++a) {
    location_.min[a] = centre[a] - extent[a] * 0.5f;
    location_.max[a] = centre[a] + extent[a] * 0.5f;
  }
  location_.changed = 1;
  const float* origin = zone->origin();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) local_to_world_.m[r][c] = r == c ? 1.0f : 0.0f;
    local_to_world_.m[r][3] = origin[r];
  }
  LoadCellCollision(collisions, collisions_size);
}

void StageFieldTerrain::LoadCellCollision(const void* archive, uint64_t size) {
  qor::util::ArchiveReader outer;
  if (archive == nullptr || !outer.Attach(const_cast<void*>(archive), size)) return;
  if (cell_number_ >= outer.GetEntryCount()) return;
  uint32_t cell_size = 0;
  void* cell = outer.GetEntryData(cell_number_, &cell_size);
  qor::util::ArchiveReader nested;
  // The nested archive is attached with its entry's size; a bad entry counts as absent.
  if (cell == nullptr || cell_size == 0 || !nested.Attach(cell, cell_size)) return;
  actor::TerrainCollisionWorld* terrain = actor::GetTerrainCollisionWorld();
  for (uint32_t i = 0; i < kCollisionCount && i < nested.GetEntryCount(); ++i) {
    uint32_t n = 0;
    const void* data = nested.GetEntryData(i, &n);
    if (data == nullptr || n == 0) continue;
    const uint64_t category = kCategories[i];
    auto* collision =
        qor::memory::New<zk::StaticCollision>(Allocator(), (category & 0x23) != 0, category, data, n, Allocator());
    if (collision == nullptr) continue;
    if (collision->shape == nullptr) {
      qor::memory::Delete(Allocator(), collision);
      continue;
    }
    collision->SetTransform(local_to_world_);
    collision->SetEnabled(false);
    auto* item = qor::memory::New<actor::CollisionMeshItem>(Allocator(), collision->shape);
    if (item != nullptr) {
      item->owner = item;
      if (terrain == nullptr || !terrain->InsertTerrain(item)) {
        qor::memory::Delete(Allocator(), item);
        item = nullptr;
      }
    }
    collisions_[i] = collision;
    items_[i] = item;
  }
  uint32_t n = 0;
  const auto* cling = kClingEntry < nested.GetEntryCount()
                          ? static_cast<const uint8_t*>(nested.GetEntryData(kClingEntry, &n))
                          : nullptr;
  if (cling == nullptr || n <= kClingHeaderSize) return;
  actor::ActorClingData data;
  data.not_climbable = cling[0];
  std::memcpy(&data.flag_id, cling + 4, 4);
  auto* shape = qor::memory::New<zk::CollisionShapeMesh>(Allocator(), uint64_t{0}, cling + kClingHeaderSize,
                                                         n - kClingHeaderSize);
  if (shape == nullptr) return;
  if (!shape->IsValid()) {
    qor::memory::Delete(Allocator(), shape);
    return;
  }
  cling_ = actor::CreateActorClingCollision(shape, data);
  if (cling_ == nullptr) {
    qor::memory::Delete(Allocator(), shape);
    return;
  }
  cling_shape_ = shape;
  cling_->SetTransform(local_to_world_);
  cling_->SetEnabled(false);
  if (actor::ClingCollisionWorld* world = actor::GetClingCollisionWorld()) world->InsertCling(cling_);
}

StageFieldTerrain::~StageFieldTerrain() {
  if (mesh_.exists()) {
    zk::Mesh* mesh = mesh_.Take();
    if (manager_ != nullptr) {
      manager_->DeferGraphicsItemDeletion(mesh);
    } else {
      StageManager::DeleteGraphicsItemNow(nullptr, mesh);
    }
  }
  actor::TerrainCollisionWorld* terrain = actor::GetTerrainCollisionWorld();
  for (uint32_t i = 0; i < kCollisionCount; ++i) {
    if (items_[i] != nullptr) {
      if (terrain != nullptr) {
        zk::ReaderWriterLock::WriteScope write(terrain->lock());
        terrain->RemoveTerrain(items_[i]);
      }
      qor::memory::Delete(Allocator(), items_[i]);
    }
    if (collisions_[i] != nullptr) {
      collisions_[i]->Release();
      qor::memory::Delete(Allocator(), collisions_[i]);
    }
  }
  if (cling_ != nullptr) {
    // Leaves its world under the world's write lock.
    actor::DestroyActorClingCollision(cling_);
  }
  if (cling_shape_ != nullptr) qor::memory::Delete(Allocator(), cling_shape_);
}

uint32_t StageFieldTerrain::collision_count() const {
  uint32_t n = 0;
  for (const zk::StaticCollision* c : collisions_) n += c != nullptr ? 1 : 0;
  return n;
}

void StageFieldTerrain::ApplyVisibility() { mesh_.SetVisible(hide_flags_ == 0); }

void StageFieldTerrain::SetRangeLevel(int8_t level) {
  range_level_ = static_cast<uint8_t>(level);
  if (level < 0) {
    SetCollisionsEnabled(false);
    hide_flags_ |= kHideOutOfRange;
  } else {
    hide_flags_ = static_cast<uint8_t>(hide_flags_ & ~kHideOutOfRange);
    SetCollisionsEnabled(true);
  }
  ApplyVisibility();
}

void StageFieldTerrain::SetChunkActive(bool active) {
  hide_flags_ = active ? static_cast<uint8_t>(hide_flags_ & ~kHideChunkInactive) : (hide_flags_ | kHideChunkInactive);
  ApplyVisibility();
}

void StageFieldTerrain::SetHiddenByChunk(bool hidden) {
  hide_flags_ = hidden ? (hide_flags_ | kHideByChunk) : static_cast<uint8_t>(hide_flags_ & ~kHideByChunk);
  ApplyVisibility();
}

void StageFieldTerrain::SetCollisionsEnabled(bool enabled) {
  if ((collisions_enabled_ != 0) == enabled) return;
  actor::TerrainCollisionWorld* terrain = actor::GetTerrainCollisionWorld();
  auto apply = [&] {
    for (zk::StaticCollision* c : collisions_) {
      if (c != nullptr) c->SetEnabled(enabled);
    }
  };
  if (terrain != nullptr) {
    // Queries read the shapes' enable state; the switch happens with none running.
    zk::ReaderWriterLock::WriteScope write(terrain->lock());
    apply();
  } else {
    apply();
  }
  if (cling_ != nullptr) cling_->SetEnabled(enabled);
  collisions_enabled_ = enabled ? 1 : 0;
}

void StageFieldTerrain::BuildMesh(const void* data, uint64_t size, const float origin[3], zk::GraphicsItemList* list) {
  mesh_.Create(0, data, size, origin, kDrawGroupTerrain, list);
  // All of a level's textures in one streaming step.
  mesh_.SetDrawSettings(255, 2, kDrawGroupTerrain);
  ApplyVisibility();
}

}  // namespace app::game
