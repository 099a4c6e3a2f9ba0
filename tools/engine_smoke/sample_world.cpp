#include "sample_world.h"

#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/startup/sound_startup.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_base.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item_list.h"
#include "engine/commands/render_command_queue.h"
#include "engine/tick/tick_manager.h"
#include "entity/camera/camera_manager.h"
#include "entity/animation/animation_layer.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/terrain_collision_worker.h"
#include "formats/estm_writer.h"
#include "formats/motion_writer.h"
#include "scene/motion/motion_data.h"
#include "scene/motion/motion_player.h"
#include "runtime/math/easing.h"
#include "runtime/math/matrix_ops.h"
#include "scene/meshes/mesh.h"
#include "scene/nodes/scene_graph.h"
#include "support/fake_collision_mesh_world.h"

namespace smoke {
namespace {

constexpr const char* kShapePath = "shape/sample_lod.shape";
constexpr const char* kEffectPath = "effects/common.qefc";
constexpr uint32_t kCommonSet = 0xE5EC7051u;  // the set name "common"
constexpr const char* kWalkPackPath = "entity/sample_walk.eanm";
constexpr const char* kWalkMotionPath = "entity/sample_walk.qmot";
constexpr uint32_t kWalkMotion = 1;
// The sample file's quad emitter (with its trail child) and its model emitter.
constexpr uint32_t kEffectIds[2] = {0x100, 0x300};
constexpr uint32_t kEffectEvery = 8;  // frames between two plays
constexpr const char* kSoundConfigurationPath = "sounds/project.zksndcnf";
constexpr const char* kSystemBankPath = "sounds/c03b3496.zksnd";
constexpr uint32_t kSystemSet = 0xC03B3496u;  // the set name "system"
constexpr uint32_t kSystemTone = 0x64;        // the bank's 500 ms tone
constexpr const char* kChunkPlacement = "sample_chunk/sound.sndlc";
constexpr uint32_t kChunkArea = 1;  // the placement's box around the walk's start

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

void SampleWorld::Frame(zk::EngineProxy& engine) {
  ++frame_;
  FollowMesh(engine);
  PlayEffects();
  FollowEntity();
  FollowAnimation();
  FollowWalk();
  FollowCameras();
  FollowSound();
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

void SampleWorld::PlayEffects() {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr || failed_) return;
  if (effects_ == nullptr) {
    if (effect_asset_ == 0) assets->RequestAsset(&effect_asset_, kEffectPath, nullptr);
    if (assets->IsAssetLoading(effect_asset_)) return;
    // The service's registration holds the asset from here on. It draws through the
    // world's camera manager; its sound listener comes with the sound start-up. Left
    // unset on purpose: the 2-D views' graphs (the smoke run plays no screen effects).
    effects_ = new app::system::EffectService(256, 4, nullptr);
    effects_->set_camera_manager(cameras_);
    effects_->RegisterEffectArchive(0, kCommonSet, &effect_asset_, nullptr);
    assets->ReleaseAsset(effect_asset_);
    effect_asset_ = 0;
    if (effects_->effect_file_count() == 0) {
      std::fprintf(stderr, "engine_smoke: %s did not register with the effect service\n", kEffectPath);
      failed_ = true;
      return;
    }
  }
  if (effects_played_ == 0 || frame_ % kEffectEvery == 0) {  // at once, then every few frames
    const float at[3] = {0.0f, 0.0f, -4.0f};
    for (uint32_t id : kEffectIds) {
      app::system::EffectHandle h;
      if (!effects_->PlayEffect(h, 0, id, at, qor::math::kIdentityQuaternion).null()) ++effects_played_;
    }
  }
}

void SampleWorld::AfterTickPhase(zk::EngineProxy& engine, uint32_t phase) {
  if (effects_ == nullptr) return;
  if (phase == 2) effects_->Update(engine.time_step());
  if (phase != 6) return;
  // The draw preparation: new particles reach their meshes and the scene graph through the
  // render commands of the next hand-over.
  effects_->PrepareRender(engine.time_step());
  uint32_t live = 0;
  for (const app::system::EffectInstanceSlot* s = effects_->effects()->active_list().head; s != nullptr;
       s = s->next) {
    live += static_cast<uint32_t>(s->instance.live_particles);
  }
  peak_particles_ = std::max(peak_particles_, live);
}

void SampleWorld::Stop(qor::gfxt::SceneGraph* graph) {
  StopSound();
  StopEntity();
  if (effects_ != nullptr) effects_->set_camera_manager(nullptr);
  delete cameras_;
  cameras_ = nullptr;
  delete mesh_;
  mesh_ = nullptr;
  if (effects_ != nullptr) {
    // Pending effect commands name meshes the service's shutdown frees.
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    effects_->UnregisterEffectArchive(0, kCommonSet);
    delete effects_;
    effects_ = nullptr;
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  if (graph != nullptr) graph->Clear();
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets != nullptr) {
    if (shape_asset_ != 0 && shape_asset_ != uint32_t(-1)) assets->Release(&zk::AssetOfUnknown::kTypeTag, shape_asset_);
  }
  if (zk::AssetManager* requests = zk::AssetManager::Instance(); requests != nullptr && effect_asset_ != 0)
    requests->ReleaseAsset(effect_asset_);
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

bool SampleWorld::EveryOtherFrame(core::Entity*, uint32_t, uint32_t, const void*, uint32_t) { return true; }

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

namespace {
// The sample entity's figure: a model node with its "Move" node, no graphics item.
class SampleFigure : public core::EntityFigure {
 public:
  SampleFigure() {
    move_node.id = kMoveHash;
    move_node.SetParent(&model);
  }
  ~SampleFigure() override { move_node.SetParent(nullptr); }
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &model; }
  bool HasSkeleton() override { return true; }
  uint32_t GetNodeCount() override { return 2; }
  qor::node::ControlNode* GetNodeRecord(uint32_t i) override { return i == 0 ? &model : i == 1 ? &move_node : nullptr; }
  qor::node::ControlNode* GetNode(uint32_t i, float t[3], qor::math::Quaternion* q, float s[3]) override {
    GetBindPose(t, q, s, GetNodeRecord(i));
    return GetNodeRecord(i);
  }
  qor::node::ControlNode model, move_node;
};
}  // namespace

void SampleWorld::FollowAnimation() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (entity_ == nullptr || animation_started_ || failed_ || assets == nullptr) return;
  // Each file is copied once it arrived and its asset let go.
  auto copy = [&](uint32_t* handle, const char* path, std::vector<uint8_t>* out) {
    if (!out->empty()) return true;
    uint64_t size = 0;
    const void* data = LoadedBytes(*assets, handle, path, &size, &failed_);
    if (data == nullptr) return false;
    out->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    assets->Release(&zk::AssetOfUnknown::kTypeTag, *handle);
    *handle = 0;
    return true;
  };
  if (!copy(&walk_pack_asset_, kWalkPackPath, &walk_pack_) || !copy(&walk_motion_asset_, kWalkMotionPath, &walk_motion_)) {
    return;
  }
  animation_started_ = true;
  figure_ = new SampleFigure();
  entity_->figure = figure_;
  figure_->Attach(entity_, &entity_->control_node, false);
  core::EntityAnimation* animation = core::EntityAnimationFactory::Instance().Create(nullptr, 1, true);
  entity_->animation = animation;
  entity_->flags.fetch_or(core::Entity::kAnimationOwned);
  animation->OnAttach(entity_);
  if (animation->CreateAnimationSet(0, 2, 1, walk_pack_.data(), walk_pack_.size(), walk_motion_.data(),
                                    walk_motion_.size()) == nullptr ||
      !animation->PlayLayer(0, kWalkMotion, false, 0, 0, 0.0f, 0.0f) || !animation->current()->layers[0]->has_motion()) {
    std::fprintf(stderr, "engine_smoke: the sample walk did not play\n");
    failed_ = true;
  }
}

void SampleWorld::FollowWalk() {
  if (entity_ != nullptr && !entity_landed_) {
    const auto* move = static_cast<const core::EntityMove*>(entity_->move);
    entity_landed_ = (move->move_flags & core::EntityMove::kGrounded) != 0 && entity_->control_node.position[1] == 0.0f &&
                     entity_->control_node.position[2] > 0.0f;
  }
  if (walk_advanced_ || entity_ == nullptr || entity_->animation == nullptr) return;
  const auto* animation = static_cast<core::EntityAnimation*>(entity_->animation);
  const core::EntityAnimation::AnimationSet* set = animation->current();
  walk_advanced_ = set != nullptr && set->play_serial >= 2 && set->layers[0]->position > 0.0f;
}

std::string SampleWorld::Pending() const {
  std::string out;
  const auto add = [&out](bool done, const char* what) {
    if (done) return;
    if (!out.empty()) out += ", ";
    out += what;
  };
  add(mesh_in_scene_, "the streamed mesh in the scene");
  add(effects_played_ != 0, "a sample effect playing");
  add(entity_landed_, "the entity walking on the floor");
  add(walk_advanced_, "the walk advancing");
  add(camera_frames_ > kBackToFollowFrame + kBlendFrameCount, "the camera blend there and back");
  add(motion_camera_played_, "the motion camera's clip");
  add(ramp_done_, "the camera height ramp");
  add(sound_started_ && tone_played_, "the sound start-up and the system bank's tone");
  add(placement_loaded_, "the sample placement loading");
  add(area_sounded_, "the placement's area sounding");
  return out;
}

void SampleWorld::StopEntity() {
  if (entity_ != nullptr && entity_->animation != nullptr) {
    auto* animation = static_cast<core::EntityAnimation*>(entity_->animation);
    const core::EntityAnimation::AnimationSet* set = animation->current();
    if (set == nullptr || set->play_serial < 2 || !(set->layers[0]->position > 0.0f)) {
      std::fprintf(stderr, "engine_smoke: the sample entity's walk did not advance\n");
      failed_ = true;
    }
  }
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
    if (figure_ != nullptr) figure_->OnDetach();
    delete entity_;
    entity_ = nullptr;
  }
  delete figure_;
  figure_ = nullptr;
  if (zk::NewAssetManager* assets = zk::NewAssetManager::Instance()) {
    for (uint32_t* handle : {&walk_pack_asset_, &walk_motion_asset_}) {
      if (*handle != 0) assets->Release(&zk::AssetOfUnknown::kTypeTag, *handle);
      *handle = 0;
    }
  }
  core::SetTerrainCollisionWorld(nullptr);
  delete terrain_;
  terrain_ = nullptr;
  if (entity_framework_) core::TearDownEntityFramework();
  entity_framework_ = false;
}

namespace {
constexpr uint32_t kFollowCamera = 0, kOverviewCamera = 1, kMotionCamera = 2;
// Frames of the run: it ends once everything checked happened, a dozen frames or so, and a
// frame takes seconds on a loaded machine, so the frame-counted parts stay short.
constexpr uint32_t kBlendFrames = 4;
constexpr uint32_t kToOverview = 2, kBackToFollow = 8;
constexpr uint32_t kMotionView = 1;        // the camera manager's view the motion camera plays in
constexpr float kMotionSeconds = 0.15f;     // its clip: 9 frames along +x from 0 to 10
constexpr float kRampFrames = 8.0f;         // the follow camera rises from 2 to 3 above the entity

// One clip whose camera moves along +X from 0 to 10 while its field of view widens.
std::vector<uint8_t> CameraSlide() {
  formats::MotionTrackDesc tx{qor::motion::kNodeTrackNames[0], 0, {0.0f, kMotionSeconds}, {0.0f, 10.0f}};
  formats::MotionTrackDesc fov{qor::motion::kFovyTrack, 0, {0.0f, kMotionSeconds}, {0.5f, 1.0f}};
  return formats::WriteMotionImage({{1, kMotionSeconds, {{0, qor::motion::kCameraChannel, {tx, fov}}}}});
}
}  // namespace

const uint32_t SampleWorld::kBackToFollowFrame = kBackToFollow;
const uint32_t SampleWorld::kBlendFrameCount = kBlendFrames;

void SampleWorld::FollowCameras() {
  if (cameras_ == nullptr) {
    cameras_ = new core::CameraManager(2, 3, nullptr);
    const float eye[3] = {4, 3, 4}, origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    cameras_->CreateFixedCamera(kFollowCamera);
    cameras_->CreateFixedCamera(kOverviewCamera);
    cameras_->CreateMotionCamera(kMotionCamera);
    cameras_->CallCameraSetup(kOverviewCamera, eye, origin, up);
    for (uint32_t i : {kFollowCamera, kOverviewCamera, kMotionCamera}) cameras_->SetCameraAspect(i, 320.0f / 180.0f);
    cameras_->SetViewCamera(0, kFollowCamera, 0.0f, 0);
    camera_motion_ = CameraSlide();
    const float start[3] = {0, 2, 0};
    cameras_->SetupMotionCameraAt(kMotionCamera, camera_motion_.data(), camera_motion_.size(), start, nullptr);
    cameras_->SetViewCamera(kMotionView, kMotionCamera, 0.0f, 0);
    motion_camera_started_ = cameras_->IsCameraFlagSet(kMotionCamera) == 0;
    height_ramp_.Start(2.0f, 3.0f, kRampFrames, &qor::math::EaseOutSine);
    if (effects_ != nullptr) effects_->set_camera_manager(cameras_);
  }
  // The follow camera stays behind and above the sample entity, looking at it, from a
  // height the ramp eases up.
  if (!ramp_done_ && !height_ramp_.Advance(1.0f)) {
    ramp_done_ = true;
    if (height_ramp_.value != 3.0f) {
      std::fprintf(stderr, "engine_smoke: the camera height ramp ended at %g, not 3\n", height_ramp_.value);
      failed_ = true;
    }
  }
  const float at[3] = {0, 0, 0};
  const float* target = entity_ != nullptr ? entity_->control_node.position : at;
  const float eye[3] = {target[0], target[1] + height_ramp_.value, target[2] - 6.0f}, up[3] = {0, 1, 0};
  cameras_->CallCameraSetup(kFollowCamera, eye, target, up);
  if (frame_ == kToOverview) cameras_->SetViewCamera(0, kOverviewCamera, kBlendFrames, qor::math::kEaseSmoothStep);
  if (frame_ == kBackToFollow) cameras_->SetViewCamera(0, kFollowCamera, kBlendFrames, qor::math::kEaseInOutSine);
  cameras_->UpdateCameras(1.0f);
  cameras_->Update(1.0f);
  // The motion camera reports its clip finished once it played to the end; its view keeps
  // the clip's last pose, 10 along x from where it was placed.
  if (motion_camera_started_ && !motion_camera_played_ && cameras_->IsCameraFlagSet(kMotionCamera) != 0) {
    motion_camera_played_ = true;
    const core::CameraViewRecord* shown = cameras_->GetViewCamera(kMotionView);
    if (shown == nullptr || std::fabs(shown->camera.eye[0] - 10.0f) > 1e-3f) {
      std::fprintf(stderr, "engine_smoke: the motion camera did not end its clip at x = 10\n");
      failed_ = true;
    }
  }
  const core::CameraViewRecord* view = cameras_->GetViewCamera(0);
  if (view == nullptr) return;
  ++camera_frames_;
  // Once the blend has run its frames the view shows the overview camera itself.
  if (frame_ >= kToOverview + kBlendFrames && frame_ < kBackToFollow) {
    const float* shown = view->camera.eye;
    const float* wanted = cameras_->GetCamera(kOverviewCamera)->view->eye;
    if (std::fabs(shown[0] - wanted[0]) + std::fabs(shown[1] - wanted[1]) + std::fabs(shown[2] - wanted[2]) > 1e-4f) {
      std::fprintf(stderr, "engine_smoke: the camera blend did not end on the overview camera\n");
      failed_ = true;
    }
  }
}

void SampleWorld::FollowSound() {
  zk::NewAssetManager* files = zk::NewAssetManager::Instance();
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (effects_ == nullptr || failed_ || files == nullptr || assets == nullptr) return;
  if (sound_ == nullptr) {
    uint64_t size = 0;
    const void* data = LoadedBytes(*files, &sound_config_asset_, kSoundConfigurationPath, &size, &failed_);
    if (data == nullptr) return;
    sound_config_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    files->Release(&zk::AssetOfUnknown::kTypeTag, sound_config_asset_);
    sound_config_asset_ = 0;
    sound_ = app::system::InitSound(effects_, sound_config_.data(), sound_config_.size(), 60.0f, zk::AllocatorAt(0));
    if (sound_ == nullptr) {
      std::fprintf(stderr, "engine_smoke: the sound start-up made no game sound controller\n");
      failed_ = true;
      return;
    }
    sound_started_ = true;
    // The sound areas exist while a world does; the sample chunk lies at the origin.
    sound_->CreateCollisionManager(64, 64);
    const float chunk[3] = {0.0f, 0.0f, 0.0f};
    placement_ = sound_->LoadSoundPlacement(kChunkPlacement, chunk);
    assets->RequestAsset(&system_bank_asset_, kSystemBankPath, nullptr);
    if (placement_ == -1 || system_bank_asset_ == 0) {
      std::fprintf(stderr, "engine_smoke: the sample placement or the system bank could not be requested\n");
      failed_ = true;
      return;
    }
  }
  if (!system_bank_registered_ && !assets->IsAssetLoading(system_bank_asset_)) {
    effects_->RegisterEffectData(0, kSystemSet, &system_bank_asset_, nullptr);
    assets->ReleaseAsset(system_bank_asset_);
    system_bank_asset_ = 0;
    system_bank_registered_ = true;
    app::system::EffectHandle h;
    if (effects_->PlaySound2D(h, 0, kSystemTone).null()) {
      std::fprintf(stderr, "engine_smoke: the system bank's tone did not play through the effect service\n");
      failed_ = true;
    } else {
      tone_played_ = true;
    }
  }
  // The listener stands at the sample entity; the service's update steps the manager.
  const float origin[3] = {0, 0, 0};
  const float* at = entity_ != nullptr ? entity_->control_node.position : origin;
  qor::math::Matrix34 listener = qor::math::IdentityMatrix34();
  for (int i = 0; i < 3; ++i) listener.m[i][3] = at[i];
  sound_->SetListenerTransform(listener);
  sound_->SetListenerVector({at[0], at[1], at[2]});
  {
    qor::async::ScopedCriticalSection hold(sound_->manager_lock());
    const core::SoundPlacements::Placement* p = sound_->placements().Find(placement_);
    if (p != nullptr && (p->flags & core::SoundPlacements::kDone) != 0 && !placement_loaded_) {
      placement_loaded_ = !p->banks.empty() && !p->image.records.empty();
      if (!placement_loaded_) {
        std::fprintf(stderr, "engine_smoke: the sample placement %s was rejected\n", kChunkPlacement);
        failed_ = true;
      }
    }
  }
  qor::async::ScopedCriticalSection hold(sound_->lock());
  const core::SoundCollisionEntry* area =
      sound_->collision_manager() != nullptr ? sound_->collision_manager()->FindEntry(kChunkArea) : nullptr;
  area_sounded_ = area_sounded_ || (area != nullptr && area->has_sound());
}

void SampleWorld::StopSound() {
  if (zk::NewAssetManager* files = zk::NewAssetManager::Instance(); files != nullptr && sound_config_asset_ != 0)
    files->Release(&zk::AssetOfUnknown::kTypeTag, sound_config_asset_);
  sound_config_asset_ = 0;
  if (zk::AssetManager* assets = zk::AssetManager::Instance(); assets != nullptr && system_bank_asset_ != 0)
    assets->ReleaseAsset(system_bank_asset_);
  system_bank_asset_ = 0;
  if (sound_ == nullptr) return;
  if (!failed_) {
    if (!placement_loaded_) {
      std::fprintf(stderr, "engine_smoke: the sample placement %s did not load\n", kChunkPlacement);
      failed_ = true;
    } else if (!area_sounded_) {
      std::fprintf(stderr, "engine_smoke: the sample placement's area never sounded at the listener\n");
      failed_ = true;
    }
  }
  // Without the collision manager the release is immediate: the bank is unregistered and
  // the file let go.
  sound_->DestroyCollisionManager();
  sound_->ReleaseSoundBank(placement_);
  placement_ = -1;
  if (sound_->placements().size() != 0) {
    std::fprintf(stderr, "engine_smoke: the sample placement outlived its release\n");
    failed_ = true;
  }
  if (system_bank_registered_) effects_->UnregisterEffectData(0, kSystemSet);
  system_bank_registered_ = false;
  app::system::ShutdownSound(effects_, sound_);
  sound_ = nullptr;
}

void* SampleWorld::ViewCamera(uint32_t view) const {
  // The manager's second view (the motion camera) is the world's own, not an engine view.
  core::CameraViewRecord* record = cameras_ != nullptr && view == 0 ? cameras_->GetViewCamera(view) : nullptr;
  return record != nullptr ? &record->camera : nullptr;
}

}  // namespace smoke
