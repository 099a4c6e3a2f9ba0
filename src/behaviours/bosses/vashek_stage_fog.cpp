#include "behaviours/bosses/vashek_stage_fog.h"

#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/behavior_block.h"
#include "behaviours/owner_binding_callback.h"
#include "characters/character.h"
#include "renderer/commands/game_render_commands.h"
#include "runtime/math/math_types.h"

namespace app::actor {

using Fog = CharacterVashekComponentForStageFog;

const zk::TypeTag Fog::kTypeTag{"app::actor::CharacterVashekComponentForStageFog"};

Fog::CharacterVashekComponentForStageFog(Character* owner)
    : CharacterExtraComponent(kRoleKey, kOrderStageFog), owner_(owner) {
  this->owner = owner;
}

Fog::~CharacterVashekComponentForStageFog() {
  ClearStageFog();
  owner_ = nullptr;
}

void Fog::Step(Character& owner, float step, bool dead) {
  (void)owner;
  if (active == 0 && pending == 0) return;
  if (dead) ClearStageFog();
  UpdateStageFog(step);
}

void Fog::Show(float value) const { mirra::QueueStageFogParams(value, centre, fogShape, radius, colour); }

void Fog::Announce(float r) const {
  // Nothing is announced without a game world; the fog still shows.
  if (GetActorWorldHooks() == nullptr) return;
  const app::WorldNotificationForCharacterVashekFogOrder order{{centre[0], centre[1], centre[2]}, r};
  PostWorldNotification(app::kVashekFogOrderNotification, &order);
}

void Fog::StartStageFog(const float at[3]) {
  timeLeft = duration;
  for (int i = 0; i < 3; ++i) centre[i] = at[i];
  if (active != 0) {
    Show(intensity);
    Announce(radius);
    return;
  }
  startDelay = vashek_fog::kStartDelay;
  gatherPlayed = 0;
  pending = 1;
}

void Fog::UpdateStageFog(float step) {
  if (active != 0) {
    timeLeft -= step;
    if (timeLeft < 0.0f) ClearStageFog();
    return;
  }
  if (pending == 0) return;
  app::system::EffectService* service = GetActorEffectService();
  if (gatherPlayed == 0) {
    if (service != nullptr && owner_ != nullptr) {
      OwnerBinding binding{owner_, nullptr, false};
      app::system::EffectHandle ignored;
      service->PlayEffect(ignored, owner_->effect_group, vashek_fog::kGatherEffect, owner_->position(),
                          qor::math::kIdentityQuaternion, BindToOwner(binding));
    }
    gatherPlayed = 1;
  }
  if (step < startDelay) {
    startDelay -= step;
    return;
  }
  timeLeft -= step - startDelay;
  startDelay = 0.0f;
  if (timeLeft >= 0.0f) {
    Show(intensity);
    if (service != nullptr && owner_ != nullptr) {
      OwnerBinding binding{owner_, nullptr, true};
      service->PlaySoundEventEx(loopSound, owner_->effect_group, vashek_fog::kLoopSound, centre,
                                qor::math::kIdentityQuaternion, BindToOwner(binding));
    }
    Announce(radius);
    active = 1;
    return;
  }
  ClearStageFog();
}

void Fog::ClearStageFog() {
  if (active != 0) {
    Show(0.0f);
    if (HasEffectInstance(loopSound)) {
      StopEffectNow(loopSound);
      loopSound.index = 0xFFFFFFFFu;
    }
    Announce(0.0f);
  }
  gatherPlayed = 0;
  active = 0;
  pending = 0;
}

void Fog::ApplyStageFogSetting(const uint8_t* payload) {
  const BehaviorBlock k(payload, vashek_fog::kSettingSize);
  duration = static_cast<float>(static_cast<int32_t>(k.U32(0)));
  fogShape = k.F32(4);
  radius = k.F32(8);
  intensity = k.F32(12);
  for (int i = 0; i < 3; ++i) colour[i] = static_cast<float>(k.U8(16 + i)) / 255.0f;
}

CharacterVashekComponentForStageFog* GetVashekStageFog(const Character* character) {
  return character != nullptr ? character->FindComponent<CharacterVashekComponentForStageFog>() : nullptr;
}

void ApplyVashekStageFogSetting(Character* owner, const uint8_t* payload, uint32_t size) {
  Fog* fog = GetVashekStageFog(owner);
  if (fog == nullptr || payload == nullptr || size < vashek_fog::kSettingSize) return;
  fog->ApplyStageFogSetting(payload);
}

}  // namespace app::actor
