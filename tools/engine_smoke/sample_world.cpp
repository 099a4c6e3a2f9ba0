#include "sample_world.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "effects_sound/effects/effect_manager.h"
#include "engine/asset_base.h"
#include "engine/asset_new_manager.h"
#include "engine/engine_proxy.h"
#include "engine/graphics_item_list.h"
#include "engine/render_command_queue.h"
#include "engine/tick_manager.h"
#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/terrain_collision_worker.h"
#include "formats/estm_writer.h"
#include "scene/mesh.h"
#include "scene/scene_graph.h"
#include "support/fake_collision_mesh_world.h"

namespace smoke {
namespace {

constexpr const char* kShapePath = "shape/sample_lod.shape";
constexpr const char* kEffectPath = "effects/common.qefc";
// The sample file's quad emitter (with its trail child) and its model emitter.
constexpr uint32_t kEffectIds[2] = {0x100, 0x300};
constexpr uint32_t kEffectEvery = 8;  // frames between two plays

// The sample shape's levels are mesh files beside it, its textures stage textures.
void SamplePaths(char* buffer, uint32_t capacity, uint32_t kind, uint32_t key, zk::Mesh*) {
  if (kind == 1) {
    std::snprintf(buffer, capacity, "textures/stage/%08" PRIx32 ".qtex", key);
  } else {
    std::snprintf(buffer, capacity, "shape/sample_lod%" PRIu32 ".mesh", key);
  }
}

// The bytes of a raw asset once loaded; null while loading, and on failure (`failed`).
const void* LoadedBytes(zk::NewAssetManager& assets, uint32_t* handle, const char* path, uint64_t* size,
                        bool* failed) {
  if (*handle == 0) *handle = assets.Request(&zk::AssetOfUnknown::kTypeTag, path, 2);
  if (*handle == 0 || assets.IsLoading(&zk::AssetOfUnknown::kTypeTag, *handle)) return nullptr;
  const void* data = assets.GetData(&zk::AssetOfUnknown::kTypeTag, *handle, false, size);
  if (data == nullptr) {
    std::fprintf(stderr, "engine_smoke: %s did not load\n", path);
    *failed = true;
  }
  return data;
}

}  // namespace

SampleWorld::~SampleWorld() { Stop(nullptr); }

void SampleWorld::Frame(zk::EngineProxy& engine, qor::gfxt::SceneGraph* graph) {
  ++frame_;
  FollowMesh(engine);
  PlayEffects(graph);
  FollowEntity();
}

void SampleWorld::FollowMesh(zk::EngineProxy& engine) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || failed_ || engine.graphics_item_list() == nullptr) return;
  if (mesh_ == nullptr && shape_asset_ != uint32_t(-1)) {
    uint64_t size = 0;
    const void* shape = LoadedBytes(*assets, &shape_asset_, kShapePath, &size, &failed_);
    if (shape == nullptr) return;
    // The mesh reads its shape while it is made; the bytes are not needed afterwards.
    mesh_ = new zk::Mesh(1, shape, size, 0);
    assets->Release(&zk::AssetOfUnknown::kTypeTag, shape_asset_);
    shape_asset_ = uint32_t(-1);
    mesh_->path_builder = &SamplePaths;
    mesh_->target_level = 0;
    mesh_->mesh_flags |= zk::Mesh::kLoading;
    zk::AddToSceneList(engine.graphics_item_list(), mesh_);
    mesh_->SetNodeVisibility(1);
  }
  // The registry streams the mesh after tick phase 0 and the list syncs it.
  if (mesh_ != nullptr) mesh_in_scene_ = mesh_in_scene_ || (mesh_->mesh_flags & zk::Mesh::kInScene) != 0;
}

void SampleWorld::PlayEffects(qor::gfxt::SceneGraph* graph) {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr || failed_) return;
  if (effects_ == nullptr) {
    uint64_t size = 0;
    const void* image = LoadedBytes(*assets, &effect_asset_, kEffectPath, &size, &failed_);
    if (image == nullptr) return;
    // The runtime keeps pointers into its file image: keep a copy of our own.
    effect_file_.assign(static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + size);
    assets->Release(&zk::AssetOfUnknown::kTypeTag, effect_asset_);
    effect_asset_ = 0;
    effects_ = app::system::EffectManager::Create(nullptr);
    if (!effects_->Init(4, 256, nullptr) ||
        !effects_->RegisterEffectFile(effect_file_.data(), effect_file_.size(), 0, nullptr)) {
      std::fprintf(stderr, "engine_smoke: %s did not register with the effect runtime\n", kEffectPath);
      failed_ = true;
      return;
    }
  }
  if (effects_played_ == 0 || frame_ % kEffectEvery == 0) {  // at once, then every few frames
    for (uint32_t id : kEffectIds) {
      const app::system::EffectInstanceHandle h =
          effects_->CreateInstance(graph, nullptr, id, 1, 0, 1, nullptr, 128, false);
      if (h == 0) continue;
      effects_->AssignConditionBits(h, 1);
      ++effects_played_;
    }
  }
  effects_->update_mask = 1;
  effects_->Update();
  // The draw preparation follows the update: new particles reach their meshes and the
  // scene graph through the render commands of the next hand-over. The smoke run has no
  // 3-D camera of its own, so the quads face the identity view.
  effects_->Render(1);
  uint32_t live = 0;
  for (const app::system::EffectInstanceSlot* s = effects_->active_list().head; s != nullptr; s = s->next) {
    live += static_cast<uint32_t>(s->instance.live_particles);
  }
  peak_particles_ = std::max(peak_particles_, live);
}

void SampleWorld::Stop(qor::gfxt::SceneGraph* graph) {
  StopEntity();
  delete mesh_;
  mesh_ = nullptr;
  if (effects_ != nullptr) {
    // Pending effect commands name meshes the shutdown frees.
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    effects_->Shutdown();
    app::system::EffectManager::Destroy();
    effects_ = nullptr;
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  if (graph != nullptr) graph->Clear();
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets != nullptr) {
    if (shape_asset_ != 0 && shape_asset_ != uint32_t(-1)) assets->Release(&zk::AssetOfUnknown::kTypeTag, shape_asset_);
    if (effect_asset_ != 0) assets->Release(&zk::AssetOfUnknown::kTypeTag, effect_asset_);
  }
  shape_asset_ = effect_asset_ = 0;
}

namespace {
// The sample entity: its hierarchy updates are counted.
class SampleEntity : public core::Entity {
 public:
  SampleEntity() : core::Entity("SampleEntity", false) {}
  void OnHierarchyUpdated() override { ++updates; }
  uint32_t updates = 0;
  uint32_t actions = 0;
};
}  // namespace

uint32_t SampleWorld::entity_updates() const {
  return entity_ != nullptr ? static_cast<const SampleEntity*>(entity_)->updates : entity_updates_;
}

void SampleWorld::CountEnter(core::Entity* entity, uint32_t, uint32_t, const void*) {
  ++static_cast<SampleEntity*>(entity)->actions;
}

bool SampleWorld::EveryOtherFrame(core::Entity*, uint32_t, uint32_t, const void*) { return true; }

void SampleWorld::FollowEntity() {
  if (entity_ != nullptr) {
    entity_actions_ = static_cast<SampleEntity*>(entity_)->actions;
    return;
  }
  if (entity_framework_ || zk::TickManager::Get() == nullptr) return;
  entity_framework_ = true;
  if (core::SetUpEntityFramework() == nullptr) return;
  core::EntitySystem::Get()->SetTimeScale(1.0f);
  // States 1 and 2 swap on a condition that always holds: one transition per frame.
  formats::EstmMachine m;
  m.initial = 1;
  m.depth = 1;
  m.arguments = {0};
  m.states = {{1, 0, 0, {{0x10, 0, {}}}, {}, {{1, 1, 0, {{0x20, 0, 0, {}, {}}}}}},
              {2, 0, 0, {{0x11, 0, {}}}, {}, {{0, 1, 0, {{0x20, 0, 0, {}, {}}}}}}};
  machine_image_ = formats::BuildEstm(m);
  entity_ = new SampleEntity();
  core::EntitySystem* system = core::EntitySystem::Get();
  core::EntityStateMachine* machine =
      core::EntityStateMachineFactory::Instance().Create(&system->state_machine_manager, &EveryOtherFrame, &CountEnter);
  entity_->state_machine = machine;
  entity_->flags.fetch_or(core::Entity::kStateMachineOwned);
  machine->OnAttach(entity_);
  machine->AddState(1, machine_image_.data(), machine_image_.size());
  machine->RequestState(1, 0);
  // It walks forward at one unit per second through its move, its capsule swept over a
  // floor a little below it that it falls onto.
  terrain_ = new test_support::FakeCollisionMeshWorld();
  terrain_->AddTriangles({-50, 0, -50, 50, 0, -50, 50, 0, 50, -50, 0, 50}, {0, 2, 1, 0, 3, 2}, 1);
  core::SetTerrainCollisionWorld(terrain_);
  core::EntityMove* move = core::EntityMoveFactory::Instance().CreateMove();
  entity_->move = move;
  entity_->flags.fetch_or(core::Entity::kMoveOwned);
  move->OnAttach(entity_);
  move->CreateMoveContact();
  move->CreateMoveCollision()->worker.ground_mask = 1;
  const float start[3] = {0.0f, 0.05f, 0.0f};
  move->SetPosition(start, false);
  const float forward[3] = {0.0f, 0.0f, 1.0f};
  move->SetVelocity(forward, false);
  entity_->RemoveDisableFlags(core::kReasonNotActivated);
}

void SampleWorld::StopEntity() {
  if (entity_ != nullptr) {
    entity_updates_ = entity_updates();
    if (entity_updates_ > 1 && !(entity_->control_node.position[2] > 0.0f)) {
      std::fprintf(stderr, "engine_smoke: the sample entity's move did not carry it forward\n");
      failed_ = true;
    }
    const auto* move = static_cast<const core::EntityMove*>(entity_->move);
    if (entity_updates_ > 20 && ((move->move_flags & core::EntityMove::kGrounded) == 0 ||
                                 entity_->control_node.position[1] != 0.0f)) {
      std::fprintf(stderr, "engine_smoke: the sample entity did not land on the floor\n");
      failed_ = true;
    }
    entity_->Detach();
    delete entity_;
    entity_ = nullptr;
  }
  core::SetTerrainCollisionWorld(nullptr);
  delete terrain_;
  terrain_ = nullptr;
  if (entity_framework_) core::TearDownEntityFramework();
  entity_framework_ = false;
}

}  // namespace smoke
