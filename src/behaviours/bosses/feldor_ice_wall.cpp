#include "behaviours/bosses/feldor_ice_wall.h"

#include <cmath>

#include "actors/actor_component.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/action_world_link.h"
#include "behaviours/attack_work.h"
#include "behaviours/behavior_support.h"
#include "behaviours/bosses/boss_points.h"
#include "characters/attack/attack_object.h"
#include "characters/attack/attack_object_container.h"
#include "characters/character.h"
#include "collision/pairs/primitive_frames.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"

namespace app::actor {

using IceWall = CharacterFeldorComponentForIceWall;
using Icicle = CharacterFeldorComponentForIcicle;

const zk::TypeTag IceWall::kTypeTag{"app::actor::CharacterFeldorComponentForIceWall"};
const zk::TypeTag Icicle::kTypeTag{"app::actor::CharacterFeldorComponentForIcicle"};

namespace {
constexpr uint32_t kShuffleSwaps = 40;

Actor* FindActor(uint32_t id) {
  core::Entity* e = id != 0 ? core::FindActorById(id) : nullptr;
  return e != nullptr && e->HasTypeHash(Actor::kTypeHash) ? static_cast<Actor*>(e) : nullptr;
}

void SetPieceRaised(Actor* piece, bool raised) {
  auto* action = piece != nullptr ? piece->FindComponent<ActorComponentForStandardAction>() : nullptr;
  if (action == nullptr) return;
  if (raised) {
    action->flag_word = (action->flag_word & ~feldor::kPieceLowered) | feldor::kPieceRaised;
  } else {
    action->flag_word = (action->flag_word & ~feldor::kPieceRaised) | feldor::kPieceLowered;
  }
}

bool IsPieceBroken(const Actor* piece) {
  GimmickFinder* finder = GetGimmickFinder();
  return finder != nullptr && finder->IsGimmickBroken(piece);
}
}  // namespace

// Ice wall ---------------------------------------------------------------------------------

IceWall::CharacterFeldorComponentForIceWall(Character* boss) : CharacterExtraComponent(kRoleKey, kOrderIceWall), owner(boss) {}

IceWall::~CharacterFeldorComponentForIceWall() {
  for (auto& g : pieces) {
    for (PieceRecord& r : g) SetPieceRaised(FindActor(r.pieceActorId), false);
  }
}

void IceWall::Step(Character&, float step, bool dead) {
  if (enabled == 0) return;
  if (dead) ShatterIceWall();
  UpdateIceWall(step);
}

void IceWall::GatherIceWallPieces(const float centre[3]) {
  ready = 0;
  GimmickFinder* finder = GetActionWorldLink() != nullptr ? GetGimmickFinder() : nullptr;
  if (finder == nullptr) return;
  Actor* found[kGatherLimit] = {};
  uint32_t n = finder->FindGimmicksByActionId(feldor::kIceWallPiece, centre, feldor::kGatherRadius, found, kGatherLimit);
  if (n > kGatherLimit) n = kGatherLimit;
  uint32_t counts[kGroupCount] = {};
  for (uint32_t i = 0; i < n; ++i) {
    if (found[i] == nullptr) continue;
    const uint8_t g = finder->GetGimmickGroup(found[i]);
    // Groups other than 0 and 1 have no records, and a full group takes no more pieces.
    if (g >= kGroupCount || counts[g] >= kGroupSize) continue;
    PieceRecord& r = pieces[g][counts[g]++];
    r.pieceActorId = core::AcquireActorId(found[i]);
    r.pieceState = kLowerRequested;
    r.pieceDelay = 0.0f;
  }
  qor::util::ThreadRandom& random = qor::util::ThreadRandom::Get();
  for (uint32_t g = 0; g < kGroupCount; ++g) {
    const uint32_t count = counts[g];
    if (count < 2) continue;
    for (uint32_t k = 0; k < kShuffleSwaps; ++k) {
      const uint32_t a = random.NextU32() % count;
      const uint32_t b = random.NextU32() % count;
      const PieceRecord t = pieces[g][a];
      pieces[g][a] = pieces[g][b];
      pieces[g][b] = t;
    }
  }
}

bool IceWall::AllPiecesPresent() const {
  for (const auto& g : pieces) {
    for (const PieceRecord& r : g) {
      if (r.pieceActorId == 0) continue;
      Actor* piece = FindActor(r.pieceActorId);
      if (piece == nullptr || piece->ReadDisableWord() != 0 ||
          piece->FindComponent<ActorComponentForStandardAction>() == nullptr) {
        return false;
      }
    }
  }
  return true;
}

IceWall::PieceBox IceWall::MakePieceBox(const float piece_position[3], float piece_yaw, float width) {
  const float s = std::sin(piece_yaw), c = std::cos(piece_yaw);
  qor::math::Matrix34 box{};
  box.m[0][0] = c, box.m[0][2] = s, box.m[0][3] = piece_position[0];
  box.m[1][1] = 1.0f, box.m[1][3] = 4.0f;
  box.m[2][0] = -s, box.m[2][2] = c, box.m[2][3] = piece_position[2];
  // The turn of each row's second and third elements (the basis about its own x axis) by
  // 0: the box keeps its basis.
  qor::math::RotateBasisAboutLocalX(box, 0.0f);
  PieceBox out;
  zk::geometry::MakeFrame(box, out.frame);
  out.half[0] = 1.5f * width, out.half[1] = 4.0f, out.half[2] = width;
  out.reach = std::sqrt(out.half[0] * out.half[0] + out.half[2] * out.half[2]);
  return out;
}

IceWall::CharacterCircle IceWall::MakeCircle(const Actor& character) {
  CharacterCircle circle{{character.position()[0], 0.0f, character.position()[2]}, 0.0f};
  if (const core::EntityMove* m = behaviors::MoveOf(&character); m != nullptr && m->collision != nullptr) {
    circle.radius = (m->collision->worker.radius + m->collision->worker.skin) * 0.5f;
  }
  return circle;
}

bool IceWall::Touches(const PieceBox& box, const CharacterCircle& circle) {
  // The sphere's centre lies on the box's bottom face: beyond the rectangle's bounding
  // circle (plus the radius) nothing can touch, and the exact test is spared.
  const float dx = circle.centre.x - box.frame.rigid.m[0][3], dz = circle.centre.z - box.frame.rigid.m[2][3];
  const float limit = box.reach + circle.radius;
  if (dx * dx + dz * dz > limit * limit) return false;
  return zk::TestBoxSphereFrame(box.frame, box.half, circle.centre, circle.radius, nullptr);
}

bool IceWall::IsPieceClear(const Actor& character, const float piece_position[3], float piece_yaw, float width) {
  return !Touches(MakePieceBox(piece_position, piece_yaw, width), MakeCircle(character));
}

void IceWall::CollectCharacters() {
  characters_collected_ = true;
  characters_.clear();
  const ActorIdList list = LockWorldActorList();
  for (uint32_t i = 0; i < list.count; ++i) {
    core::Entity* e = core::FindActorById(list.ids[i]);
    if (e == nullptr || !e->HasTypeHash(Character::kTypeHash) || e->ReadDisableWord() != 0) continue;
    characters_.push_back(MakeCircle(*static_cast<Actor*>(e)));
  }
  UnlockWorldActorList(list);
}

void IceWall::StepPiece(PieceRecord& r, float step, Character* player) {
  Actor* piece = FindActor(r.pieceActorId);
  if (r.pieceState == kRaiseRequested) {
    if (piece == nullptr) {
      r.pieceActorId = 0;
      return;
    }
    if (!IsPieceBroken(piece)) {
      if (!characters_collected_) CollectCharacters();
      const PieceBox box = MakePieceBox(piece->position(), piece->root_yaw(), 0.6f);
      bool blocked = false;
      for (const CharacterCircle& circle : characters_) {
        if (Touches(box, circle)) {
          blocked = true;
          break;
        }
      }
      if (blocked) {
        r.pieceState = kLowerRequested;  // it would trap a character
        return;
      }
    }
    SetPieceRaised(piece, true);
    r.pieceState = kRaised;
  }
  switch (r.pieceState) {
    case kRaised:
      if (piece != nullptr && (IsPieceBroken(piece) ||
                               (player != nullptr && !IsPieceClear(*player, piece->position(), piece->root_yaw(), 1.0f)))) {
        active = 1;
        r.pieceState = kLowerRequested;
      }
      break;
    case kShattering:
      r.pieceDelay -= step;
      active = 1;
      if (r.pieceDelay <= 0.0f) r.pieceState = kLowerRequested;
      break;
    case kLowerRequested:
      SetPieceRaised(piece, false);
      r.pieceState = kIdle;
      break;
    default:
      r.pieceState = kLowerRequested;
      break;
  }
}

void IceWall::UpdateIceWall(float step) {
  if (enabled == 0) return;
  if (gathered == 0) {
    GatherIceWallPieces(owner->home_position);
    gathered = 1;
  }
  if (ready == 0 && AllPiecesPresent()) ready = 1;
  if (ready == 0) return;
  active = 0;
  characters_collected_ = false;
  Character* player = GetActionWorldPlayer();
  for (auto& g : pieces) {
    for (PieceRecord& r : g) {
      if (r.pieceActorId == 0 || r.pieceState == kIdle) continue;
      StepPiece(r, step, player);
    }
  }
}

void IceWall::ShatterIceWall() {
  for (auto& g : pieces) {
    uint32_t k = 0;
    for (PieceRecord& r : g) {
      if (r.pieceState == kRaised) {
        r.pieceState = kShattering;
        r.pieceDelay = static_cast<float>(k++) * feldor::kShatterInterval;
        active = 1;
      } else {
        r.pieceState = kLowerRequested;
      }
    }
  }
}

void IceWall::RaiseIceWall() {
  ShatterIceWall();
  if (group >= kGroupCount || GetActionWorldLink() == nullptr) return;
  for (PieceRecord& r : pieces[group]) r.pieceState = kRaiseRequested;
}

bool IceWall::SetIceWallGroup(uint32_t value) {
  if (ready == 0) return false;
  group = value;
  return true;
}

void ApplyFeldorIceWallEnable(Character* owner, const uint8_t* payload, uint32_t size) {
  auto* wall = owner->FindComponent<IceWall>();
  if (wall != nullptr && size >= 1) wall->enabled = payload[0] != 0 ? 1 : 0;
}

// Icicles -----------------------------------------------------------------------------------

Icicle::CharacterFeldorComponentForIcicle(Character* boss) : CharacterExtraComponent(kRoleKey, kOrderIcicle), owner(boss) {}

Icicle::~CharacterFeldorComponentForIcicle() {
  for (AttackHandle& h : slots) {
    if (!h.null()) SetAttackObjectFlags(h, AttackObject::kFlagRelease);
    h = AttackHandle{};
  }
}

void Icicle::Step(Character&, float, bool dead) {
  if (anySpawned == 0) return;
  if (dead) {
    ReleaseAllIcicles();
    anySpawned = 0;
    return;
  }
  UpdateIcicles();
}

void Icicle::UpdateIcicles() {
  if (anySpawned == 0) return;
  bool alive = false;
  for (AttackHandle& h : slots) {
    if (h.null()) continue;
    if (FindAttackObjectNode(h) == nullptr) {
      h = AttackHandle{};
    } else {
      alive = true;
    }
  }
  if (alive) return;
  SetAttackObjectFlagsOf(core::AcquireActorId(owner), feldor::kIcicleShot, AttackObject::kFlagRelease);
  for (AttackHandle& h : slots) h = AttackHandle{};
  anySpawned = 0;
}

void Icicle::ReleaseAllIcicles() {
  SetAttackObjectFlagsOf(core::AcquireActorId(owner), feldor::kIcicleShot, AttackObject::kFlagRelease);
  for (AttackHandle& h : slots) h = AttackHandle{};
}

uint32_t Icicle::TakeSlot() {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (slots[i].null()) return i;
  }
  // The oldest: ties keep the lower slot; a vanished object reports the greatest age.
  uint32_t chosen = 0;
  float oldest = -1.0f;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const float age = GetAttackObjectAge(slots[i]);
    if (age > oldest) oldest = age, chosen = i;
  }
  if (oldest >= 0.0f) {
    SetAttackObjectFlags(slots[chosen], AttackObject::kFlagRelease);
    slots[chosen] = AttackHandle{};
  }
  return chosen;
}

void ThrowIcicle(CharacterComponentForBattleStateBehavior* component, BehaviorBlock k) {
  if (!k.Holds(feldor::kIcicleBlockSize)) return;
  AttackWork* work = component->BattleWorkAs<AttackWork>();
  if (work == nullptr) return;
  Character* boss = component->owner_character();
  if (const auto* action = boss->GetStandardActionComponent();
      action != nullptr && k.U8(48) != 0 && k.U8(49) != action->action_variant) {
    return;
  }
  if (auto* attack = boss->GetAttackActionComponent()) {
    if (attack->shots_left == 0) return;
    attack->shots_left -= 1;
  }
  auto* icicles = boss->FindComponent<Icicle>();
  const float origin_offset[3] = {k.F32(20), k.F32(24), k.F32(28)};
  float origin[3];
  behaviors::BoneOffsetPoint(boss, k.U32(4), origin_offset, origin);
  float target[3];
  uint32_t shape = 0;
  if (GetAttackWorkTargetPosition(component, target, work)) {
    shape = work->targetShapeId;
  } else {
    float forward[3];
    GetActorForwardAxis(boss, forward);
    for (int i = 0; i < 3; ++i) target[i] = origin[i] + forward[i] * k.F32(44);
  }
  float r[9];
  core::GetRotationMatrix(boss, r, true);
  const float a[3] = {k.F32(8), k.F32(12), k.F32(16)};
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = target[i] + r[3 * i] * a[0] + r[3 * i + 1] * a[1] + r[3 * i + 2] * a[2] - origin[i];
  float angles[3] = {0.0f, 0.0f, 0.0f};
  behaviors::AimPitchYaw(d, &angles[0], &angles[1]);
  const float offsets[3] = {k.F32(32), k.F32(36), k.F32(40)};
  if (std::fabs(offsets[0]) > behaviors::kTiny || std::fabs(offsets[1]) > behaviors::kTiny ||
      std::fabs(offsets[2]) > behaviors::kTiny) {
    angles[0] += offsets[0];
    angles[1] += offsets[1];
    angles[2] = offsets[2];
  }
  const uint32_t slot = icicles != nullptr ? icicles->TakeSlot() : 0;
  AttackHandle handle;
  boss->RequestAttack(handle, k.U32(0), origin, angles, target, shape, feldor::kIcicleShot);
  if (icicles == nullptr) return;
  icicles->slots[slot] = handle;
  icicles->anySpawned = 1;
}

}  // namespace app::actor
