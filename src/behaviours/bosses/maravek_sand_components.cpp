#include "behaviours/bosses/maravek_sand_components.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "behaviours/behavior_block.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/owner_bound_effect.h"
#include "characters/attack/attack_object.h"
#include "characters/attack/attack_object_container.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using Sword = CharacterMaravekComponentForLargeSword;
using Whirls = CharacterMaravekComponentForDunewhirl;
using AttackWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAttack;

const zk::TypeTag Sword::kTypeTag{"app::actor::CharacterMaravekComponentForLargeSword"};
const zk::TypeTag Whirls::kTypeTag{"app::actor::CharacterMaravekComponentForDunewhirl"};

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kFar = 3.4028235e38f;
constexpr uint32_t kNullIndex = 0xFFFFFFFFu;

bool HasObject(const AttackHandle& h) { return h.index != kNullIndex; }

float HorizontalSquared(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx * dx + dz * dz;
}

// The angle at `at` between the directions to p and to q in the horizontal plane; 0 when
// either direction has no length.
float AngleAt(const float at[3], const float p[3], const float q[3]) {
  const float ax = p[0] - at[0], az = p[2] - at[2];
  const float bx = q[0] - at[0], bz = q[2] - at[2];
  const float la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
  if (la <= behaviors::kTiny || lb <= behaviors::kTiny) return 0.0f;
  float c = (ax * bx + az * bz) / (la * lb);
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c);
}

// The move's pull toward (x, z): the pull value marks the height free. The order of the
// stores lets a move updating on another worker see either pull whole (entity_move.h).
void SetPull(core::EntityMove* m, float x, float z, float speed) {
  if (m == nullptr) return;
  m->seek_target[0].store(x, std::memory_order_relaxed);
  m->seek_target[1].store(kFar, std::memory_order_relaxed);
  m->seek_target[2].store(z, std::memory_order_relaxed);
  m->seek_speed.store(speed, std::memory_order_release);
}
void ClearPull(core::EntityMove* m) {
  if (m == nullptr) return;
  m->seek_speed.store(0.0f, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (auto& v : m->seek_target) v.store(0.0f, std::memory_order_relaxed);
}

const Actor* FindActor(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->HasTypeHash(Actor::kTypeHash) ? static_cast<Actor*>(e) : nullptr;
}
}  // namespace

// Large sword ------------------------------------------------------------------------------

Sword::CharacterMaravekComponentForLargeSword(Character* owner) : CharacterComponent(kRoleKey) { this->owner = owner; }

bool SetLargeSwordVariants(Character* owner, const uint32_t table[maravek::kVariantCount]) {
  Sword* sword = owner != nullptr ? owner->FindComponent<Sword>() : nullptr;
  if (sword == nullptr || table == nullptr) return false;
  std::memcpy(sword->variants, table, sizeof sword->variants);
  if (auto* action = owner->GetStandardActionComponent()) action->action_variant = static_cast<uint8_t>(table[0]);
  return true;
}

const uint32_t* FindLargeSwordVariants(const Character* owner) {
  const Sword* sword = owner != nullptr ? owner->FindComponent<Sword>() : nullptr;
  return sword != nullptr ? sword->variants : nullptr;
}

// Sand whirls ------------------------------------------------------------------------------

Whirls::CharacterMaravekComponentForDunewhirl(Character* owner)
    : CharacterExtraComponent(kRoleKey, kOrderDunewhirl), owner_(owner) {
  this->owner = owner;
}

Whirls::~CharacterMaravekComponentForDunewhirl() { StopDunewhirls(); }

void Whirls::Step(Character&, float, bool dead) {
  if (active == 0) return;
  if (dead) StopDunewhirlsOnDeath();
  UpdateDunewhirls();
}

float Whirls::PullSpeed(float d) const {
  for (uint32_t i = 0; i < kBandCount; ++i) {
    if (d < pullRangesSquared[i]) return pullSpeeds[i];
  }
  return 0.0f;
}

bool Whirls::PointPasses(const float b[3], const float t[3], const float p[3]) const {
  if (AngleAt(t, p, b) > maxAngle) return false;
  const float at_boss = AngleAt(b, p, t);
  if (at_boss > maxAngle) return false;
  if (HorizontalSquared(b, p) < maravek::kWhirlReach * maravek::kWhirlReach) return false;
  return liveCount == 0 || at_boss >= minSpreadAngle;
}

bool Whirls::UsedByOther(const WhirlSlot& slot, uint32_t index) const {
  for (const WhirlSlot& s : whirls) {
    if (&s != &slot && s.locationIndex == index) return true;
  }
  return false;
}

void Whirls::ChoosePosition(WhirlSlot& slot) {
  Character* boss = owner_;
  slot.locationIndex = kNoLocation;
  float r = maravek::kWhirlReach;
  if (const core::EntityMove* m = behaviors::MoveOf(boss); m != nullptr && m->collision != nullptr) {
    r += m->collision->worker.radius + m->collision->worker.skin;
  }
  const auto* location = boss->FindComponent<CharacterComponentForActionDataLocation>();
  // The whirls take the location points of kind 0: no other kind is named for them.
  const uint32_t n = location != nullptr ? location->point_count[0] : 0;
  // Indices past 0xFFFE would not fit the slot's index.
  if (n > 0 && n < kNoLocation) {
    uint32_t chosen = kNoLocation;
    float point[3];
    if (n == 1) {
      chosen = 0;
    } else if (const Actor* target = FindActor(targetActorId)) {
      // A missing target skips the test: the nearest free point below is taken.
      const uint32_t start = qor::util::ThreadRandom::Get().NextU32() % n;
      for (uint32_t k = 0; k < n && chosen == kNoLocation; ++k) {
        const uint32_t i = (start + k) % n;
        if (liveCount > 0 && UsedByOther(slot, i)) continue;
        if (location->GetPoint(0, i, point) && PointPasses(boss->position(), target->position(), point)) chosen = i;
      }
    }
    if (chosen == kNoLocation) {
      chosen = 0;
      float best = kFar;
      for (uint32_t i = 0; i < n; ++i) {
        if (UsedByOther(slot, i) || !location->GetPoint(0, i, point)) continue;
        const float d = HorizontalSquared(boss->position(), point);
        if (d > r * r && d < best) best = d, chosen = i;
      }
    }
    if (location->GetPoint(0, chosen, slot.position)) {
      slot.locationIndex = static_cast<uint16_t>(chosen);
      return;
    }
  }
  float forward[3];
  GetActorForwardAxis(boss, forward);
  for (int i = 0; i < 3; ++i) slot.position[i] = boss->position()[i] + forward[i] * r;
}

void Whirls::PlaceDunewhirl(uint32_t effect_id, uint32_t attack_id, uint32_t target_actor_id,
                            uint32_t target_shape_id) {
  targetActorId = target_actor_id;
  targetShapeId = target_shape_id;
  WhirlSlot* slot = nullptr;
  for (WhirlSlot& s : whirls) {
    if (s.attackId == 0) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr || owner_ == nullptr) return;
  ChoosePosition(*slot);
  const float yaw = qor::util::ThreadRandom::Get().NextFloat() * kTwoPi;
  qor::math::Quaternion rotation;
  qor::math::EulerToQuaternion(rotation, 0.0f, yaw, 0.0f);
  PlayOwnerBoundEffect(owner_, false, effect_id, slot->position, rotation);
  slot->attackId = attack_id;
  liveCount = static_cast<uint8_t>(liveCount + 1);
}

void Whirls::RaiseDunewhirls() {
  if (owner_ == nullptr) return;
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  for (WhirlSlot& s : whirls) {
    if (s.attackId == 0) continue;
    // A whirl already up keeps its object: a second spawn would lose the first one's
    // handle, and with it the way to end that object.
    if (HasObject(s.attackObject) && FindAttackObjectNode(s.attackObject) != nullptr) continue;
    owner_->RequestAttack(s.attackObject, s.attackId, s.position, owner_->root_angles, kZero, targetShapeId, 0);
    if (FindAttackObjectNode(s.attackObject) == nullptr) {
      s.attackId = 0;
      s.attackObject = AttackHandle{};
    }
  }
}

void Whirls::UpdateDunewhirls() {
  if (active == 0 || liveCount == 0) return;
  for (WhirlSlot& s : whirls) {
    if (s.attackId == 0 || !HasObject(s.attackObject)) continue;
    if (FindAttackObjectNode(s.attackObject) != nullptr) continue;
    s = WhirlSlot{};
    liveCount = static_cast<uint8_t>(liveCount - 1);
  }
  if (liveCount == 0) {
    StopDunewhirls();
    return;
  }
  Character* target = TargetCharacter();
  if (target == nullptr) return;
  float best = kFar;
  float at[3] = {};
  bool found = false;
  for (const WhirlSlot& s : whirls) {
    if (s.attackId == 0 || !HasObject(s.attackObject)) continue;
    VisitAttackObject(s.attackObject, [&](AttackObject::ManageNode& node) {
      // The object is made at the next attack-object tick; until then it stands at its origin.
      const float* p = node.object != nullptr ? node.object->position() : node.request.origin;
      const float d = HorizontalSquared(p, target->position());
      if (d < best) {
        best = d;
        std::memcpy(at, p, sizeof at);
        found = true;
      }
    });
  }
  if (!found) return;
  SetPull(behaviors::MoveOf(target), at[0], at[2], PullSpeed(best));
}

Character* Whirls::TargetCharacter() const {
  core::Entity* e = targetActorId != 0 ? core::FindActorById(targetActorId) : nullptr;
  return e != nullptr && e->HasTypeHash(Character::kTypeHash) ? static_cast<Character*>(e) : nullptr;
}

void Whirls::ClearTargetPull() const {
  if (Character* target = TargetCharacter()) ClearPull(behaviors::MoveOf(target));
}

void Whirls::FreeAll(bool discard) {
  for (WhirlSlot& s : whirls) {
    if (HasObject(s.attackObject)) {
      if (discard) {
        DiscardAttackObject(s.attackObject);
      } else {
        SetAttackObjectFlags(s.attackObject, AttackObject::kFlagRelease);
      }
    }
    s.attackObject = AttackHandle{};
    s.attackId = 0;
    s.locationIndex = kNoLocation;
  }
  liveCount = 0;
}

void Whirls::ClearDunewhirls() {
  ClearTargetPull();
  FreeAll(false);
}

void Whirls::StopDunewhirlsOnDeath() {
  ClearDunewhirls();
  active = 0;
}

void Whirls::StopDunewhirls() {
  ClearTargetPull();
  FreeAll(true);
  targetActorId = 0;
  targetShapeId = 0;
  active = 0;
}

void Whirls::ApplyDunewhirlSetting(const uint8_t* payload) {
  const BehaviorBlock k(payload, maravek::kDunewhirlSettingSize);
  for (uint32_t i = 0; i < kBandCount; ++i) {
    const float r = k.F32(4 * i);
    pullRangesSquared[i] = r * r;
    pullSpeeds[i] = k.F32(0x10 + 4 * i);
  }
  maxAngle = k.F32(0x20) * maravek::kDegreesToRadians;
  minSpreadAngle = k.F32(0x24) * maravek::kDegreesToRadians;
}

CharacterMaravekComponentForDunewhirl* GetMaravekDunewhirl(const Character* character) {
  return character != nullptr ? character->FindComponent<Whirls>() : nullptr;
}

void ApplyMaravekDunewhirlSetting(Character* owner, const uint8_t* payload, uint32_t size) {
  Whirls* whirls = GetMaravekDunewhirl(owner);
  if (whirls == nullptr || payload == nullptr || size < maravek::kDunewhirlSettingSize) return;
  whirls->ApplyDunewhirlSetting(payload);
}

void PlaceDunewhirlFor(CharacterComponentForBattleStateBehavior* component, BehaviorBlock k) {
  Character* owner = component->owner_character();
  const CharacterStatus* status = owner->character_status();
  const uint32_t level = status != nullptr ? status->attack_level : 0;
  // The block holds five levels' ids: a higher level would read past them.
  if (level >= maravek::kWhirlLevels) return;
  const uint32_t attack_id = k.U32(4 + 4 * level);
  Whirls* whirls = GetMaravekDunewhirl(owner);
  const AttackWork* work = component->BattleWorkAs<AttackWork>();
  if (attack_id == 0 || whirls == nullptr || work == nullptr) return;
  whirls->active = 1;
  whirls->PlaceDunewhirl(k.U32(0), attack_id, work->targetActorId, work->targetShapeId);
}

}  // namespace app::actor
