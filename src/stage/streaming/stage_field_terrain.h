#pragma once
// One terrain cell of a chunk: a field item owning the cell's eight static collisions
// (categories 0x1, 0x4, 0x1, 0x204, 0x8, 0x20, 0x10, 0x2 in entry order, in the terrain
// collision world), its climbable collision (in the cling world) and its terrain mesh.
// The field switches its collisions and visibility as it goes out of range or its chunk
// goes inactive; the chunk hides it while its distant mesh is meant to be seen.
//
// A chunk's "/collisions.qarc" holds one entry per cell (cell i at column i % cellsX,
// row i / cellsX), each a nested qARC: entries 0-7 collision images ("QMCL" meshes or
// "QHCL" height fields), entry 8 the cling data: u8 not-climbable, three zero bytes,
// u32 flag id, then a "QMCL" mesh image (our own layout of that entry).
#include <cstdint>

#include "engine/field/field_item.h"
#include "runtime/math/math_types.h"
#include "stage/streaming/stage_mesh.h"

namespace zk {
class StaticCollision;
class CollisionShapeMesh;
}  // namespace zk
namespace app::actor {
class ActorClingCollision;
struct CollisionMeshItem;
}  // namespace app::actor

namespace app::game {

class StageFieldZone;
class StageManager;

class StageFieldTerrain : public zk::IFieldItem {
 public:
  static constexpr uint32_t kCollisionCount = 8;
  static constexpr uint32_t kClingEntry = 8;
  static constexpr uint64_t kCategories[kCollisionCount] = {0x1, 0x4, 0x1, 0x204, 0x8, 0x20, 0x10, 0x2};
  static constexpr uint64_t kClingHeaderSize = 8;
  // hideFlags
  static constexpr uint8_t kHideOutOfRange = 1;
  static constexpr uint8_t kHideByChunk = 2;
  static constexpr uint8_t kHideChunkInactive = 4;

  // `collisions` is the chunk's whole "/collisions.qarc" image, read in place: it must
  // outlive the cell.
  StageFieldTerrain(StageFieldZone* zone, StageManager* manager, uint32_t cell_number, const float centre[3], const float extent[3],
                    const void* collisions, uint64_t collisions_size);
  ~StageFieldTerrain() override;

  uint32_t GetOwnerId() override { return 0; }
  bool IsMovable() override { return false; }
  bool IsExcludedFromTree(zk::Field* field, uint32_t list_kind) override {
    (void)field, (void)list_kind;
    return false;
  }
  zk::FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override { return true; }
  // -1 out of range.
  void SetRangeLevel(int8_t level) override;
  void SetChunkActive(bool active) override;

  void SetCollisionsEnabled(bool enabled);
  // The chunk's choice: hidden while its distant mesh is meant to be seen.
  void SetHiddenByChunk(bool hidden);
  // Builds the terrain mesh from model data; visible when nothing hides the cell.
  void BuildMesh(const void* data, uint64_t size, const float origin[3], zk::GraphicsItemList* list);
  void PrepareMeshAgain() { mesh_.PrepareAgain(); }
  bool IsMeshPreparing() const { return !mesh_.IsPrepared(); }

  uint32_t cell_number() const { return cell_number_; }
  uint8_t hide_flags() const { return hide_flags_; }
  uint8_t range_level() const { return range_level_; }
  bool collisions_enabled() const { return collisions_enabled_ != 0; }
  const StageMesh& mesh() const { return mesh_; }
  uint32_t collision_count() const;
  bool has_cling() const { return cling_ != nullptr; }
  const qor::math::Matrix34& local_to_world() const { return local_to_world_; }

 private:
  void LoadCellCollision(const void* archive, uint64_t size);
  void ApplyVisibility();

  zk::FieldItemLocation location_{};
  qor::math::Matrix34 local_to_world_{};
  StageManager* manager_;
  StageMesh mesh_;
  zk::StaticCollision* collisions_[kCollisionCount] = {};
  actor::CollisionMeshItem* items_[kCollisionCount] = {};
  actor::ActorClingCollision* cling_ = nullptr;
  zk::CollisionShapeMesh* cling_shape_ = nullptr;
  uint32_t cell_number_;
  uint8_t range_level_ = 0;
  uint8_t hide_flags_ = kHideOutOfRange | kHideByChunk | kHideChunkInactive;
  uint8_t collisions_enabled_ = 0;
};

}  // namespace app::game
