#include "behaviours/hero/extra_mode_control.h"

#include <cmath>
#include <cstring>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "behaviours/action_world_link.h"
#include "characters/character.h"
#include "characters/character_links.h"
#include "characters/playable_character.h"
#include "entity/move/entity_move.h"
#include "game_data/database.h"
#include "runtime/math/quaternion.h"

namespace app::actor {

const zk::TypeTag CharacterComponentForExtraModeControl::kTypeTag{"app::actor::CharacterComponentForExtraModeControl"};
const zk::TypeTag CharacterTobrenComponentForExtraModeControl::kTypeTag{
    "app::actor::CharacterTobrenComponentForExtraModeControl"};

namespace {
using namespace extra_mode;
using Self = CharacterTobrenComponentForExtraModeControl;

float LoadF32(const uint8_t* p) {
  const uint32_t bits = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The special gauge's units per level from "game_system_param"; 0 without a database.
uint32_t UnitsPerLevel() {
  const app::system::Database* database = GetCharacterDatabase();
  return database != nullptr ? database->GetGameSystemParams().gauge.units_per_level() : 0;
}
}  // namespace

Self::CharacterTobrenComponentForExtraModeControl(Character* hero) : hero_(hero) {
  owner = hero;
  seenFormIndex = hero != nullptr ? hero->form_index() : 0;
}

// Components go with their actor, after the character's part of it: only the world's
// side of the modes is ended here (the reticle and the status go with the hero).
Self::~CharacterTobrenComponentForExtraModeControl() {
  hero_ = nullptr;
  EndExtraModes();
}

void Self::SetReticleWord(uint32_t word) const {
  if (hero_ == nullptr) return;
  if (auto* reticle = hero_->FindComponent<CharacterComponentForTargetingReticle>()) reticle->mode_word = word;
}

void Self::SetGaugeDrain(uint32_t drain) const {
  if (hero_ == nullptr) return;
  if (CharacterStatus* status = hero_->character_status())
    status->extra_gauge.drain_per_second = static_cast<float>(drain) * 1000.0f;
}

bool Self::IsFormOneReticle() const {
  if (hero_ == nullptr || hero_->form_index() != 0) return false;
  const CharacterStatus* status = hero_->character_status();
  if (status == nullptr) return false;
  return ((status->flags_word | status->state_word) & kStatusNoFormOneReticle) == 0;
}

void Self::StartReticleMode() {
  if (reticleModeOn != 0) return;
  if (slowTimeModeOn != 0) {
    ClearTimeScaleRequest(kTimeScaleSlot);
    slowTimeModeOn = 0;
  }
  SetReticleWord(IsFormOneReticle() ? kReticleFormOne : kReticleOn);
  SetExtraModeIndicator(kIndicatorReticle);
  SetGaugeDrain(reticleDrain);
  reticleModeOn = 1;
}

void Self::StartSlowTimeMode() {
  if (slowTimeModeOn != 0) return;
  reticleModeOn = 0;  // the reticle's mode word stays as it is
  SetExtraModeIndicator(kIndicatorSlowTime);
  SetTimeScaleRequest(kTimeScaleSlot, 1.0f, 1.0f, kSlowEnvironmentScale);
  SetGaugeDrain(slowTimeDrain);
  slowTimeModeOn = 1;
}

void Self::EndExtraModes() {
  reticleModeOn = 0;
  if (slowTimeModeOn != 0) {
    ClearTimeScaleRequest(kTimeScaleSlot);
    slowTimeModeOn = 0;
  }
  SetExtraModeIndicator(kIndicatorNone);
  SetReticleWord(kReticleOff);
  SetGaugeDrain(0);
}

bool Self::CanStartReticleMode() const {
  const CharacterStatus* status = hero_ != nullptr ? hero_->character_status() : nullptr;
  if (reticleModeOn != 0 || status == nullptr) return true;
  const app::system::Database* database = GetCharacterDatabase();
  if (database == nullptr || !database->IsGameFlagSet(kReticleModeUnlocked)) return false;
  return status->extra_gauge.current == status->extra_gauge.max;
}

bool Self::CanStartSlowTimeMode() const {
  const CharacterStatus* status = hero_ != nullptr ? hero_->character_status() : nullptr;
  if (slowTimeModeOn != 0 || status == nullptr) return true;
  return status->extra_gauge.current == status->extra_gauge.max;
}

bool Self::QueryExtraMode(uint32_t* value, uint32_t kind) {
  if (kind <= 3) {
    const auto* m = hero_ != nullptr ? static_cast<const core::EntityMove*>(hero_->move) : nullptr;
    return m == nullptr || (m->move_flags & core::EntityMove::kGrounded) != 0;
  }
  if (kind == 4) {
    if (value != nullptr) *value = 2;
    return CanStartReticleMode();
  }
  if (kind == 5) {
    if (value != nullptr) *value = 4;
    return CanStartSlowTimeMode();
  }
  return true;
}

bool Self::StartFormTimer(float scale) {
  if (formActive != 0) return false;
  CharacterStatus* status = hero_ != nullptr ? hero_->character_status() : nullptr;
  const int32_t gauge = status != nullptr ? status->special_gauge : 0;
  // Units per level of 0 (missing or zeroed parameters) give level 1 instead of a
  // division by zero.
  const uint32_t units = UnitsPerLevel();
  int32_t level = 1;
  if (units != 0 && gauge > 0) level = static_cast<int32_t>(static_cast<uint32_t>(gauge / 1000) / units);
  if (level < 1) level = 1;
  if (level > 3) level = 3;
  formLevel = level;
  if (status != nullptr) {
    status->SetForm3Active(true);
    status->form3_lock |= 0x1;
  }
  formDuration = formDurations[level - 1] * scale;
  formElapsed = 0.0f;
  formActive = 1;
  formTimeLeft = 1;
  if (hero_ != nullptr && hero_->HasTypeName(PlayableCharacter::kTypeHash))
    hero_->playable_state_flags |= kPlayableForm3Timer;
  return true;
}

void Self::EndFormTimer(float scale) {
  if (formActive == 0) return;
  formDuration = formElapsed = 0.0f;
  formActive = formBlocked = formTimeLeft = 0;
  formCooldown = scale * formCooldownTime;
  if (CharacterStatus* status = hero_ != nullptr ? hero_->character_status() : nullptr) {
    status->SetForm3Active(false);
    status->form3_lock &= static_cast<uint8_t>(~0x1u);
    if (formCooldown > 0.0f) status->form3_lock |= 0x1;
  }
  if (hero_ != nullptr && hero_->HasTypeName(PlayableCharacter::kTypeHash))
    hero_->playable_state_flags &= ~kPlayableForm3Timer;
}

bool Self::ProbeRoom() const {
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr || hero_ == nullptr) return false;
  const float* p = hero_->position();
  const float centre[3] = {p[0], p[1] + probeHalfSize, p[2]};
  const float half[3] = {probeHalfSize, probeHalfSize, probeHalfSize};
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, 0.0f, hero_->root_yaw(), 0.0f);
  const float rotation[4] = {q.x, q.y, q.z, q.w};
  core::CollisionMeshQuery query;
  query.include_mask = kProbeInclude;
  query.exclude_mask = kProbeExclude;
  return FindHookTarget(*world, centre, half, rotation, query, nullptr);
}

void Self::UpdateExtraMode(float step) {
  if (hero_ == nullptr) return;
  if (hero_->form_index() != seenFormIndex) {
    if (reticleModeOn != 0) SetReticleWord(IsFormOneReticle() ? kReticleFormOne : kReticleOn);
    seenFormIndex = hero_->form_index();
  }
  CharacterStatus* status = hero_->character_status();
  if (status != nullptr && (reticleModeOn != 0 || slowTimeModeOn != 0) && status->extra_gauge.current == 0.0f)
    EndExtraModes();
  if (formActive != 0) {
    formBlocked = 1;
    if (formDuration > 0.0f) {
      formElapsed += step;
      if (status != nullptr && status->frame_damage > 0 && status->hit_points.max > 0) {
        formElapsed += static_cast<float>(status->frame_damage) / static_cast<float>(status->hit_points.max) *
                       static_cast<float>(damageShortening) / static_cast<float>(formLevel) * 0.016666666f;
      }
      if (formElapsed >= formDuration) formTimeLeft = 0;
    }
    return;
  }
  if (formCooldown > 0.0f) {
    formCooldown -= step;
    if (formCooldown <= 0.0f && status != nullptr) status->form3_lock &= static_cast<uint8_t>(~0x1u);
  }
  if (status != nullptr && status->special_gauge / 1000 < static_cast<int32_t>(UnitsPerLevel())) {
    formBlocked = formRoomFree = 0;
    return;
  }
  const bool hit = ProbeRoom();
  formBlocked = hit ? 1 : 0;
  formRoomFree = hit ? 0 : 1;
}

bool Self::OnFormChanged(Character& owner_character, uint8_t new_form, float timer_scale) {
  (void)owner_character;
  if (new_form == 2) {
    StartFormTimer(timer_scale);
  } else {
    EndFormTimer(timer_scale);
  }
  return false;
}

void Self::OnNeutralReset(Character& owner_character, bool keep_extra_modes) {
  (void)owner_character;
  if (!keep_extra_modes) EndExtraModes();
}

void Self::ApplySetting(const uint8_t* payload) {
  probeHalfSize = LoadF32(payload + 0);
  damageShortening = static_cast<int32_t>(LoadU32(payload + 4));
  formCooldownTime = LoadF32(payload + 8);
  for (int i = 0; i < 3; ++i) formDurations[i] = LoadF32(payload + 12 + 4 * i);
  reticleDrain = LoadU32(payload + 36);
  slowTimeDrain = LoadU32(payload + 40);
  CharacterStatus* status = hero_ != nullptr ? hero_->character_status() : nullptr;
  if (status == nullptr) return;
  status->extra_gauge.base_max = static_cast<float>(LoadU32(payload + 24)) * 1000.0f;
  status->extra_gauge.refill_rate = static_cast<float>(LoadU32(payload + 32)) * 0.01f;
  status->extra_gauge.refill_delay = std::trunc(LoadF32(payload + 28) * 1000.0f) * 0.001f;
  status->extra_gauge.dirty = 1;
}

CharacterTobrenComponentForExtraModeControl* GetTobrenExtraModeControl(const Character* character) {
  return character != nullptr ? character->FindComponent<CharacterTobrenComponentForExtraModeControl>() : nullptr;
}

void ApplyTobrenExtraModeSetting(Character* owner, const uint8_t* payload, uint32_t size) {
  if (owner == nullptr || payload == nullptr || size < kSettingSize) return;
  if (owner->GetExtraModeControlComponent() != nullptr) return;
  auto* component = new CharacterTobrenComponentForExtraModeControl(owner);
  component->ApplySetting(payload);
  if (!owner->AddCharacterComponent(component)) delete component;
}

}  // namespace app::actor
