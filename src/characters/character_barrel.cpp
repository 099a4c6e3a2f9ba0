#include "characters/character_barrel.h"

#include <cmath>

#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"

namespace app::actor {

const zk::TypeTag CharacterBarrel::kTypeTag{"app::actor::CharacterBarrel"};

CharacterBarrel::CharacterBarrel() : Character(kName, kCharacterId) {}

bool CharacterBarrel::AttachToHolder(Actor* holder, uint32_t bone_key) {
  if (holder == nullptr || holder == this) return false;
  auto* own = static_cast<core::EntityMove*>(move);
  auto* support = static_cast<core::EntityMove*>(holder->move);
  if (own == nullptr || support == nullptr) return false;
  if (!core::Attach(own, support, holder->FindBoneNode(bone_key))) return false;
  holder_id_ = core::AcquireActorId(holder);
  return true;
}

void CharacterBarrel::Release() {
  if (auto* own = static_cast<core::EntityMove*>(move); own != nullptr && own->support != nullptr) {
    core::Attach(own, nullptr, nullptr);
  }
  holder_id_ = 0;
}

void CharacterBarrel::SetStage(uint32_t stage) {
  if (stage == stage_) return;
  stage_ = stage;
  ChangeForm(stage);
}

void CharacterBarrel::StartStages(float duration_frames) {
  elapsed_ = 0.0f;
  finished = 0;
  stage_ = 0;
  ChangeForm(0);
  // A duration of 0 would divide the elapsed frames by 0: the barrel is worn out at once.
  if (!(duration_frames > 0.0f) || !std::isfinite(duration_frames)) {
    duration_ = 0.0f;
    SetStage(kLastStage);
    finished = 1;
    return;
  }
  duration_ = duration_frames;
}

void CharacterBarrel::UpdateStage() {
  if (finished != 0) return;
  if (stage_ >= kLastStage) {
    finished = 1;
    return;
  }
  elapsed_ += 1.0f;
  const float progress = elapsed_ / duration_;
  uint32_t stage = stage_;
  if (progress >= 1.0f) {
    stage = 3;
  } else if (progress >= 0.75f) {
    stage = 2;
  } else if (progress >= 0.5f) {
    stage = 1;
  }
  if (stage > stage_) SetStage(stage);
}

app::system::EffectHandle CharacterBarrel::Break(uint32_t reason) {
  app::system::EffectHandle handle;
  PlayEffect(handle, reason == 0 ? kBreakEffect : kBurstEffect, nullptr, nullptr, 1.0f, kRootBoneKey);
  SetStage(kLastStage);
  finished = 1;
  AddDisableFlags(core::kReasonNotActivated);
  return handle;
}

}  // namespace app::actor
