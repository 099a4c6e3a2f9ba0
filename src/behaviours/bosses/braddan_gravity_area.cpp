#include "behaviours/bosses/braddan_gravity_area.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/owner_bound_effect.h"
#include "characters/character.h"
#include "characters/character_status.h"
#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "engine/core/engine_heaps.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "runtime/memory/allocator.h"

namespace app::actor {

using Gravity = CharacterBraddanComponentForGravityArea;
using Area = Gravity::GravityAreaData;
using Hit = Gravity::GravityHitData;
using Braddan = CharacterBraddanComponentForStateBehavior;

const zk::TypeTag Gravity::kTypeTag{"app::actor::CharacterBraddanComponentForGravityArea"};
const zk::TypeTag Braddan::kTypeTag{"app::actor::CharacterBraddanComponentForStateBehavior"};

namespace {
constexpr uint32_t kCharacterUnique = qor::util::NameHashConst("character_unique");
constexpr qor::math::Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
// Look-ups of the actor list go to the id table this many at a time, under one hold of
// its lock each.
constexpr uint32_t kLookupBatch = 64;

qor::memory::AllocatorBase* Records() { return zk::AllocatorAt(braddan::kAllocatorNumber); }

template <typename T>
void Append(T*& first, T*& last, T* node) {
  node->set_previous(last);
  node->set_next(nullptr);
  if (last != nullptr) {
    last->set_next(node);
  } else {
    first = node;
  }
  last = node;
}

template <typename T>
void Unlink(T*& first, T*& last, T* node) {
  if (node->previous() != nullptr) {
    node->previous()->set_next(node->next());
  } else {
    first = node->next();
  }
  if (node->next() != nullptr) {
    node->next()->set_previous(node->previous());
  } else {
    last = node->previous();
  }
  node->set_previous(nullptr);
  node->set_next(nullptr);
}

void StopEffect(app::system::EffectHandle& handle) {
  if (handle.null()) return;
  if (app::system::EffectService* service = GetActorEffectService()) service->Stop(handle, 0.0f);
  handle = app::system::EffectHandle{};
}

// The move factors a catch writes; the caught character's own worker reads them while it
// moves, so the stores are relaxed atomics.
void SetFactors(Actor* actor, float gravity, float horizontal) {
  if (core::EntityMove* m = behaviors::MoveOf(actor)) {
    m->gravity_factor.store(gravity, std::memory_order_relaxed);
    m->horizontal_scale.store(horizontal, std::memory_order_relaxed);
  }
}

Actor* FindActor(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->HasTypeHash(Actor::kTypeHash) ? static_cast<Actor*>(e) : nullptr;
}
}  // namespace

Gravity::CharacterBraddanComponentForGravityArea(Character* boss)
    : CharacterExtraComponent(kRoleKey, kOrderGravityArea), owner(boss), hit_index_(Records()) {}

Gravity::~CharacterBraddanComponentForGravityArea() { ClearGravityAreas(); }

void Gravity::Step(Character&, float step, bool dead) {
  if (dead) ClearGravityAreas();
  UpdateGravityAreas(step);
}

uint32_t Gravity::area_count() const {
  uint32_t n = 0;
  for (const Area* a = firstArea; a != nullptr; a = a->next()) ++n;
  return n;
}

uint32_t Gravity::hit_count() const {
  uint32_t n = 0;
  for (const Hit* h = firstHit; h != nullptr; h = h->next()) ++n;
  return n;
}

Hit* Gravity::FindHit(uint32_t actor_id) const {
  Hit* const* hit = hit_index_.Find(actor_id);
  return hit != nullptr ? *hit : nullptr;
}

bool Gravity::IsInGravityArea(const Area& area, const float q[3]) {
  if (std::fabs(area.centre[1] - q[1]) > area.halfHeight) return false;
  const float dx = area.centre[0] - q[0], dz = area.centre[2] - q[2];
  return dx * dx + dz * dz <= area.radius * area.radius;
}

Area* Gravity::FindArea(const float q[3], const Area* skip) const {
  for (Area* a = firstArea; a != nullptr; a = a->next())
    if (a != skip && a->started != 0 && IsInGravityArea(*a, q)) return a;
  return nullptr;
}

void Gravity::RequestGravityArea(CharacterComponentForBattleStateBehavior* state, BehaviorBlock k) {
  if (!k.Holds(braddan::kRequestSize)) return;
  Character* boss = owner;
  if (k.U8(21) != 0) {
    if (const auto* action = boss->FindComponent<ActorComponentForStandardAction>();
        action != nullptr && action->action_variant != k.U8(22))
      return;
  }
  const float distance = k.F32(16);
  const float* own = boss->position();
  float p[3] = {own[0], own[1], own[2]};
  if (k.U8(20) != 0) {
    const AttackWork* attack = state != nullptr ? state->BattleWorkAs<AttackWork>() : nullptr;
    if (attack != nullptr && attack->hasTarget != 0) {
      const float* t = attack->targetPoint;
      const float d[3] = {t[0] - own[0], t[1] - own[1], t[2] - own[2]};
      const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (length >= distance) {
        std::memcpy(p, t, sizeof p);
      } else if (length > behaviors::kTiny) {
        // A near target pushes the area out to the distance, in the target's direction.
        for (int i = 0; i < 3; ++i) p[i] = own[i] + d[i] / length * distance;
      }
    } else {
      float forward[3];
      GetActorForwardAxis(boss, forward);
      for (int i = 0; i < 3; ++i) p[i] = own[i] + distance * forward[i];
    }
  }
  AddGravityArea(p, k.F32(8) / 60.0f, k.F32(0), k.F32(4), k.F32(12));
}

void Gravity::AddGravityArea(const float p[3], float duration, float r0, float half_height, float r1) {
  Area* area = qor::memory::New<Area>(Records());
  if (area == nullptr) return;
  std::memcpy(area->centre, p, sizeof area->centre);
  area->radius = r0;
  area->halfHeight = half_height;
  // The base keeps the requested height (no ground probe). An area of no time would grow
  // at an infinite rate: it neither grows nor lives, and fades on its first update.
  if (duration > 0.0f && std::isfinite(duration)) {
    area->life = duration;
    area->radiusRate = (r1 - r0) / duration;
  }
  // At most eight grow at once: the oldest growing area starts fading.
  uint32_t growing = 0;
  Area* oldest = nullptr;
  for (Area* a = firstArea; a != nullptr; a = a->next()) {
    if (a->life < 0.0f) continue;
    if (oldest == nullptr) oldest = a;
    ++growing;
  }
  if (growing >= braddan::kMaxGrowingAreas && oldest != nullptr) oldest->life = -1.0f;
  Append(firstArea, lastArea, area);
}

void Gravity::RemoveArea(Area* area) {
  for (Hit* h = firstHit; h != nullptr; h = h->next())
    if (h->area == area) h->area = nullptr;
  Unlink(firstArea, lastArea, area);
  qor::memory::Delete(Records(), area);
}

void Gravity::UpdateGravityAreas(float step) {
  app::system::EffectService* service = GetActorEffectService();
  for (Area* a = firstArea; a != nullptr; a = a->next()) {
    if (a->started != 0) continue;
    a->started = 1;
    const float scale[3] = {2.0f * a->radius, 1.0f, 2.0f * a->radius};
    a->areaEffect = PlayOwnerBoundEffect(owner, true, braddan::kAreaEffect, a->centre, kIdentity, 0, scale);
  }
  for (Area* a = firstArea; a != nullptr;) {
    Area* next = a->next();
    if (a->started == 0) {
      a = next;
      continue;
    }
    app::system::EffectReference ref;
    if (service != nullptr && !a->areaEffect.null()) ref = service->GetInstance(a->areaEffect);
    if (!ref) {
      ref.Release();
      a->started = 0;
      StopEffect(a->areaEffect);
      RemoveArea(a);
      a = next;
      continue;
    }
    app::system::EffectManager* effects = service->effects();
    if (a->life >= 0.0f) {
      a->radius = std::fmax(a->radius + step * a->radiusRate, 0.0f);
      const float scale[3] = {2.0f * a->radius, 1.0f, 2.0f * a->radius};
      if (ref.effect != nullptr && effects != nullptr) effects->SetScale(*ref.effect, scale);
      a->life -= step;
    } else if (ref.effect != nullptr && effects != nullptr) {
      // The effect plays out; the area goes once its instance is gone.
      ref.effect->finish_now = 1;
      effects->ResetInstanceTree(*ref.effect);
    }
    ref.Release();
    a = next;
  }
  CatchCharacters();
  if (service == nullptr) return;
  for (Hit* h = firstHit; h != nullptr; h = h->next()) {
    if (h->caughtEffect.null()) continue;
    app::system::EffectReference ref = service->GetInstance(h->caughtEffect);
    if (!ref) continue;
    if (const Actor* actor = FindActor(h->actorId)) {
      const float* q = actor->position();
      app::system::EffectRequest::SetPosition(ref.get(), q[0], q[1], q[2]);
    }
    ref.Release();
  }
}

void Gravity::CatchCharacters() {
  if (GetActionWorldLink() == nullptr) return;
  const CharacterStatus* own_status = owner->character_status();
  const uint32_t target_mask = own_status != nullptr ? own_status->collision_opposed_sides : 0;
  const ActorIdList list = LockWorldActorList();
  core::Entity* found[kLookupBatch];
  for (uint32_t base = 0; base < list.count; base += kLookupBatch) {
    const uint32_t n = list.count - base < kLookupBatch ? list.count - base : kLookupBatch;
    core::FindActorsById(list.ids + base, n, found);
    for (uint32_t i = 0; i < n; ++i) {
      core::Entity* e = found[i];
      if (e == nullptr || !e->HasTypeHash(Character::kTypeHash)) continue;
      Catch(static_cast<Character*>(e), list.ids[base + i], target_mask);
    }
  }
  UnlockWorldActorList(list);
}

void Gravity::Catch(Character* target, uint32_t id, const uint32_t target_mask) {
  // The boss's target mask (the sides its status opposes) against the character's
  // affiliation (its status's kind bits).
  const CharacterStatus* status = target->character_status();
  if (status == nullptr || (target_mask & status->collision_kind_bits) == 0 || !status->IsAlive()) return;
  if (id == 0) id = core::AcquireActorId(target);
  const float* q = target->position();
  if (Hit* hit = FindHit(id)) {
    if (hit->area != nullptr && hit->area->started != 0 && IsInGravityArea(*hit->area, q)) return;
    if (Area* other = FindArea(q, hit->area)) {
      hit->area = other;
      SetFactors(target, caughtGravityFactor, caughtHorizontalFactor);
    } else {
      ReleaseCaught(hit);
    }
    return;
  }
  Area* area = FindArea(q, nullptr);
  if (area == nullptr) return;
  Hit* hit = qor::memory::New<Hit>(Records());
  if (hit == nullptr) return;
  hit->caughtEffect = PlayOwnerBoundEffect(owner, true, braddan::kCaughtEffect, q, kIdentity);
  hit->actorId = id;
  hit->area = area;
  if (hit_index_.Insert(id, hit) == nullptr) {
    StopEffect(hit->caughtEffect);
    qor::memory::Delete(Records(), hit);
    return;
  }
  Append(firstHit, lastHit, hit);
  SetFactors(target, caughtGravityFactor, caughtHorizontalFactor);
}

void Gravity::ReleaseCaught(Hit* hit) {
  if (Actor* actor = FindActor(hit->actorId)) SetFactors(actor, 1.0f, 1.0f);
  StopEffect(hit->caughtEffect);
  if (FindHit(hit->actorId) == hit) hit_index_.Remove(hit->actorId);
  Unlink(firstHit, lastHit, hit);
  qor::memory::Delete(Records(), hit);
}

void Gravity::ClearGravityAreas() {
  while (Area* a = firstArea) {
    if (a->started != 0) {
      StopEffect(a->areaEffect);
      a->started = 0;
    }
    RemoveArea(a);
  }
  while (Hit* h = firstHit) ReleaseCaught(h);
}

Braddan::CharacterBraddanComponentForStateBehavior(Character* owner) : CharacterComponentForBattleStateBehavior(owner) {}

bool Braddan::HandleBehaviorEventBlock(uint32_t category, uint32_t name, BehaviorBlock k, int32_t layer) {
  if (category == kCharacterUnique && name == braddan::kGravityAreaEvent) {
    if (auto* areas = owner_character()->FindComponent<Gravity>()) areas->RequestGravityArea(this, k);
    return true;
  }
  return CharacterComponentForBattleStateBehavior::HandleBehaviorEventBlock(category, name, k, layer);
}

void ApplyGravityAreaFactors(Character* owner, const uint8_t* payload, uint32_t size) {
  if (owner == nullptr || payload == nullptr || size < braddan::kFactorsSize) return;
  auto* areas = owner->FindComponent<Gravity>();
  if (areas == nullptr) return;
  const BehaviorBlock k(payload, size);
  areas->caughtGravityFactor = k.F32(0);
  areas->caughtHorizontalFactor = k.F32(4);
}

}  // namespace app::actor
