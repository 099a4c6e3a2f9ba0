#include "control/manager/player_hero.h"

#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"

namespace app::game::action {

using app::actor::PlayableCharacter;

void PlayerHero::Bind(PlayableCharacter* character) {
  character_ = character;
  if (character == nullptr) {
    *this = PlayerHero{};
    return;
  }
  standard_action_ = character->GetStandardActionComponent();
  move_input_ = character->FindComponent<app::actor::ActorComponentForMoveInput>();
  attack_action_ = character->GetAttackActionComponent();
  playable_control_ = character->FindComponent<app::actor::ActorComponentForPlayableControl>();
  action_limiter_ = character->FindComponent<app::actor::CharacterComponentForActionLimiter>();
  action_target_ = character->FindComponent<app::actor::ActorComponentForActionTarget>();
  targeting_reticle_ = character->FindComponent<app::actor::CharacterComponentForTargetingReticle>();
  sneaking_action_ = character->FindComponent<app::actor::CharacterComponentForSneakingAction>();
  living_action_ = character->FindComponent<app::actor::CharacterComponentForLivingAction>();
}

uint32_t PlayerHero::ControlLockWord() const { return character_ != nullptr ? character_->ReadControlLock() : 1; }

uint32_t PlayerHero::ControlFlags() const { return character_ != nullptr ? character_->hero_flags : 0; }

void PlayerHero::SetControlFlags(uint32_t mask, bool on) {
  if (character_ == nullptr) return;
  character_->hero_flags = on ? character_->hero_flags | mask : character_->hero_flags & ~mask;
}

void PlayerHero::Position(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = character_ != nullptr ? character_->position()[i] : 0.0f;
}

float PlayerHero::Yaw() const { return character_ != nullptr ? character_->root_yaw() : 0.0f; }

void PlayerHero::Axes(float x[3], float y[3], float z[3]) const {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (character_ != nullptr) core::GetRotationMatrix(character_, m, true);
  // Row-major rotation: the axes are its columns.
  for (int i = 0; i < 3; ++i) x[i] = m[i * 3 + 0], y[i] = m[i * 3 + 1], z[i] = m[i * 3 + 2];
}

bool PlayerHero::OnGround() const { return character_ == nullptr || character_->IsOnGround(); }

bool PlayerHero::InteractionEnabled() const { return character_ != nullptr && character_->interaction_enable != 0; }

bool PlayerHero::InFog() const {
  return character_ != nullptr && (character_->control_flags & app::actor::Character::kControlInBossFog) != 0;
}

uint32_t PlayerHero::FormIndex() const { return character_ != nullptr ? character_->form_index() : 0; }

void PlayerHero::RequestWarp(const float position[3], float yaw, float blend) {
  if (character_ == nullptr || !character_->WarpTo(position, yaw, 0, false)) return;
  for (int i = 0; i < 3; ++i) character_->placement_position[i] = position[i];
  character_->placement_yaw = yaw;
  character_->placement_blend = blend;
}

bool PlayerHero::ExtraModeActive() const { return character_ != nullptr && character_->GetSpecialMode() != 0; }

}  // namespace app::game::action
