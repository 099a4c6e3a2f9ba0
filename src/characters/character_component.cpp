#include "characters/character_component.h"

#include <cstring>

#include "actors/actor_world_hooks.h"
#include "characters/character.h"
#include "characters/character_barrel.h"
#include "characters/character_links.h"
#include "entity/core/entity_operations.h"

namespace app::actor {

const zk::TypeTag CharacterComponent::kTypeTag{"app::actor::CharacterComponent"};
const zk::TypeTag CharacterExtraComponent::kTypeTag{"app::actor::CharacterExtraComponent"};
const zk::TypeTag CharacterComponentForActionLimiter::kTypeTag{"app::actor::CharacterComponentForActionLimiter"};
const zk::TypeTag CharacterComponentForAttackHoming::kTypeTag{"app::actor::CharacterComponentForAttackHoming"};
const zk::TypeTag CharacterComponentForMaintainAltitude::kTypeTag{"app::actor::CharacterComponentForMaintainAltitude"};
const zk::TypeTag CharacterComponentForSneakingAction::kTypeTag{"app::actor::CharacterComponentForSneakingAction"};
const zk::TypeTag CharacterComponentForTargetingReticle::kTypeTag{"app::actor::CharacterComponentForTargetingReticle"};
const zk::TypeTag CharacterComponentForActionDataLocation::kTypeTag{
    "app::actor::CharacterComponentForActionDataLocation"};
const zk::TypeTag CharacterComponentForCutSceneAttack::kTypeTag{"app::actor::CharacterComponentForCutSceneAttack"};
const zk::TypeTag CharacterComponentForChanceAttack::kTypeTag{"app::actor::CharacterComponentForChanceAttack"};
const zk::TypeTag CharacterComponentForMotionCamera::kTypeTag{"app::actor::CharacterComponentForMotionCamera"};
const zk::TypeTag CharacterComponentForLivingAction::kTypeTag{"app::actor::CharacterComponentForLivingAction"};
const zk::TypeTag CharacterComponentForFinishDirection::kTypeTag{"app::actor::CharacterComponentForFinishDirection"};
const zk::TypeTag CharacterComponentForLookatIKFace::kTypeTag{"app::actor::CharacterComponentForLookatIKFace"};
const zk::TypeTag CharacterComponentForTalkEvent::kTypeTag{"app::actor::CharacterComponentForTalkEvent"};

// Character components are added only to characters.
Character* CharacterComponent::character() const { return static_cast<Character*>(owner); }

bool CharacterComponentForMaintainAltitude::CanReach(const float position[3], float altitude,
                                                     float ground_height) const {
  if (max_height > 0.0f && altitude - position[1] > max_height) return false;
  return altitude - ground_height >= min_gap;
}

CharacterBarrel* CharacterComponentForSneakingAction::GetBarrel() const {
  if (barrel_actor_id == 0) return nullptr;
  core::Entity* entity = core::FindActorById(barrel_actor_id);
  if (entity == nullptr || !entity->HasTypeHash(CharacterBarrel::kTypeHash)) return nullptr;
  return static_cast<CharacterBarrel*>(entity);
}

bool CharacterComponentForActionDataLocation::Setup(const void* block, uint64_t size, const float offset[3]) {
  if (block == nullptr) return false;
  for (int i = 0; i < 3; ++i) placement_offset[i] = offset != nullptr ? offset[i] : 0.0f;
  for (uint32_t k = 0; k < kKindCount; ++k) {
    point_count[k] = 0;
    offsets[k] = nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(block);
  constexpr uint64_t kHeader = 4 * kKindCount;
  if (size < kHeader) return false;
  uint32_t counts[kKindCount];
  uint64_t total = 0;
  for (uint32_t k = 0; k < kKindCount; ++k) {
    std::memcpy(&counts[k], bytes + 4 * k, 4);
    total += counts[k];
  }
  // 64-bit arithmetic: counts near 2^32 cannot wrap the size test.
  if (total * 12 > size - kHeader) return false;
  uint64_t at = kHeader;
  for (uint32_t k = 0; k < kKindCount; ++k) {
    point_count[k] = counts[k];
    offsets[k] = bytes + at;
    at += uint64_t{counts[k]} * 12;
  }
  return true;
}

bool CharacterComponentForActionDataLocation::GetPoint(uint32_t kind, uint32_t index, float out[3]) const {
  if (kind >= kKindCount || index >= point_count[kind] || offsets[kind] == nullptr) return false;
  float offset[3];
  std::memcpy(offset, offsets[kind] + uint64_t{index} * 12, 12);
  for (int i = 0; i < 3; ++i) out[i] = base_point[i] + placement_offset[i] + offset[i];
  return true;
}

CharacterComponentForCutSceneAttack::CharacterComponentForCutSceneAttack(uint32_t cut_scene, uint32_t first_order,
                                                                         uint32_t second_order)
    : CharacterComponent(kRoleKey), cut_scene_id(cut_scene), order_ids{first_order, second_order} {}

CharacterComponentForCutSceneAttack::~CharacterComponentForCutSceneAttack() {
  if (preloading == 0) return;
  if (CutScenePreloadHooks* hooks = GetCutScenePreloadHooks()) hooks->ReleaseCutScenePreload(cut_scene_id);
}

void CharacterComponentForCutSceneAttack::Start() {
  if (preloading != 0) return;
  CutScenePreloadHooks* hooks = GetCutScenePreloadHooks();
  if (hooks == nullptr) return;
  hooks->PreloadCutScene(cut_scene_id);
  preloading = 1;
}

void CharacterComponentForCutSceneAttack::PostCutSceneAttackOrder() {
  const app::WorldNotificationForCharacterEventOrder order{owner != nullptr ? core::AcquireActorId(owner) : 0, 2,
                                                            {order_ids[0], order_ids[1]}};
  PostWorldNotification(app::kNotifyCharacterEventOrder, &order);
}

bool CharacterComponentForMotionCamera::PlayMotionCamera(uint32_t id) {
  Character* owner_character = character();
  GameCameraLink* link = GetGameCameraLink();
  if (owner_character == nullptr || link == nullptr) return false;
  uint32_t size = 0;
  const void* motion = owner_character->FindCharacterCameraMotion(id, &size);
  if (motion == nullptr || !link->PlayMotionCamera(owner_character, id, motion, size)) return false;
  playing_id = id;
  return true;
}

void BindActorId(ActorReferenceRecord* record, Actor* actor) {
  if (record == nullptr) return;
  record->actor_id = actor != nullptr ? core::AcquireActorId(actor) : 0;
}

}  // namespace app::actor
