// What the start tests of the action commands ask: whether an attack position's aim point
// on the target is in sight, a destination among the character's location points, rays
// through the controllers' collision world and the move part's size.
#include <cmath>
#include <cstring>

#include "actors/actor_component.h"
#include "actors/target_search.h"
#include "characters/character.h"
#include "characters/character_component.h"
#include "characters/point_pickers.h"
#include "control/manager/character_control_manager.h"
#include "control/npc/npc_controller.h"
#include "entity/move/collision_mesh_world.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::game::action {

namespace {
using C = NonPlayableCharacterController;
constexpr float kPi = 3.14159265358979f;
// Location kinds: this one the points of set 1, that one set 0, any other both.
constexpr uint32_t kLocationSetOne = 0x042f3a2bu;
constexpr uint32_t kLocationSetZero = 0xc79009e1u;
}  // namespace

bool C::RayHits(const float origin[3], const float delta[3], uint32_t include, uint32_t exclude) const {
  core::CollisionMeshWorld* world = manager_ != nullptr ? manager_->collision_world() : nullptr;
  if (world == nullptr || (delta[0] == 0.0f && delta[1] == 0.0f && delta[2] == 0.0f)) return false;
  core::CollisionMeshQuery q;
  std::memcpy(q.direction, delta, sizeof(q.direction));
  q.include_mask = include;
  q.exclude_mask = exclude;
  return core::RaycastCollisionMeshes(*world, origin, q, nullptr);
}

float C::MoveRadius() const {
  const auto* m = static_cast<const core::EntityMove*>(character_->move);
  if (m == nullptr || m->collision == nullptr) return character_->body_radius;
  return m->collision->worker.radius + m->collision->worker.skin;
}

float C::MoveHeight() const {
  const auto* m = static_cast<const core::EntityMove*>(character_->move);
  return m != nullptr && m->collision != nullptr ? m->collision->worker.height : character_->body_height;
}

bool C::CheckAttackPosition(uint32_t id, bool skip, float aim[3]) {
  if (skip) return true;
  if (target == nullptr || id == 0) return false;
  // The record's search words (distances A, B, C, cone, request, parameters A and B); a
  // missing record searches everywhere.
  uint32_t words[8];
  const float defaults[8] = {0.0f, 200.0f, 200.0f, 200.0f, kPi, 0.0f, 0.0f, 0.0f};
  std::memcpy(words, defaults, sizeof(words));
  words[5] = 0;
  uint32_t size = 0;
  if (const void* record = character_->FindAttackRecord(id, &size)) {
    std::memcpy(words, record, size < sizeof(words) ? size : sizeof(words));
  }
  float f[8];
  std::memcpy(f, words, sizeof(f));
  app::actor::TargetSearchVolume volume{f[1], f[2], f[3], f[4]};
  const float yaw = character_->root_yaw();
  const float forward[3] = {std::sin(yaw), 0.0f, std::cos(yaw)};
  app::actor::TargetSearchResult found;
  if (!app::actor::FindAimPoint(character_, words[5], forward, target, character_->eye_height, 0, volume, f[6], f[7],
                                &found)) {
    return false;
  }
  if (aim != nullptr) std::memcpy(aim, found.point, 12);
  const float* p = character_->position();
  const float eye[3] = {p[0], p[1] + character_->eye_height, p[2]};
  float d[3] = {found.point[0] - eye[0], found.point[1] - eye[1], found.point[2] - eye[2]};
  const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (l <= 0.05f) return true;
  const float k = (l - 0.05f) / l;  // the ray stops short of the aim point
  for (float& v : d) v *= k;
  return !RayHits(eye, d, 13, 768);
}

bool C::PickLocationPoint(uint32_t kind_hash, bool direct, float cone) {
  auto* at = character_->FindComponent<app::actor::ActorComponentForActionTarget>();
  const auto* loc = character_->FindComponent<app::actor::CharacterComponentForActionDataLocation>();
  if (at == nullptr || loc == nullptr || target == nullptr) return false;
  const bool set0 = kind_hash != kLocationSetOne, set1 = kind_hash != kLocationSetZero;
  const uint64_t total = (set0 ? loc->point_count[0] : 0u) + uint64_t{set1 ? loc->point_count[1] : 0u};
  if (total == 0) return false;
  qor::memory::ScratchScope scope;
  float* points = scope.AllocateArray<float>(3 * total);
  if (points == nullptr) return false;
  const float* p = character_->position();
  const float yaw = character_->root_yaw();
  const float back[2] = {-std::sin(yaw), -std::cos(yaw)};
  const float cone_cos = std::cos(cone);
  uint32_t n = 0;
  for (uint32_t set = 0; set < 2; ++set) {
    if (!(set == 0 ? set0 : set1)) continue;
    for (uint32_t i = 0; i < loc->point_count[set]; ++i) {
      float* q = points + 3 * uint64_t{n};
      if (!loc->GetPoint(set, i, q)) continue;
      if (cone > 0.0f) {
        // Only points behind the character, within the cone around its back.
        const float dx = q[0] - p[0], dz = q[2] - p[2], l = std::hypot(dx, dz);
        if (l <= 0.0f || (dx * back[0] + dz * back[1]) / l <= cone_cos) continue;
      }
      ++n;
    }
  }
  if (n == 0) return false;
  if (direct) return app::actor::PickDirectPoint(at, p, points, n);
  return app::actor::PickReachablePoint(at, p, target->position(), points, n, 0, 0, character_->eye_height);
}

}  // namespace app::game::action
