#include "story/talk_world_adapter.h"

#include "characters/playable_character.h"
#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/character_control_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/terrain_collision_worker.h"
#include "game_data/database.h"
#include "scene/nodes/control_node.h"
#include "story/cut/cut_scene_player.h"
#include "story/mission/mission_manager.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
constexpr uint32_t kEventChannel = 11;
constexpr uint32_t kTalkMusicSlot = 0;
// The effect group of a talk's voices and sounds.
constexpr uint64_t kTalkEffectGroup = 0x80000000u;
constexpr uint32_t kTalkCamera = 4;
// The bones a character's shot points stand on.
constexpr uint32_t kFirstShotBone = 0x9BCD422Cu;
constexpr uint32_t kSecondShotBone = 0xA3A1D189u;
}  // namespace

void TalkWorldAdapter::PostNotification(uint32_t kind, const void* payload) { world_->PostNotification(kind, payload); }
bool TalkWorldAdapter::IsFastTravelIdle() { return world_->fast_travel_state() == 14; }
bool TalkWorldAdapter::IsStageReady() { return world_->IsStageReady(); }

bool TalkWorldAdapter::HasCurrentCutScene() { return cut_scenes_ != nullptr && cut_scenes_->HasCurrentCutScene(); }
bool TalkWorldAdapter::IsCutScenePlayerStarted() { return cut_scenes_ == nullptr || cut_scenes_->IsStarted(); }

bool TalkWorldAdapter::RequestMenu(uint32_t menu) {
  static constexpr uint32_t kMenus[4] = {0x9D3B1CCBu, 0x0F5A3C9Du, 0xF357BAC0u, 0x4D1C7CB7u};
  return menu < 4 && world_->RequestMenu(kMenus[menu]);
}

uint32_t TalkWorldAdapter::OpenMenuHash() { return world_->current_menu_id(); }

void TalkWorldAdapter::FadeInEventChannel() { world_->FadeInEventChannel(); }
void TalkWorldAdapter::FadeOutEventChannel() { world_->FadeOutEventChannel(); }

bool TalkWorldAdapter::IsEventChannelFading() {
  system::GameSoundController* sound = world_->services().sound;
  if (sound == nullptr) return false;
  // The channel's pending bit: also set by an immediate change until the next update.
  return sound->volumes().fading(kEventChannel);
}

bool TalkWorldAdapter::HasControlManager() { return world_->control() != nullptr; }

uint32_t TalkWorldAdapter::PlayerActorId() {
  actor::PlayableCharacter* player = world_->playable();
  return player != nullptr ? core::AcquireActorId(player) : 0;
}

void TalkWorldAdapter::BeginTalkControl(const uint32_t* ids, uint32_t count) {
  if (CharacterControlManager* control = world_->control()) control->BeginTalkControl(ids, count, false);
}

void TalkWorldAdapter::EndTalkControl(const uint32_t* ids, uint32_t count) {
  if (CharacterControlManager* control = world_->control()) control->EndTalkControl(ids, count, false);
}

bool TalkWorldAdapter::IsPlayerActionSetReady() {
  CharacterControlManager* control = world_->control();
  return control == nullptr || control->IsPlayerActionSetReady();
}

void TalkWorldAdapter::SetTalkMotion(uint32_t actor_id, uint32_t motion_key) {
  if (CharacterControlManager* control = world_->control()) control->SetTalkMotion(actor_id, motion_key);
}

void TalkWorldAdapter::SetTalkExpression(uint32_t actor_id, uint32_t expression_key) {
  if (CharacterControlManager* control = world_->control()) control->SetTalkExpression(actor_id, expression_key);
}

void TalkWorldAdapter::ClearTalkExpressions() {
  if (CharacterControlManager* control = world_->control()) control->ClearTalkExpressions();
}

bool TalkWorldAdapter::GetActorEulerAngles(uint32_t actor_id, float angles[3]) {
  core::Entity* entity = core::FindActorById(actor_id);
  if (entity == nullptr) return false;
  for (int a = 0; a < 3; ++a) angles[a] = entity->root_angles[a];
  return true;
}

void TalkWorldAdapter::SetActorEulerAngles(uint32_t actor_id, const float angles[3]) {
  if (core::Entity* entity = core::FindActorById(actor_id)) core::SetActorEulerAnglesV(entity, angles);
}

bool TalkWorldAdapter::HasGameCamera() { return world_->game_camera() != nullptr; }

void TalkWorldAdapter::RequestShake(float frames, float amplitude, bool endless) {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  // The shake stands where view 0's camera is.
  const core::CameraViewRecord* view = cameras->GetViewCamera(0);
  qor::math::Vector3 position{0.0f, 0.0f, 0.0f};
  if (view != nullptr) position = {view->camera.eye[0], view->camera.eye[1], view->camera.eye[2]};
  cameras->RequestShake(0, 1.0f, 0.0f, frames, 0, amplitude, 0, 0, &position, endless ? 1 : 0);
}

void TalkWorldAdapter::StopShake(float fade) {
  if (system::GameCameraManager* cameras = world_->services().cameras) cameras->StopShake(0, fade);
}

void TalkWorldAdapter::SetCameraTargetFromParam(uint32_t param_id) {
  if (world_->camera_targets() == nullptr) return;
  system::SetCameraTargetFromParam(world_->camera_targets(), 2, world_->services().database, param_id);
}

void TalkWorldAdapter::PushTalkCamera() {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  if (cameras->GetCamera(kTalkCamera) == nullptr) cameras->CreateFixedCamera(kTalkCamera);
  cameras->PushViewCamera(0);
  cameras->SetViewCamera(0, kTalkCamera, 0.0f, 0);
}

void TalkWorldAdapter::PopTalkCamera() {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  cameras->SetViewCamera(0, cameras->PopViewCamera(0), 0.0f, 0);
}

bool TalkWorldAdapter::GetTalkActor(uint32_t actor_id, ActorView* view) {
  core::Entity* entity = core::FindActorById(actor_id);
  if (entity == nullptr || !entity->IsA(&actor::Actor::kTypeTag)) return false;
  auto* a = static_cast<actor::Actor*>(entity);
  const float* p = a->position();
  view->position = {p[0], p[1], p[2]};
  // The actor's top stands its body height above its position (nothing keeps a separate
  // top height).
  view->height = a->body_height;
  // The shot points are two bones of the model; without a model both are the position.
  auto point = [&](uint32_t bone, TalkVec3* out) {
    qor::node::ControlNode* node = a->figure != nullptr ? a->FindBoneNode(bone) : nullptr;
    if (node == nullptr || node->world == nullptr) return false;
    *out = {node->world->m[0][3], node->world->m[1][3], node->world->m[2][3]};
    return true;
  };
  view->first_point = view->position;
  view->second_point = view->position;
  const bool first = point(kFirstShotBone, &view->first_point);
  const bool second = point(kSecondShotBone, &view->second_point);
  view->has_model = first || second;
  // The forward axis: the rotation's third column, the scale already divided out.
  float r[9];
  core::GetRotationMatrix(a, r, true);
  view->forward = {r[2], r[5], r[8]};
  return true;
}

bool TalkWorldAdapter::GetTalkLens(TalkLens* lens) {
  system::GameCameraManager* cameras = world_->services().cameras;
  const core::CameraViewRecord* view = cameras != nullptr ? cameras->GetViewCamera(0) : nullptr;
  if (view == nullptr) return false;
  const qor::gfxt::CameraView& c = view->camera;
  lens->eye = {c.eye[0], c.eye[1], c.eye[2]};
  lens->up = {c.up[0], c.up[1], c.up[2]};
  lens->fov = c.projection_params[0];
  lens->aspect = c.aspect;
  lens->near_distance = c.near_z;
  return true;
}

bool TalkWorldAdapter::IsSweepClear(const TalkVec3& from, const TalkVec3& delta) {
  core::CollisionMeshWorld* terrain = core::TerrainCollisionWorld();
  if (terrain == nullptr) return true;
  float radius = 0.0f;
  if (const system::Database* db = world_->services().database)
    radius = db->GetGameSystemParams().general.camera_collision_radius();
  core::CollisionMeshQuery query;
  query.include_mask = system::GameCameraManager::kCollisionInclude;
  query.exclude_mask = system::GameCameraManager::kCollisionExclude;
  const float start[3] = {from.x, from.y, from.z};
  const float d[3] = {delta.x, delta.y, delta.z};
  return !core::PickCollisionMeshes(*terrain, start, d, radius, query, nullptr);
}

// Only the turn: the shot's look-at targets go to a look-at component only while it is
// bound to its look-at job, and nothing binds one to the characters' LookatIKFace
// component (no Part says which job that would be), so there is no look-at to aim.
void TalkWorldAdapter::TurnTalkActor(uint32_t actor_id, float yaw) {
  core::Entity* entity = core::FindActorById(actor_id);
  if (entity == nullptr) return;
  core::SetActorEulerAngles(entity, entity->root_angles[0], yaw, entity->root_angles[2]);
}

void TalkWorldAdapter::ApplyTalkShot(const TalkShot& shot) {
  system::GameCameraManager* cameras = world_->services().cameras;
  if (cameras == nullptr) return;
  if (cameras->GetCamera(kTalkCamera) == nullptr) cameras->CreateFixedCamera(kTalkCamera);
  const float eye[3] = {shot.eye.x, shot.eye.y, shot.eye.z};
  const float target[3] = {shot.target.x, shot.target.y, shot.target.z};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  cameras->CallCameraSetup(kTalkCamera, eye, target, up);
}

void TalkWorldAdapter::SetTalkProjectionFlag(uint8_t value) {
  if (system::GameCameraManager* cameras = world_->services().cameras) cameras->SetProjectionFlag(kTalkCamera, value);
}

void TalkWorldAdapter::PlayTalkMusic(uint32_t sheet, uint32_t cue, float fade) {
  system::GameSoundController* sound = world_->services().sound;
  if (sound == nullptr) return;
  // Requesting the slot also clears its stop bit.
  sound->ActivateMusicSlot(kTalkMusicSlot);
  sound->PlayMusicSlot(kTalkMusicSlot, cue, fade, sheet, 0);
}

void TalkWorldAdapter::StopTalkMusic(float fade) {
  if (system::GameSoundController* sound = world_->services().sound) sound->StopMusicSlot(kTalkMusicSlot, fade);
}

void TalkWorldAdapter::SetTalkMusicVolume(float volume, float fade) {
  if (system::GameSoundController* sound = world_->services().sound) sound->SetMusicSlotVolume(kTalkMusicSlot, volume, fade);
}

void TalkWorldAdapter::StopTalkEffects() {
  if (system::EffectService* effects = world_->services().effects) effects->StopByGroupMask(kTalkEffectGroup, 0.0f);
}

void TalkWorldAdapter::AcceptMissionByTalk(uint32_t code, uint32_t talk_id) {
  if (missions_ != nullptr) missions_->AcceptByTalk(code, talk_id);
}

}  // namespace app::game::action
