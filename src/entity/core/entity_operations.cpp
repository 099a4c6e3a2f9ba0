#include "entity/core/entity_operations.h"

#include <cmath>

#include "entity/core/entity.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_system.h"
#include "runtime/math/quaternion.h"

namespace core {

uint32_t AcquireActorId(Entity* entity) {
  EntitySystem* system = EntitySystem::Get();
  if (entity == nullptr || system == nullptr) return 0;
  qor::async::ScopedCriticalSection hold(system->lock());
  if (entity->registry_id == 0) entity->registry_id = system->InsertEntity(entity);
  return entity->registry_id;
}

Entity* FindActorById(uint32_t id) {
  EntitySystem* system = EntitySystem::Get();
  return system != nullptr ? system->FindEntity(id) : nullptr;
}

void FindActorsById(const uint32_t* ids, uint32_t count, Entity** out) {
  EntitySystem* system = EntitySystem::Get();
  if (system != nullptr) {
    system->FindEntities(ids, count, out);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = nullptr;
  }
}

void GetRotationMatrix(const Entity* entity, float out[9], bool use_root) {
  const qor::node::ControlNode* node =
      use_root || entity->child_node == nullptr ? &entity->control_node : entity->child_node;
  const qor::math::Matrix34& world = *node->world;
  // A scale below 1e-7 counts as 0: dividing by it would blow the rows up.
  const float s = node->scale[0];
  const bool divide = s != 1.0f && std::fabs(s) >= 1e-7f;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = divide ? world.m[r][c] / s : world.m[r][c];
  }
}

void SetActorPosition(Entity* entity, const float position[3]) {
  qor::node::ControlNode& node = entity->control_node;
  if (node.position[0] == position[0] && node.position[1] == position[1] && node.position[2] == position[2]) return;
  for (int i = 0; i < 3; ++i) node.position[i] = position[i];
  node.dirty |= qor::node::TransformNode::kDirtyPosition;
  entity->flags.fetch_or(Entity::kTransformChanged, std::memory_order_acq_rel);
  entity->RequestHierarchyUpdateOnce();
}

void SetActorEulerAngles(Entity* entity, float pitch, float yaw, float roll) {
  float* angles = entity->root_angles;
  if (angles[0] == pitch && angles[1] == yaw && angles[2] == roll) return;
  angles[0] = pitch;
  angles[1] = yaw;
  angles[2] = roll;
  qor::math::EulerToQuaternion(entity->control_node.rotation, pitch, yaw, roll);
  entity->control_node.dirty |= qor::node::TransformNode::kDirtyRotation;
  entity->flags.fetch_or(Entity::kTransformChanged, std::memory_order_acq_rel);
}

void SetActorEulerAnglesV(Entity* entity, const float angles[3]) {
  SetActorEulerAngles(entity, angles[0], angles[1], angles[2]);
}

void QueueHierarchyUpdate(Entity* entity) { entity->QueueHierarchyUpdate(); }

void AdjustEntityPivot(Entity* entity) {
  EntityFigure* figure = entity->figure;
  if (figure == nullptr || figure->pivot == nullptr) return;
  float translation[3];
  float scale[3];
  qor::math::Quaternion rotation;
  figure->GetBindPose(translation, &rotation, scale, figure->pivot);
  // Without a body node the entity's own root would move: leave it.
  if (qor::node::ControlNode* body = entity->child_node) {
    body->position[1] = translation[1];
    body->dirty |= qor::node::TransformNode::kDirtyPosition;
  }
  if (qor::node::ControlNode* model = figure->GetModelNode()) {
    model->position[1] = -translation[1];
    model->dirty |= qor::node::TransformNode::kDirtyPosition;
  }
  entity->RequestHierarchyUpdateOnce();
}

}  // namespace core
