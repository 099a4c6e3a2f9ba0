#include "control/camera/camera_target_table.h"

#include <algorithm>

#include "actors/actor.h"
#include "control/camera/game_camera.h"
#include "control/manager/control_world_hooks.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "scene/nodes/transform_node.h"

namespace app::system {

namespace {

constexpr float kMinimumActorLifetime = 2.0f;

void ClearHead(CameraTargetRow& r) {
  r.word = r.target_id = 0;
  r.point[0] = r.point[1] = r.point[2] = 0.0f;
  r.type = 0;
}

app::actor::Actor* FindActor(uint32_t id) {
  core::Entity* e = core::FindActorById(id);
  return e != nullptr && e->IsA(&app::actor::Actor::kTypeTag) ? static_cast<app::actor::Actor*>(e) : nullptr;
}

bool Resolve(const CameraTargetRow& r, qor::math::Vector3* out) {
  app::game::action::ControlWorldHooks* hooks = app::game::action::GetControlWorldHooks();
  float p[3];
  switch (r.type) {
    case CameraTargetRow::kEnemyGroup:
      if (hooks == nullptr || !hooks->GetGroupPosition(r.target_id, p)) return false;
      break;
    case CameraTargetRow::kMob:
      if (hooks == nullptr || !hooks->GetMobPosition(r.target_id, p)) return false;
      break;
    case CameraTargetRow::kPoint:
      std::copy(r.point, r.point + 3, p);
      break;
    case CameraTargetRow::kActor: {
      app::actor::Actor* actor = FindActor(r.actor_id);
      if (actor == nullptr) return false;
      if (r.target_id == 0) {
        std::copy(actor->position(), actor->position() + 3, p);
      } else {
        // The actor's look node: its root node until characters name a separate one.
        const qor::node::TransformNode* node = actor->GetRootNode();
        if (node == nullptr) return false;
        p[0] = node->world->m[0][3], p[1] = node->world->m[1][3], p[2] = node->world->m[2][3];
      }
      break;
    }
    default:
      return false;
  }
  *out = {p[0], p[1], p[2]};
  return true;
}

}  // namespace

void InitCameraTargetTable(CameraTargetTable* table, GameCamera* owner) {
  *table = CameraTargetTable{};
  table->owner = owner;
}

void SetCameraTargetActor(CameraTargetTable* table, uint32_t row, uint32_t actor_id, uint32_t target_id,
                          float lifetime) {
  if (row >= CameraTargetTable::kRowCount) return;
  CameraTargetRow& r = table->rows[row];
  ClearHead(r);
  r.target_id = target_id;
  r.actor_id = actor_id;
  r.type = CameraTargetRow::kActor;
  r.turn_duration = 2.0f;
  r.elapsed = 0.0f;
  r.lifetime = lifetime > 0.0f ? std::max(lifetime, kMinimumActorLifetime) : lifetime;
  r.active = 1;
}

void SetCameraTargetPoint(CameraTargetTable* table, uint32_t row, const qor::math::Vector3& point, float lifetime) {
  if (row >= CameraTargetTable::kRowCount) return;
  CameraTargetRow& r = table->rows[row];
  ClearHead(r);
  r.point[0] = point.x, r.point[1] = point.y, r.point[2] = point.z;
  r.type = CameraTargetRow::kPoint;
  r.actor_id = 0;
  r.turn_duration = 2.0f;
  r.elapsed = 0.0f;
  r.lifetime = lifetime > 0.0f ? std::max(lifetime, kMinimumActorLifetime) : lifetime;
  r.active = 1;
}

void SetCameraTargetFromParam(CameraTargetTable* table, uint32_t row, const Database* database, uint32_t param_id) {
  if (row >= CameraTargetTable::kRowCount || database == nullptr) return;
  const CameraTargetParam p = database->GetCameraTargetParam(param_id);
  if (!p) return;
  CameraTargetRow& r = table->rows[row];
  r.word = p.word();
  r.target_id = p.target_id();
  for (uint32_t i = 0; i < 3; ++i) r.point[i] = p.point(i);
  r.type = p.type();
  r.actor_id = 0;
  r.turn_duration = 2.0f;
  r.elapsed = 0.0f;
  r.lifetime = 2.0f;
  r.active = 1;
}

uint8_t GetCameraTargetState(const CameraTargetTable* table, uint32_t row) {
  return row < CameraTargetTable::kRowCount ? table->rows[row].active : 0;
}

void UpdateCameraTargets(CameraTargetTable* table, float step_time) {
  uint32_t winner = CameraTargetTable::kNoRow;
  for (uint32_t i = 0; i < CameraTargetTable::kRowCount; ++i) {
    CameraTargetRow& r = table->rows[i];
    if (!r.active) continue;
    r.elapsed += step_time;
    r.active = 0;
    if (r.elapsed > r.lifetime) continue;
    qor::math::Vector3 p;
    if (!Resolve(r, &p)) continue;
    r.resolved = p;
    r.active = 1;
    winner = i;
  }
  if (winner == CameraTargetTable::kNoRow) {
    if (table->current_row != CameraTargetTable::kNoRow && table->owner != nullptr) table->owner->StopTurnTo();
    table->current_row = CameraTargetTable::kNoRow;
    return;
  }
  table->current_row = winner;
  const CameraTargetRow& r = table->rows[winner];
  if (table->owner != nullptr) table->owner->TurnTo(r.resolved, r.turn_duration);
}

}  // namespace app::system
