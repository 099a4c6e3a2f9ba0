// The gimmick's loading job: its collision, figure and action archives, each step taken
// only as far as the gimmick's load group allows, and what is made of them.
#include <cfloat>
#include <cinttypes>
#include <cstdio>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/static_collision.h"
#include "engine/assets/data_path.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_state_machine.h"
#include "runtime/math/quaternion.h"
#include "scene/meshes/mesh.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/streaming/stage_assets.h"

namespace app::actor {

namespace {

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

// Collision archive entries in the order they are built, with their category masks
// (entries 1 and 3 depend on the type's second collision set).
struct CollisionSlot {
  uint32_t entry;
  uint64_t mask;
  uint64_t mask_without_set_b;
};
constexpr CollisionSlot kCollisionSlots[Gimmick::kCollisionCount] = {
    {0, 0x1, 0x1}, {2, 0x1, 0x1}, {5, 0x20, 0x20}, {7, 0x2, 0x2},
    {1, 0x4, 0x404}, {3, 0x204, 0x604}, {4, 0x8, 0x8}, {6, 0x10, 0x10},
};
constexpr uint32_t kClingEntry = 8;
// The cling entry: u8 not-climbable, 3 bytes, u32 flag id, then the mesh image.
constexpr uint64_t kClingHeaderSize = 8;

// Action archive keys.
constexpr uint32_t kKeyMotionPack = 0;
constexpr uint32_t kKeyMotion = 1;
constexpr uint32_t kKeyMotionEvents = 2;
constexpr uint32_t kKeyStateMachine = 3;
constexpr uint32_t kKeySettings = 4;

zk::AssetHandle RequestGimmickFile(uint32_t folder, uint32_t id, const char* file, uint32_t priority) {
  char name[48];
  std::snprintf(name, sizeof(name), "%08" PRIx32 "/%s", id, file);
  return app::game::RequestStageFile(folder, name, priority);
}

void Release(zk::AssetHandle& handle) {
  if (handle != 0) app::game::ReleaseStageFile(handle);
  handle = 0;
}

// A loaded file's data, null while loading or when missing.
const void* FileData(zk::AssetHandle handle, uint64_t* size, bool* loading) {
  *size = 0;
  *loading = handle != 0 && app::game::IsStageFileLoading(handle);
  if (handle == 0 || *loading) return nullptr;
  return app::game::GetStageFileData(handle, size);
}

void Widen(float min[3], float max[3], const float bmin[3], const float bmax[3]) {
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(min[a], bmin[a]);
    max[a] = std::max(max[a], bmax[a]);
  }
}

}  // namespace

void ResolveGimmickFigurePath(char* out, uint32_t size, uint32_t kind, uint32_t key, zk::Mesh* mesh) {
  if (out == nullptr || size == 0) return;
  if (kind == 1) {
    app::game::ResolveStageTexturePath(out, size, kind, key, mesh);
    return;
  }
  if (kind != 0 || mesh == nullptr) return;
  char name[48];
  std::snprintf(name, sizeof(name), "%08" PRIx32 "/figure_%02" PRIu32 ".qmesh", mesh->user_id, key);
  zk::BuildDataPath(out, size, Gimmick::kFolderFigure, name);
}

bool Gimmick::IsLoadingFinished(app::LoadingJob&) { return RunGimmickLoadStep(); }

bool Gimmick::RunGimmickLoadStep() {
  asset_group.ReportStep(this, load_step);
  switch (load_step) {
    case 0:
      if (asset_group.Allows(1)) LoadGimmickCollision();
      return false;
    case 1:
      if (asset_group.Allows(2)) LoadGimmickFigure();
      return false;
    case 2:
      if (asset_group.Allows(3)) WaitGimmickFigureDetail();
      return false;
    case 3:
      if (asset_group.Allows(4)) LoadGimmickAction();
      return false;
    default:
      LeaveGroups();
      return true;
  }
}

qor::math::Matrix34 Gimmick::WorldMatrix() const {
  const qor::node::ControlNode* root = const_cast<Gimmick*>(this)->GetRootNode();
  qor::math::Matrix34 m;
  QuaternionToMatrix34(m, root->rotation);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] *= root->scale[c];
    m.m[r][3] = root->position[r];
  }
  return m;
}

uint32_t Gimmick::terrain_collision_count() const {
  uint32_t n = 0;
  for (const zk::StaticCollision* c : terrain_collisions_) n += c != nullptr ? 1 : 0;
  return n;
}

void Gimmick::LoadGimmickCollision() {
  if (collision_requested_ == 0) {
    collision_requested_ = 1;
    collision_asset_ = RequestGimmickFile(kFolderFigure, figure_id, "collision.qarc", 3);
    if (collision_asset_ != 0) return;
  }
  uint64_t size = 0;
  bool loading = false;
  void* data = const_cast<void*>(FileData(collision_asset_, &size, &loading));
  if (loading) return;
  qor::util::ArchiveReader archive;
  if (data != nullptr && archive.Attach(data, size)) {
    const qor::math::Matrix34 world = WorldMatrix();
    TerrainCollisionWorld* terrain = GetTerrainCollisionWorld();
    for (uint32_t i = 0; i < kCollisionCount; ++i) {
      const CollisionSlot& slot = kCollisionSlots[i];
      uint32_t n = 0;
      const void* entry = archive.GetEntryData(slot.entry, &n);
      if (entry == nullptr || n == 0) continue;
      const uint64_t mask = collision_set_b != 0 ? slot.mask : slot.mask_without_set_b;
      auto* collision = qor::memory::New<zk::StaticCollision>(Allocator(), (mask & 0x23) != 0, mask, entry, n, Allocator());
      if (collision == nullptr) continue;
      if (collision->shape == nullptr) {
        qor::memory::Delete(Allocator(), collision);
        continue;
      }
      collision->SetTransform(world);
      collision->SetEnabled(false);
      auto* item = qor::memory::New<CollisionMeshItem>(Allocator(), collision->shape);
      if (item != nullptr) {
        item->owner = this;
        if (terrain == nullptr || !terrain->InsertTerrain(item)) {
          qor::memory::Delete(Allocator(), item);
          item = nullptr;
        }
      }
      terrain_collisions_[i] = collision;
      terrain_items_[i] = item;
    }
    uint32_t n = 0;
    const auto* cling = static_cast<const uint8_t*>(archive.GetEntryData(kClingEntry, &n));
    if (cling != nullptr && n > kClingHeaderSize) {
      auto* shape = qor::memory::New<zk::CollisionShapeMesh>(Allocator(), uint64_t{0}, cling + kClingHeaderSize,
                                                             n - kClingHeaderSize);
      if (shape != nullptr && shape->IsValid()) {
        ActorClingData cling_data;
        cling_data.not_climbable = collision_set_a == 0 ? 1 : 0;
        cling_collision_ = CreateActorClingCollision(shape, cling_data);
      }
      if (cling_collision_ != nullptr) {
        cling_shape_ = shape;
        cling_collision_->SetTransform(world);
        cling_collision_->SetEnabled(false);
        if (ClingCollisionWorld* world_cling = GetClingCollisionWorld()) world_cling->InsertCling(cling_collision_);
      } else if (shape != nullptr) {
        qor::memory::Delete(Allocator(), shape);
      }
    }
  }
  // The shapes read the archive's data for as long as they live: the request is kept.
  UpdateGimmickBounds();
  SetCollisionOff(kCollisionOffHidden, false);
  load_step = 1;
}

void Gimmick::LoadGimmickFigure() {
  if (figure_ == nullptr) {
    if (figure_requested_ == 0) {
      figure_requested_ = 1;
      figure_asset_ = RequestGimmickFile(kFolderFigure, figure_id, "figure.qarc", 2);
      if (figure_asset_ != 0) return;
    }
    uint64_t size = 0;
    bool loading = false;
    void* data = const_cast<void*>(FileData(figure_asset_, &size, &loading));
    if (loading) return;
    qor::util::ArchiveReader archive;
    uint32_t mesh_size = 0;
    const void* mesh = data != nullptr && archive.Attach(data, size) ? archive.GetEntryData(0, &mesh_size) : nullptr;
    if (mesh == nullptr) {
      // No figure: straight on to the action step.
      Release(figure_asset_);
      load_step = 3;
      return;
    }
    // Updated in the scene graph every frame: the state machine may move or animate it.
    figure_ = new core::EntityFigureMesh(figure_id, mesh, mesh_size, 1);
    PrepareGimmickFigure();
    SetActorFigure(this, figure_);
    UpdateGimmickBounds();
    return;
  }
  if (!figure_->mesh()->IsDetailServed()) return;
  if (action_id != 0) {
    figure_->mesh()->SetDrawCategory(draw_category, draw_category != 0);
  } else {
    RemoveDisableFlags(core::kReasonNotActivated);
    loaded = 1;
  }
  uint64_t size = 0;
  bool loading = false;
  void* data = const_cast<void*>(FileData(figure_asset_, &size, &loading));
  qor::util::ArchiveReader archive;
  uint32_t params_size = 0;
  if (data != nullptr && archive.Attach(data, size)) {
    if (const void* params = archive.GetEntryData(1, &params_size)) ApplyFigureParamSet(this, params, params_size);
  }
  Release(figure_asset_);
  load_step = 2;
}

void Gimmick::PrepareGimmickFigure() {
  zk::Mesh* mesh = figure_->mesh();
  mesh->SetDrawSettings(255, 2, 4);
  // The mesh streams nothing before its first update: its resolver is set before the
  // detail request lets the streaming start.
  mesh->path_builder = &ResolveGimmickFigurePath;
  mesh->RequestDefaultDetail();
  mesh->SetStencilMark(stencil_mark != 0);
}

void Gimmick::WaitGimmickFigureDetail() {
  if (figure_ == nullptr) {
    load_step = 3;
    return;
  }
  if (figure_detail_requested == 0) {
    figure_->mesh()->RequestFullDetail();
    figure_detail_requested = 1;
    return;
  }
  if (!figure_->mesh()->IsDetailServed()) return;
  // The material override is offered here, not when the figure is built: the mesh has
  // no material set before its levels have streamed in, so at the build it would find no
  // material to change.
  if (!override_blob.empty()) ApplyMaterialOverride(figure_, override_blob.data(), override_blob.size());
  if (IsHierarchyStatic()) RefreshAll();
  load_step = 3;
}

void Gimmick::LoadGimmickAction() {
  if (action_id != 0) {
    if (action_requested_ == 0) {
      action_requested_ = 1;
      action_asset_ = RequestGimmickFile(kFolderAction, action_id, "action.qarc", 2);
      if (action_asset_ != 0) return;
    }
    uint64_t size = 0;
    bool loading = false;
    void* data = const_cast<void*>(FileData(action_asset_, &size, &loading));
    if (loading) return;
    if (data != nullptr && action_archive_.Attach(data, size)) {
      uint32_t pack_size = 0, motion_size = 0;
      void* pack = action_archive_.FindByKey(kKeyMotionPack, &pack_size);
      void* motion = action_archive_.FindByKey(kKeyMotion, &motion_size);
      if (pack != nullptr && motion != nullptr && (animation != nullptr || AttachAnimation(1, true))) {
        auto* anim = static_cast<core::EntityAnimation*>(animation);
        if (anim->CreateAnimationSet(0, 1, 1, pack, pack_size, motion, motion_size) != nullptr) {
          uint32_t events_size = 0;
          if (void* events = action_archive_.FindByKey(kKeyMotionEvents, &events_size)) {
            SetMotionEventHandler(0, events, events_size);
          }
          anim->SelectAnimationSet(0);
        }
      }
      uint32_t machine_size = 0;
      void* machine = action_archive_.FindByKey(kKeyStateMachine, &machine_size);
      if (state_machine != nullptr && machine != nullptr) {
        state_machine->AddState(kStateMachineId, machine, machine_size);
        state_machine->RequestState(kStateMachineId, 0);
      }
      uint32_t settings_size = 0;
      if (void* settings = action_archive_.FindByKey(kKeySettings, &settings_size)) {
        ApplyParamSet(this, settings, settings_size);
      }
    }
    if (loaded == 0) {
      RemoveDisableFlags(core::kReasonNotActivated);
      loaded = 1;
    }
  }
  // A gimmick with neither figure nor action archive has nothing to show or run: it stays
  // unplaced and not activated, its collisions alone taking part in the world.
  load_step = 4;
}

void Gimmick::UpdateGimmickBounds() {
  float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  for (const zk::StaticCollision* c : terrain_collisions_) {
    if (c == nullptr || c->shape == nullptr) continue;
    float bmin[3], bmax[3];
    c->shape->CurrentWorldBounds(bmin, bmax);
    Widen(min, max, bmin, bmax);
    any = true;
  }
  if (cling_collision_ != nullptr && cling_collision_->shape() != nullptr) {
    float bmin[3], bmax[3];
    cling_collision_->shape()->CurrentWorldBounds(bmin, bmax);
    Widen(min, max, bmin, bmax);
    any = true;
  }
  if (figure_ != nullptr && figure_->mesh() != nullptr) {
    float lmin[3], lmax[3];
    figure_->mesh()->GetBounds(lmin, lmax);
    const qor::math::Matrix34 m = WorldMatrix();
    float bmin[3], bmax[3];
    for (int i = 0; i < 3; ++i) {
      bmin[i] = bmax[i] = m.m[i][3];
      for (int j = 0; j < 3; ++j) {
        const float a = m.m[i][j] * lmin[j];
        const float b = m.m[i][j] * lmax[j];
        bmin[i] += std::min(a, b);
        bmax[i] += std::max(a, b);
      }
    }
    Widen(min, max, bmin, bmax);
    any = true;
  }
  if (!any) return;
  bool changed = false;
  for (int a = 0; a < 3; ++a) changed = changed || min[a] != location.min[a] || max[a] != location.max[a];
  if (!changed) return;
  for (int a = 0; a < 3; ++a) {
    location.min[a] = min[a];
    location.max[a] = max[a];
  }
  location.changed = 1;
}

void Gimmick::ApplyCollisionsEnabled(bool enabled) {
  auto apply = [&] {
    for (zk::StaticCollision* c : terrain_collisions_) {
      if (c != nullptr) c->SetEnabled(enabled);
    }
  };
  if (TerrainCollisionWorld* terrain = GetTerrainCollisionWorld()) {
    // Queries read the shapes' enable state; the switch happens with none running.
    zk::ReaderWriterLock::WriteScope write(terrain->lock());
    apply();
  } else {
    apply();
  }
  if (cling_collision_ != nullptr) cling_collision_->SetEnabled(enabled);
}

void Gimmick::SetClingFlagId(uint32_t flag_id) {
  if (cling_collision_ == nullptr || cling_shape_ == nullptr) return;
  ActorClingData data = cling_collision_->data();
  data.flag_id = flag_id;
  DestroyActorClingCollision(cling_collision_);  // leaves its world under the write lock
  cling_collision_ = CreateActorClingCollision(cling_shape_, data);
  if (cling_collision_ == nullptr) return;
  cling_collision_->SetTransform(WorldMatrix());
  cling_collision_->SetEnabled(collision_off == 0);
  if (ClingCollisionWorld* world = GetClingCollisionWorld()) world->InsertCling(cling_collision_);
}

void Gimmick::ReleaseGimmickFiles() {
  if (figure_ != nullptr) {
    SetActorFigure(this, nullptr);
    delete figure_;
    figure_ = nullptr;
  }
  action_archive_.Release();
  Release(action_asset_);
  Release(figure_asset_);
  TerrainCollisionWorld* terrain = GetTerrainCollisionWorld();
  for (uint32_t i = 0; i < kCollisionCount; ++i) {
    if (terrain_items_[i] != nullptr) {
      if (terrain != nullptr) {
        zk::ReaderWriterLock::WriteScope write(terrain->lock());
        terrain->RemoveTerrain(terrain_items_[i]);
      }
      qor::memory::Delete(Allocator(), terrain_items_[i]);
      terrain_items_[i] = nullptr;
    }
    if (terrain_collisions_[i] != nullptr) {
      terrain_collisions_[i]->Release();
      qor::memory::Delete(Allocator(), terrain_collisions_[i]);
      terrain_collisions_[i] = nullptr;
    }
  }
  if (cling_collision_ != nullptr) {
    DestroyActorClingCollision(cling_collision_);  // leaves its world under the write lock
    cling_collision_ = nullptr;
  }
  if (cling_shape_ != nullptr) {
    qor::memory::Delete(Allocator(), cling_shape_);
    cling_shape_ = nullptr;
  }
  Release(collision_asset_);
}

}  // namespace app::actor
