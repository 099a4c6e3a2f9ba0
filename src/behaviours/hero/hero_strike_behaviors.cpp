// COMMON_KORRABASH_ATTACK, COMMON_SENSATION_WARP and FORM2_CLAIRVOYANCE_SNIPE.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actor_world_hooks.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "actors/status/actor_status.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/hero_behaviors.h"
#include "behaviours/locomotion/jump_locomotion.h"
#include "behaviours/locomotion/strafe_locomotion.h"
#include "characters/character_links.h"
#include "collision/collision_records.h"
#include "engine/core/engine_heaps.h"
#include "entity/core/entity_operations.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"

namespace app::actor::behaviors::hero {

namespace {
using KorrabashWork = Tobren::BehaviorWorkForCommonKorrabashAttack;
using WarpWork = Tobren::BehaviorWorkForCommonSensationWarp;
using Strafe = BehaviorWorkForStrafeLocomotion;
constexpr uint32_t kSnipeAllocator = 5;
// Ids looked up under one hold of the id table's lock.
constexpr uint32_t kLookupBatch = 64;
// The game camera's slot in the game cameras' manager.
constexpr uint32_t kGameCamera = 0;

Tobren* AsTobren(CharacterComponentForStateBehavior* c) { return static_cast<Tobren*>(c); }

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// A character's move collision values: radius r, middle height h, margin m and its three
// query masks; false without one.
struct BodyCollision {
  float r = 0.0f, h = 0.0f, m = 0.0f;
  uint32_t mask_a = 0, mask_b = 0, mask_c = 0;
  float ground = 0.0f;
};
bool CollisionOf(const Actor* a, BodyCollision* out) {
  const core::EntityMove* move = MoveOf(a);
  if (move == nullptr || move->collision == nullptr) return false;
  const auto& w = move->collision->worker;
  out->r = w.radius, out->h = w.height, out->m = w.skin;
  out->mask_a = w.ground_mask, out->mask_b = w.wall_mask, out->mask_c = w.exclude_mask;
  out->ground = w.ground.point[1];
  return true;
}

// Moves the hero through his move (no teleport), or places the actor directly.
void PlaceThroughMove(Character* owner, const float p[3]) {
  if (core::EntityMove* m = MoveOf(owner)) {
    m->SetPosition(p, false);
  } else {
    core::SetActorPosition(owner, p);
  }
}

void ReleaseKorrabashHold(Character* owner, KorrabashWork* w) {
  if ((w->moveHeld & KorrabashWork::kMoveHeld) == 0) return;
  w->moveHeld &= static_cast<uint8_t>(~KorrabashWork::kMoveHeld);
  if (owner->status != nullptr) owner->status->SetStatusFlags(false, ActorStatus::kInvulnerableBehaviour);
  if (core::EntityMove* m = MoveOf(owner)) {
    SetBit(m->no_gravity, kBehaviorSuspendBit, false);
    if (w->riseMode == 2 && m->collision != nullptr) {
      SetBit(m->collision->no_ground, kBehaviorSuspendBit, false);
      m->collision->SetWallSwitch(kBehaviorSuspendBit, false);
    }
    if (m->contact != nullptr) SetBit(m->contact->disabled, kBehaviorSuspendBit, false);
  }
}

bool UpdateKorrabash(CharacterComponentForStateBehavior* c, float step) {
  Tobren* t = AsTobren(c);
  KorrabashWork* w = t->TobrenWorkAs<KorrabashWork>();
  if (w == nullptr) return false;
  Character* owner = c->owner_character();
  core::EntityMove* m = MoveOf(owner);
  if (AttackWork* attack = t->BattleWorkAs<AttackWork>()) UpdateAttackWork(t, step, attack);
  if (w->riseMode == 1 && (w->moveHeld & KorrabashWork::kMoveHeld) == 0) {
    w->moveHeld |= KorrabashWork::kMoveHeld;
    if (owner->status != nullptr) owner->status->SetStatusFlags(true, ActorStatus::kInvulnerableBehaviour);
    if (m != nullptr) {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      m->SetVelocity(zero, true);
      SetBit(m->no_gravity, kBehaviorSuspendBit, true);
      if (m->contact != nullptr) SetBit(m->contact->disabled, kBehaviorSuspendBit, true);
    }
  }
  if (w->riseStep == 1) {
    const float* p = owner->position();
    const float target[3] = {p[0], p[1] + w->riseHeight, p[2]};
    // A measured rise is a placement: the character's cloth starts again where it lands.
    if (w->riseMode == 2) owner->warp_request = 1;
    if (w->riseMode == 2 && m != nullptr) {
      m->SetPosition(target, false);
    } else {
      core::SetActorPosition(owner, target);
    }
    w->riseStep = 2;
  }
  if (w->riseMode == 1) {
    const float* p = owner->position();
    std::memcpy(w->returnPoint, p, sizeof w->returnPoint);
    BodyCollision body;
    float above = 0.0f, s = 1.0f, b = 0.0f;
    const bool has_body = CollisionOf(owner, &body);
    if (has_body) {
      above = p[1] - body.ground;
      s = 0.75f * (body.m + body.r);
      b = 2.0f * body.r + body.h;
    }
    const float want = std::fmax(w->riseHeights[0], w->riseHeights[1]);
    const float distance = want - above - 0.5f * s;
    if (distance <= 0.0f) {
      w->riseHeight = 0.0f;
      w->riseMode = 2;
    } else {
      bool hit = false;
      zk::CollisionHitRecord record;
      if (TerrainCollisionWorld* world = GetTerrainCollisionWorld()) {
        const float start[3] = {p[0], p[1] + b + s, p[2]};
        const float delta[3] = {0.0f, distance, 0.0f};
        core::CollisionMeshQuery q;
        q.include_mask = has_body ? body.mask_b : 0xFFFFFFFFu;
        q.exclude_mask = has_body ? body.mask_c : 0u;
        hit = core::PickCollisionMeshes(*world, start, delta, s, q, &record);
      }
      if (hit) {
        w->riseMode = 3;
        // The record holds the squared distance from the sweep's origin to the hit. The
        // margin's sign is the data's.
        w->riseHeight = std::sqrt(record.time) + w->riseHeights[2];
      } else {
        w->riseHeight = w->riseHeights[1] - above;
        w->riseMode = 2;
      }
    }
  }
  if (w->riseStep == 3) {
    ReleaseKorrabashHold(owner, w);
    owner->warp_request = 1;
    core::SetActorPosition(owner, w->returnPoint);
    if (m != nullptr) m->SetPosition(w->returnPoint, true);
    w->riseStep = 4;
  }
  return false;
}

void ExitKorrabash(CharacterComponentForStateBehavior* c) {
  Tobren* t = AsTobren(c);
  if (AttackWork* attack = t->BattleWorkAs<AttackWork>()) EndAttackWork(t, attack);
  if (KorrabashWork* w = t->TobrenWorkAs<KorrabashWork>()) ReleaseKorrabashHold(c->owner_character(), w);
}

bool UpdateWarp(CharacterComponentForStateBehavior* c, float step) {
  Tobren* t = AsTobren(c);
  WarpWork* w = t->TobrenWorkAs<WarpWork>();
  if (AttackWork* attack = t->BattleWorkAs<AttackWork>()) UpdateAttackWork(t, step, attack);
  if (w == nullptr || (w->warpFlags & WarpWork::kGo) == 0) return false;
  WarpBesideTarget(t, w->warpTarget, w->warpDistance + w->warpTargetReach, w->warpTargetHeight);
  return true;
}

void ExitWarp(CharacterComponentForStateBehavior* c) {
  Tobren* t = AsTobren(c);
  EndAttackWork(t, t->BattleWorkAs<AttackWork>());
}

// The snipe's aim point: the reticle's target point (or its live target shape), or the
// default aim distance along the forward axis from the eye without a reticle.
void SnipeAimPoint(Character* owner, const float eye[3], float out[3]) {
  if (const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>()) {
    if (!FindTargetShapePosition(reticle->target_shape_id, out)) std::memcpy(out, reticle->target_point, sizeof(float) * 3);
    return;
  }
  const app::system::Database* database = GetCharacterDatabase();
  const float distance = database != nullptr ? database->GetGameSystemParams().general.default_aim_distance() : 0.0f;
  float f[3];
  GetActorForwardAxis(owner, f);
  for (int i = 0; i < 3; ++i) out[i] = eye[i] + f[i] * distance;
}

void Normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

float HalfBodyHeight(const Character* c) {
  BodyCollision body;
  if (CollisionOf(c, &body)) return (2.0f * body.r + body.h) * 0.5f;
  return BodyHeightOf(c) * 0.5f;
}

// The up axis of an actor: its root node's rotation (a unit quaternion; the root hangs
// under no parent) applied to (0, 1, 0). It sits beside the position, so the snipe's
// pass over many targets reads one line of each.
void UpAxis(const Actor* a, float out[3]) {
  const qor::math::Quaternion& q = a->control_node.rotation;
  out[0] = 2.0f * (q.x * q.y - q.w * q.z);
  out[1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  out[2] = 2.0f * (q.y * q.z + q.w * q.x);
}

bool UpdateSnipe(CharacterComponentForStateBehavior* c, float step) {
  Tobren* t = AsTobren(c);
  SnipeWork* w = t->TobrenWorkAs<SnipeWork>();
  if (AttackWork* attack = t->BattleWorkAs<AttackWork>()) UpdateAttackWork(t, step, attack);
  if (w == nullptr) return false;
  Character* owner = c->owner_character();
  if ((w->snipeFlags & SnipeWork::kFire) == 0) {
    if (t->primary_work != nullptr && t->primary_work->IsA(&Strafe::kTypeTag))
      AlignToCamera(t, static_cast<Strafe*>(t->primary_work), false, step);
    return false;
  }
  if ((w->snipeFlags & SnipeWork::kCollected) == 0) {
    CollectSnipeTargets(owner, w);
    w->snipeFlags |= SnipeWork::kCollected;
  }
  StrikeSnipeTargets(t, w);
  return false;
}

void ExitSnipe(CharacterComponentForStateBehavior* c) {
  Tobren* t = AsTobren(c);
  if (SnipeWork* w = t->TobrenWorkAs<SnipeWork>()) FreeSnipeTargets(w);
  EndAttackWork(t, t->BattleWorkAs<AttackWork>());
  if (t->primary_work != nullptr && t->primary_work->IsA(&Strafe::kTypeTag))
    StopStrafeLookIK(t, static_cast<Strafe*>(t->primary_work));
}
}  // namespace

// Whether normalise(d) . aim > cone for a unit aim, without the square root: the sign of
// d . aim and its square against cone^2 |d|^2. A zero d counts as the zero direction.
static bool InsideCone(const float d[3], const float aim[3], float cone) {
  const float dot = d[0] * aim[0] + d[1] * aim[1] + d[2] * aim[2];
  const float bound = cone * cone * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return cone >= 0.0f ? dot > 0.0f && dot * dot > bound : dot >= 0.0f || dot * dot < bound;
}

void CollectSnipeTargets(Character* owner, SnipeWork* w) {
  const ActorIdList list = LockWorldActorList();
  if (list.count != 0 && list.ids != nullptr) {
    void* block = zk::AllocatorAt(kSnipeAllocator)->Allocate(uint64_t{list.count} * sizeof(uint32_t), 4);
    // A failed allocation collects nothing: the snipe then strikes no one.
    w->targetIds = static_cast<uint32_t*>(block);
    core::Entity* found[kLookupBatch];
    for (uint32_t at = 0; w->targetIds != nullptr && at < list.count; at += kLookupBatch) {
      const uint32_t n = std::min(kLookupBatch, list.count - at);
      core::FindActorsById(list.ids + at, n, found);
      for (uint32_t i = 0; i < n; ++i) {
        auto* a = static_cast<Actor*>(found[i]);
        if (a == nullptr || a == owner || !a->HasTypeName(Character::kTypeHash)) continue;
        const CharacterStatus* status = static_cast<Character*>(a)->character_status();
        if (status == nullptr || status->IsDead()) continue;
        w->targetIds[w->targetCount++] = list.ids[at + i];
      }
    }
  }
  UnlockWorldActorList(list);
}

void StrikeSnipeTargets(Tobren* component, SnipeWork* w) {
  if (w->targetCount == 0) return;
  Character* owner = component->owner_character();
  float up[3];
  UpAxis(owner, up);
  const float half = HalfBodyHeight(owner);
  const float* p = owner->position();
  const float eye[3] = {p[0] + up[0] * half, p[1] + up[1] * half, p[2] + up[2] * half};
  float aim[3];
  SnipeAimPoint(owner, eye, aim);
  for (int i = 0; i < 3; ++i) aim[i] -= eye[i];
  Normalise(aim);
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  CharacterStatus* own = owner->character_status();
  core::Entity* found[kLookupBatch];
  // The ids are taken from the end; each batch looks its ids up again at once.
  while (w->targetCount > 0) {
    const uint32_t n = std::min(kLookupBatch, w->targetCount);
    const uint32_t first = w->targetCount - n;
    core::FindActorsById(w->targetIds + first, n, found);
    for (uint32_t k = n; k-- > 0;) {
      --w->targetCount;
      auto* a = static_cast<Actor*>(found[k]);
      if (a == nullptr || !a->HasTypeName(Character::kTypeHash)) continue;
      auto* target = static_cast<Character*>(a);
      float tu[3];
      UpAxis(target, tu);
      const float th = HalfBodyHeight(target);
      const float* q = target->position();
      const float centre[3] = {q[0] + tu[0] * th, q[1] + tu[1] * th, q[2] + tu[2] * th};
      const float way[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
      if (!InsideCone(way, aim, w->coneCos)) continue;
      if (world != nullptr) {
        core::CollisionMeshQuery line;
        std::memcpy(line.direction, way, sizeof way);
        line.include_mask = 0xD;
        line.exclude_mask = 0x300;
        if (core::RaycastCollisionMeshes(*world, eye, line, nullptr)) continue;
      }
      if (own != nullptr)
        own->AddInstantAttackSphereOn(target->character_status(), centre, BodyRadiusOf(target), 0, w->snipeAttack);
    }
  }
}

void FreeSnipeTargets(SnipeWork* w) {
  if (w->targetIds != nullptr) zk::AllocatorAt(kSnipeAllocator)->Free(w->targetIds);
  w->targetIds = nullptr;
  w->targetCount = 0;
}

void EnterKorrabashAttack(Tobren* component) {
  component->PlaceTobrenWork<KorrabashWork>();
  AttackWork* attack = component->PlaceBattleWork<AttackWork>();
  if (MoveOf(component->owner_character()) == nullptr) return;
  SetUpAttackWork(component, attack, false, false);
  component->update_function = &UpdateKorrabash;
  component->exit_function = &ExitKorrabash;
}

void EnterSensationWarp(Tobren* component) {
  WarpWork* w = component->PlaceTobrenWork<WarpWork>();
  AttackWork* attack = component->PlaceBattleWork<AttackWork>();
  Character* owner = component->owner_character();
  const auto* reticle = owner->FindComponent<CharacterComponentForTargetingReticle>();
  core::EntityMove* m = MoveOf(owner);
  if (reticle == nullptr || m == nullptr) return;
  std::memcpy(w->warpTarget, owner->position(), sizeof w->warpTarget);
  if (reticle->target_actor_id != 0) {
    auto* a = static_cast<Actor*>(core::FindActorById(reticle->target_actor_id));
    if (a != nullptr && a->HasTypeName(Character::kTypeHash)) {
      std::memcpy(w->warpTarget, a->position(), sizeof w->warpTarget);
      const core::EntityMove* tm = MoveOf(a);
      w->warpTargetReach = tm != nullptr && tm->contact != nullptr ? tm->contact->radius : 0.0f;
      BodyCollision body;
      w->warpTargetHeight = CollisionOf(a, &body) ? 2.0f * body.r + body.h : 0.0f;
    }
  }
  SetUpAttackWork(component, attack, false, false);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  m->SetVelocity(zero, true);
  component->update_function = &UpdateWarp;
  component->exit_function = &ExitWarp;
}

void EnterClairvoyanceSnipe(Tobren* component) {
  component->PlaceTobrenWork<SnipeWork>();
  AttackWork* attack = component->PlaceBattleWork<AttackWork>();
  Strafe* strafe = TakeStrafeWork(component);
  SetUpAttackWork(component, attack, false, false);
  ToggleStrafeLookIK(component, strafe);
  component->update_function = &UpdateSnipe;
  component->exit_function = &ExitSnipe;
}

void WarpBesideTarget(Tobren* component, const float target[3], float distance, float height) {
  Character* owner = component->owner_character();
  BodyCollision body;
  const bool has_body = CollisionOf(owner, &body);
  core::CollisionMeshQuery line, capsule;
  line.include_mask = has_body ? (body.mask_a | body.mask_b) : 0xFFFFFFFFu;
  line.exclude_mask = has_body ? body.mask_c : 0u;
  capsule.include_mask = has_body ? body.mask_b : 0xFFFFFFFFu;
  capsule.exclude_mask = has_body ? body.mask_c : 0u;
  const float radius = body.m + body.r;
  const float axis[3] = {0.0f, 2.0f * body.r + body.h - 2.0f * radius, 0.0f};
  const core::EntityMove* m = MoveOf(owner);
  if (m != nullptr && m->contact != nullptr) distance += m->contact->radius;
  const float* p = owner->position();
  float offset[3] = {p[0] - target[0], 0.0f, p[2] - target[2]};
  const float l = std::sqrt(offset[0] * offset[0] + offset[2] * offset[2]);
  if (l > 0.0f) {
    offset[0] = offset[0] / l * distance;
    offset[2] = offset[2] / l * distance;
  } else {
    offset[0] = offset[2] = 0.0f;
  }
  const float eye[3] = {target[0], target[1] + height * 0.5f, target[2]};
  TerrainCollisionWorld* world = GetTerrainCollisionWorld();
  float candidate[3];
  float face[3];
  bool free = false;
  for (int k = 0; k < 4 && !free; ++k) {
    for (int i = 0; i < 3; ++i) candidate[i] = target[i] + offset[i];
    free = true;
    if (world != nullptr) {
      std::memcpy(line.direction, offset, sizeof offset);
      free = !core::RaycastCollisionMeshes(*world, eye, line, nullptr) &&
             !core::PickCollisionMeshes(*world, candidate, axis, radius, capsule, nullptr);
    }
    if (!free) {
      // A quarter turn about the vertical axis (cos 0, sin 1).
      const float x = offset[0], z = offset[2];
      offset[0] = z;
      offset[2] = -x;
    }
  }
  if (free) {
    for (int i = 0; i < 3; ++i) face[i] = target[i] - candidate[i];
  } else {
    candidate[0] = target[0], candidate[1] = target[1] + height, candidate[2] = target[2];
    for (int i = 0; i < 3; ++i) face[i] = candidate[i] - p[i];
  }
  if (std::fabs(face[0]) > kTiny || std::fabs(face[1]) > kTiny || std::fabs(face[2]) > kTiny) {
    SetActorYaw(owner, std::atan2(face[0], face[2]));
    // The game camera takes up its state again from the new place and facing, without a
    // blend from the old view.
    if (GameCameraLink* cameras = GetGameCameraLink()) cameras->StartCameraTransition(kGameCamera, 0.0f);
  }
  owner->warp_request = 1;
  PlaceThroughMove(owner, candidate);
}

bool AvoidChainAvailable(CharacterComponentForBattleStateBehavior* component) {
  using AvoidWork = CharacterComponentForBattleStateBehavior::BehaviorWorkForAvoid;
  const AvoidWork* avoid = component->BattleWorkAs<AvoidWork>();
  Character* owner = component->owner_character();
  const CharacterStatus* status = owner->character_status();
  if (avoid == nullptr || status == nullptr || status->handler == nullptr) return false;
  // The ability holder's limit of kind 6: ability value 6, while it is above 0.
  const float limit = status->ability_values[5];
  if (!(limit > 0.0f)) return false;
  if (GetTobrenExtraModeControl(owner) == nullptr) return false;
  if (!(static_cast<float>(avoid->chain) < limit)) return false;
  if (!owner->HasTag(kAvoidChainTag)) return false;
  return owner->IsActionAllowed(1);
}

}  // namespace app::actor::behaviors::hero
