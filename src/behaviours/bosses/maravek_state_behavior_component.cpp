#include "behaviours/bosses/maravek_state_behavior_component.h"

#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/boss_points.h"
#include "behaviours/bosses/maravek_sand_components.h"
#include "characters/character.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/vector_ops.h"

namespace app::actor {

using Maravek = CharacterMaravekComponentForStateBehavior;
using SwordWork = Maravek::BehaviorWorkForLargeSwordAttack;
using DurnaskWork = Maravek::BehaviorWorkForDurnaskAttack;
using SandWork = Maravek::BehaviorWorkForSandSwordAttack;
using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;

const zk::TypeTag Maravek::kTypeTag{"app::actor::CharacterMaravekComponentForStateBehavior"};
const zk::TypeTag SwordWork::kTypeTag{"BehaviorWorkForLargeSwordAttack"};
const zk::TypeTag DurnaskWork::kTypeTag{"BehaviorWorkForDurnaskAttack"};
const zk::TypeTag SandWork::kTypeTag{"BehaviorWorkForSandSwordAttack"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr float kHalfPi = 1.5707964f;

Maravek* Self(CharacterComponentForStateBehavior* c) { return static_cast<Maravek*>(c); }

void SetHover(core::EntityMove* m, bool on) {
  if (m == nullptr) return;
  m->no_gravity = on ? static_cast<uint8_t>(m->no_gravity | 0x04) : static_cast<uint8_t>(m->no_gravity & ~0x04);
}
void UpdateAttack(CharacterComponentForStateBehavior* c, float step) {
  if (AttackWork* attack = Self(c)->BattleWorkAs<AttackWork>()) UpdateAttackWork(Self(c), step, attack);
}
void EndAttack(CharacterComponentForStateBehavior* c) {
  EndAttackWork(Self(c), Self(c)->BattleWorkAs<AttackWork>());
}

bool SwordStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  SwordWork* w = Self(c)->WorkAs<SwordWork>();
  Character* owner = c->owner_character();
  const auto* attack = owner->GetAttackActionComponent();
  if (w == nullptr || attack == nullptr) return false;
  const uint32_t index = LargeSwordVariantIndex(attack->attack_count, attack->attacks_used);
  if (index == w->lastIndex) return false;
  w->lastIndex = index;
  auto* action = owner->GetStandardActionComponent();
  uint8_t variant = 0;
  if (action != nullptr && LargeSwordVariant(FindLargeSwordVariants(owner), maravek::kVariantCount, index, &variant)) {
    action->action_variant = variant;
  }
  return false;
}

bool DurnaskStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  DurnaskWork* w = Self(c)->WorkAs<DurnaskWork>();
  if (w == nullptr) return false;
  Character* owner = c->owner_character();
  // A lunge of no time is placed at its end on the first update.
  if (w->started != 0 && (w->elapsed < w->duration || (w->duration <= 0.0f && w->elapsed == 0.0f))) {
    w->elapsed += step * 60.0f;
    const float t = w->duration > 0.0f ? w->elapsed / w->duration : 1.0f;
    const float s = std::sin(t * kHalfPi);
    owner->SetActorPositionXYZ(w->start[0] + (w->end[0] - w->start[0]) * s,
                               w->start[1] + (w->end[1] - w->start[1]) * s,
                               w->start[2] + (w->end[2] - w->start[2]) * s);
  }
  if (w->returnRequested == 0) return false;
  owner->warp_request = 1;
  if (core::EntityMove* m = behaviors::MoveOf(owner)) {
    m->SetPosition(w->start, true);
  } else {
    owner->SetActorPositionXYZ(w->start[0], w->start[1], w->start[2]);
  }
  return true;
}

void DurnaskExit(CharacterComponentForStateBehavior* c) {
  SetHover(behaviors::MoveOf(c->owner_character()), false);
  EndAttack(c);
}

void FireFan(Maravek* self, const SandWork& w, uint32_t attack_id) {
  Character* owner = self->owner_character();
  const uint32_t n = w.bladesPerVolley;
  const float yaw0 = owner->root_yaw() - static_cast<float>(n > 0 ? n - 1 : 0) * w.spacing * 0.5f;
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < n; ++i) {
    const float angles[3] = {owner->root_angles[0], yaw0 + static_cast<float>(i) * w.spacing, owner->root_angles[2]};
    AttackHandle handle;
    owner->RequestAttack(handle, attack_id, w.origin, angles, kZero, 0, 0);
  }
}

bool SandSwordStep(CharacterComponentForStateBehavior* c, float step) {
  UpdateAttack(c, step);
  SandWork* w = Self(c)->WorkAs<SandWork>();
  if (w == nullptr || w->volleysLeft == 0) return false;
  if (w->phase == 0) {
    if (w->openingAttackId != 0) {
      FireFan(Self(c), *w, w->openingAttackId);
      w->openingAttackId = 0;
      return false;
    }
    w->delay -= step;
    if (w->delay > 0.0f) return false;
    w->phase = 1;
  }
  if (w->volleyTimer > 0.0f) {
    w->volleyTimer -= step;
    if (w->volleyTimer > 0.0f) return false;
  }
  w->volleyTimer += w->interval;
  w->volleysLeft -= 1;
  FireFan(Self(c), *w, w->attackId);
  return false;
}

// Blocks with a variant filter at `at`: false when the StandardAction's variant differs
// from the one required.
bool VariantPasses(const Character* owner, BehaviorBlock k, uint32_t at) {
  const auto* action = owner->GetStandardActionComponent();
  return action == nullptr || k.U8(at) == 0 || k.U8(at + 1) == action->action_variant;
}

template <typename W>
W* Enter(Maravek* self) {
  W* w = self->PlaceWork<W>();
  self->PlaceBattleWork<AttackWork>();
  return w;
}
}  // namespace

uint32_t LargeSwordVariantIndex(uint32_t count, uint32_t used) { return used < count ? count - used : 0; }

bool LargeSwordVariant(const uint32_t* table, uint32_t entries, uint32_t index, uint8_t* out) {
  // An attack count above the table's entries would read past it: such an index is skipped.
  if (table == nullptr || index >= entries) return false;
  *out = static_cast<uint8_t>(table[index] & 0xFFu);
  return true;
}

Maravek::CharacterMaravekComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

bool Maravek::BeginBehavior(uint32_t key) {
  const bool has_move = owner_character()->move != nullptr;
  switch (key) {
    case maravek::kLargeSwordAttack:
      Enter<SwordWork>(this);
      if (has_move) {
        SetUpAttackWork(this, BattleWorkAs<AttackWork>(), false, false);
        update_function = &SwordStep;
        exit_function = &EndAttack;
      }
      return true;
    case maravek::kDurnaskAttack:
      Enter<DurnaskWork>(this);
      if (has_move) {
        SetUpAttackWork(this, BattleWorkAs<AttackWork>(), false, false);
        SetHover(behaviors::MoveOf(owner_character()), true);
        update_function = &DurnaskStep;
        exit_function = &DurnaskExit;
      }
      return true;
    case maravek::kSandSwordAttack:
      Enter<SandWork>(this);
      if (has_move) {
        SetUpAttackWork(this, BattleWorkAs<AttackWork>(), false, false);
        update_function = &SandSwordStep;
        exit_function = &EndAttack;
      }
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::BeginBehavior(key);
  }
}

bool Maravek::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category != kCharacterUnique) {
    return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
  Character* owner = owner_character();
  switch (name) {
    case maravek::kSetDurnask:
      if (auto* w = WorkAs<DurnaskWork>(); w != nullptr && k.Holds(12)) {
        w->elapsed = 0.0f;
        w->duration = k.F32(0) * 60.0f;
        std::memcpy(w->start, owner->position(), sizeof w->start);
        float forward[3];
        GetActorForwardAxis(owner, forward);
        qor::math::Vector3 f{forward[0], 0.0f, forward[2]};
        qor::math::NormalizeVector3(f);
        w->end[0] = w->start[0] + f.x * k.F32(4);
        w->end[1] = w->start[1] + k.F32(8);
        w->end[2] = w->start[2] + f.z * k.F32(4);
        w->started = 1;
      }
      return true;
    case maravek::kDurnaskReturn:
      if (auto* w = WorkAs<DurnaskWork>()) w->returnRequested = 1;
      return true;
    case maravek::kSetSandSword:
      if (auto* w = WorkAs<SandWork>(); w != nullptr && BattleWorkAs<AttackWork>() != nullptr &&
                                        k.Holds(maravek::kSandSwordBlockSize) && VariantPasses(owner, k, 0x2C)) {
        const float offset[3] = {k.F32(0x04), k.F32(0x08), k.F32(0x0C)};
        behaviors::BoneOffsetPoint(owner, k.U32(0x00), offset, w->origin);
        w->openingAttackId = k.U32(0x10);
        w->delay = k.F32(0x14);
        w->attackId = k.U32(0x18);
        w->volleysLeft = k.U32(0x1C);
        w->interval = k.F32(0x20);
        w->bladesPerVolley = k.U32(0x24);
        w->spacing = k.F32(0x28);
        w->volleyTimer = 0.0f;
      }
      return true;
    case maravek::kPlaceDunewhirl:
      if (k.Holds(maravek::kPlaceDunewhirlBlockSize) && VariantPasses(owner, k, 0x18)) PlaceDunewhirlFor(this, k);
      return true;
    case maravek::kRaiseDunewhirl:
      if (auto* whirls = GetMaravekDunewhirl(owner)) whirls->RaiseDunewhirls();
      return true;
    case maravek::kClearDunewhirl:
      if (auto* whirls = GetMaravekDunewhirl(owner)) whirls->ClearDunewhirls();
      return true;
    default:
      return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
  }
}

}  // namespace app::actor
