#include "behaviours/warp_placement.h"

#include <cmath>
#include <cstring>

#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/collision_world/collision_world_queries.h"
#include "actors/target_search.h"
#include "behaviours/action_world_link.h"
#include "behaviours/behavior_support.h"
#include "characters/point_pickers.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using namespace behaviors;

namespace {
// A live character target: found, a character, its status not dead.
Character* LiveCharacter(uint32_t id) {
  if (id == 0) return nullptr;
  auto* a = static_cast<Actor*>(core::FindActorById(id));
  if (a == nullptr || !a->HasTypeName(Character::kTypeHash)) return nullptr;
  auto* c = static_cast<Character*>(a);
  if (c->character_status() != nullptr && c->character_status()->IsDead()) return nullptr;
  return c;
}

// The ring's slot count and preferred count as the search may use them: at most the
// 32 slots usedSlots can mark, and never more preferred slots than slots.
uint32_t UsableSlots(const ApproachWarpWork* w) { return w->slotCount < kMaxWarpSlots ? w->slotCount : kMaxWarpSlots; }
uint32_t UsablePreferred(const ApproachWarpWork* w) {
  const uint32_t n = UsableSlots(w);
  return w->preferredSlots < n ? w->preferredSlots : n;
}
}  // namespace

void RingSlotDirection(const float base[3], uint32_t slot, uint32_t slot_count, float out[3]) {
  float a = static_cast<float>((slot + 1) >> 1) * qor::math::kTwoPi / static_cast<float>(slot_count);
  if ((slot & 1u) != 0) a = -a;
  const float c = std::cos(a), s = std::sin(a);
  out[0] = base[0] * c + base[2] * s;
  out[1] = 0.0f;
  out[2] = base[2] * c - base[0] * s;
}

void SetUpApproachWarpWork(CharacterComponentForBattleStateBehavior*, ApproachWarpWork* work, uint32_t landing_kind,
                           uint32_t option) {
  work->flags &= static_cast<uint8_t>(~ApproachWarpWork::kHasTarget);
  work->targetActorId = 0;
  work->landingKind = landing_kind;
  work->option = option;
}

bool UpdateApproachWarp(CharacterComponentForBattleStateBehavior* component, float elapsed, ApproachWarpWork* work,
                        bool snap) {
  Character* owner = component->owner_character();
  const float* own = owner->position();
  std::memcpy(work->point, own, sizeof work->point);
  work->flags &= static_cast<uint8_t>(~ApproachWarpWork::kHasTarget);
  if (auto* t = owner->FindComponent<ActorComponentForActionTarget>(); t != nullptr && t->has_target) {
    if (t->target_actor_id == 0) {
      std::memcpy(work->point, t->target_point, sizeof work->point);
      work->flags |= ApproachWarpWork::kHasTarget;
    } else if (LiveCharacter(t->target_actor_id) != nullptr) {
      work->targetActorId = t->target_actor_id;
      work->flags |= ApproachWarpWork::kHasTarget;
    }
  }
  if ((work->flags & ApproachWarpWork::kCounting) == 0) return false;
  work->countdown -= elapsed;
  if (work->countdown > 0.0f) return false;
  if ((work->flags & ApproachWarpWork::kHasTarget) == 0) return true;
  Character* target = LiveCharacter(work->targetActorId);
  if (work->targetActorId != 0) {
    const float* p = work->landingKind == 0 && target != nullptr ? target->position() : own;
    if (work->landingKind == 0 || work->landingKind == 1) std::memcpy(work->point, p, sizeof work->point);
  }
  float base[3] = {0.0f, 0.0f, 0.0f};
  if (work->landingKind == 0) {
    const auto* bind = owner->FindComponent<ActorComponentForBindCamera>();
    if (bind != nullptr && bind->camera_mode != ActorComponentForBindCamera::kUnbound) {
      if (!GetViewCameraForward(base)) base[0] = base[1] = base[2] = 0.0f;
    } else {
      for (int i = 0; i < 3; ++i) base[i] = work->point[i] - own[i];
    }
  } else if (work->landingKind == 1 && target != nullptr) {
    for (int i = 0; i < 3; ++i) base[i] = target->position()[i] - own[i];
  }
  base[1] = 0.0f;
  const float l = std::sqrt(base[0] * base[0] + base[2] * base[2]);
  if (l > kTiny) {
    base[0] /= l, base[2] /= l;
  } else {
    GetActorForwardAxis(owner, base);
    base[1] = 0.0f;
  }
  const float old[3] = {work->point[0], work->point[1], work->point[2]};
  const uint32_t slots = UsableSlots(work);
  const uint32_t preferred = UsablePreferred(work);
  if (!FindRandomLandingPoint(component, work, base, 0, preferred, snap)) {
    if (work->landingKind != 0 || preferred == slots) return true;
    if (!FindRandomLandingPoint(component, work, base, preferred, slots - preferred, snap)) return true;
  }
  work->arrivalYaw = std::atan2(old[0] - work->point[0], old[2] - work->point[2]);
  work->flags |= ApproachWarpWork::kFound;
  return true;
}

bool FindRandomLandingPoint(CharacterComponentForBattleStateBehavior* component, ApproachWarpWork* work,
                            const float base[3], uint32_t first, uint32_t count, bool snap) {
  const uint32_t slots = UsableSlots(work);
  // No ring, nothing to try, or slots past the ring: nothing is found (a ring of no
  // slots would divide by zero).
  if (count == 0 || slots == 0 || first >= slots) return false;
  if (count > slots - first) count = slots - first;
  Character* owner = component->owner_character();
  core::CollisionMeshWorld* world = GetTerrainCollisionWorld();
  if (world == nullptr) return false;
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  const float c[3] = {work->point[0], work->point[1], work->point[2]};
  const float cy = c[1] + work->heightOffset;
  const float radius = work->ringRadiusMin + (work->ringRadiusMax - work->ringRadiusMin) * random.NextFloat();
  const float half_height = BodyHeightOf(owner) * 0.5f;
  uint32_t slot = first + random.NextU32() % count;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t bit = 1u << (slot % kMaxWarpSlots);
    if ((work->usedSlots & bit) == 0) {
      work->usedSlots |= bit;
      float d[3];
      RingSlotDirection(base, slot, slots, d);
      const float p[3] = {c[0] + d[0] * radius, cy, c[2] + d[2] * radius};
      const float from[3] = {c[0], cy + half_height, c[2]};
      core::CollisionMeshQuery ray;
      ray.direction[0] = d[0] * radius;
      ray.direction[2] = d[2] * radius;
      ray.include_mask = kWarpIncludeMask;
      ray.exclude_mask = kWarpExcludeMask;
      if (!core::RaycastCollisionMeshes(*world, from, ray, nullptr)) {
        zk::CollisionHitRecord ground;
        const float height =
            SweepSphereAgainstWorld(*world, p, half_height, kWarpIncludeMask, kWarpExcludeMask, &ground);
        // Walkable ground: a hit on a mesh of the ground category (bit 0).
        if (height != kNoGroundHeight && ground.hit != 0 && (ground.mesh_category & 1u) != 0) {
          work->point[0] = p[0];
          work->point[1] = snap ? height : p[1];
          work->point[2] = p[2];
          return true;
        }
      }
    }
    ++slot;
    if (slot == first + count) slot = first;
  }
  return false;
}

bool FinishWarpMove(CharacterComponentForBattleStateBehavior* component, ApproachWarpWork* work) {
  Character* owner = component->owner_character();
  if ((work->flags & ApproachWarpWork::kFound) != 0) {
    owner->warp_request = 1;
    if (core::EntityMove* m = MoveOf(owner)) {
      m->SetPosition(work->point, false);
    } else {
      core::SetActorPosition(owner, work->point);
    }
    SetActorYaw(owner, work->arrivalYaw);
  } else if (auto* action = owner->FindComponent<ActorComponentForStandardAction>()) {
    action->warp_failed = 1;
  }
  return true;
}

namespace {
// The action target's position: its point, or its actor's position (the owner's own
// when that actor is gone or not a character).
void ActionTargetPosition(const Character* owner, const ActorComponentForActionTarget* t, float out[3]) {
  const float* p = t->target_point;
  if (t->target_actor_id != 0) {
    auto* a = static_cast<const Actor*>(core::FindActorById(t->target_actor_id));
    p = a != nullptr && a->HasTypeName(Character::kTypeHash) ? a->position() : owner->position();
  }
  std::memcpy(out, p, 3 * sizeof(float));
}
}  // namespace

bool PickLocationWarpPoint(CharacterComponentForBattleStateBehavior* component, LocationWarpWork* work,
                           uint32_t kind, bool raised) {
  Character* owner = component->owner_character();
  std::memcpy(work->point, owner->position(), sizeof work->point);
  const auto* location = owner->FindComponent<CharacterComponentForActionDataLocation>();
  if (kind >= CharacterComponentForActionDataLocation::kKindCount) return false;
  uint32_t n = 0;
  if (location != nullptr)
    n = kind == 2 ? location->point_count[0] + location->point_count[1] : location->point_count[kind];
  auto* target = owner->FindComponent<ActorComponentForActionTarget>();
  if (n == 0 || target == nullptr || target->has_target == 0) return false;
  float height = -1.0f;
  if (raised) {
    const core::EntityMove* m = MoveOf(owner);
    if (m != nullptr && m->collision != nullptr)
      height = (2.0f * m->collision->worker.radius + m->collision->worker.height) * 0.5f;
  }
  // The points go into the calling thread's scratch memory, given back when the scope ends.
  qor::memory::ScratchScope scratch;
  float* points = scratch.AllocateArray<float>(3 * static_cast<uint64_t>(n));
  if (points == nullptr) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t k = kind, index = i;
    if (kind == 2) {
      k = i < location->point_count[0] ? 0 : 1;
      index = k == 0 ? i : i - location->point_count[0];
    }
    if (!location->GetPoint(k, index, points + 3 * static_cast<uint64_t>(i))) return false;
  }
  float to[3];
  ActionTargetPosition(owner, target, to);
  if (!PickReachablePoint(target, owner->position(), to, points, n, 0, 0, height)) return false;
  std::memcpy(work->point, target->destination_point, sizeof work->point);
  return true;
}

void StartLocationWarpMove(CharacterComponentForBattleStateBehavior* component, LocationWarpWork* work) {
  Character* owner = component->owner_character();
  owner->warp_request = 1;
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetPosition(work->point, true);
  } else {
    core::SetActorPosition(owner, work->point);
  }
  if (const auto* target = owner->FindComponent<ActorComponentForActionTarget>()) {
    float t[3];
    ActionTargetPosition(owner, target, t);
    SetActorYaw(owner, std::atan2(t[0] - work->point[0], t[2] - work->point[2]));
  }
}

}  // namespace app::actor
