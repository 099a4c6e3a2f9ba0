#include "entity/move/entity_move_collision.h"

#include <cmath>

#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_contact.h"
#include "entity/move/move_vector.h"

namespace core {

using namespace move_vector;

using Worker = TerrainCollisionWorker;

EntityMoveCollision::EntityMoveCollision(EntityUpdatableComponentManager* manager)
    : EntityUpdatableComponent(kTaskName, manager) {}

void EntityMoveCollision::OnAttach(Entity* entity) { AttachMovePart(this, entity); }

void EntityMoveCollision::OnDetach() { DetachMovePart(this); }

void EntityMoveCollision::Offset(float out[3]) const {
  const float yaw = owner != nullptr ? owner->facing_yaw : 0.0f;
  const float c = std::cos(yaw), s = std::sin(yaw);
  Set(out, centre_offset[0] * c + centre_offset[2] * s, centre_offset[1], -centre_offset[0] * s + centre_offset[2] * c);
}

void EntityMoveCollision::SetLandingSwitch(uint8_t bits, bool on) {
  landing_switch_ = static_cast<uint8_t>(on ? landing_switch_ | bits : landing_switch_ & ~bits);
  RefreshContactMask();
}
void EntityMoveCollision::SetWallSwitch(uint8_t bits, bool on) {
  wall_switch_ = static_cast<uint8_t>(on ? wall_switch_ | bits : wall_switch_ & ~bits);
  RefreshContactMask();
}
void EntityMoveCollision::RefreshContactMask() {
  contact_mask_ = static_cast<uint8_t>((landing_switch_ != 0 ? kLandingSwitched : 0) |
                                       (wall_switch_ != 0 ? kWallSwitched : 0));
}

void EntityMoveCollision::GetSavedPosition(float out[3]) const {
  if (owner == nullptr || MoveOf(owner) == nullptr) return;
  float c[3];
  Offset(c);
  Sub(out, saved_position, c);
}

void EntityMoveCollision::Update(uint64_t) {
  Entity* entity = owner;
  EntityMove* move = MoveOf(entity);
  EntitySystem* system = EntitySystem::Get();
  if (entity == nullptr || move == nullptr || move->support != nullptr) return;
  const float yaw = entity->facing_yaw;
  float c[3], target[3];
  Offset(c);
  for (int i = 0; i < 3; ++i) target[i] = entity->control_node.position[i] + c[i];

  bool force = force_option7 != 0;
  if (warp_pending != 0) {
    force = true;
    // The sweep runs at the entity position plus the offset (as the target does, and as
    // the result less the offset is the entity position): a warp starts there too.
    for (int i = 0; i < 3; ++i) sweep_position[i] = move->previous_position[i] + c[i];
    Copy(saved_position, sweep_position);
    Copy(worker.previous_position, sweep_position);
    warp_pending = 0;
  } else if (restore_on_leave != 0 && simple_mode_active != 0 &&
             (worker.mode_flags & (Worker::kModeNoGround | Worker::kModeNoSlide)) == 0) {
    Copy(sweep_position, saved_position);
    Copy(target, saved_position);
  }
  const bool rising = move->local_velocity[1] > kMoveEpsilon || move->root_motion_applied[1] > kMoveEpsilon;
  const bool grounded = (move->move_flags & EntityMove::kGrounded) != 0 && !rising;

  worker.option_flags |= Worker::kOptionNoEscape;
  const bool airborne = (worker.result_flags & Worker::kResultOnGround) == 0 || rising;
  worker.mode_flags = static_cast<uint8_t>((worker.mode_flags & ~Worker::kModeAirborne) |
                                           (airborne ? Worker::kModeAirborne : 0));
  worker.option_flags = static_cast<uint8_t>((worker.option_flags & ~Worker::kOptionThirdDropsOnly) |
                                             (force ? Worker::kOptionThirdDropsOnly : 0));
  const float scale = entity->GetTimeScale() * (system != nullptr ? system->time_scale() : 1.0f);
  worker.Step(scale, target, sweep_position, yaw, grounded, &entity->control_node);

  simple_mode_active = (worker.mode_flags & (Worker::kModeNoGround | Worker::kModeNoSlide)) != 0;
  Copy(saved_position, worker.previous_position);
  Copy(sweep_position, worker.position);
  float placed[3];
  Sub(placed, sweep_position, c);
  SetActorPosition(entity, placed);

  const bool on_ground = (worker.result_flags & Worker::kResultOnGround) != 0;
  const bool stopped = (worker.result_flags & Worker::kResultStopped) != 0;
  const bool was_grounded = (move->move_flags & EntityMove::kGrounded) != 0;
  const bool now_grounded = on_ground && no_ground == 0;
  uint8_t flags = static_cast<uint8_t>(move->move_flags & ~(EntityMove::kOnGround | EntityMove::kMotionStopped |
                                                            EntityMove::kGrounded | EntityMove::kLanded));
  if (on_ground) flags |= EntityMove::kOnGround;
  if (stopped) flags |= EntityMove::kMotionStopped;
  if (now_grounded) flags |= EntityMove::kGrounded;
  if (now_grounded && !was_grounded && (contact_mask_ & kLandingSwitched) == 0) flags |= EntityMove::kLanded;
  if ((contact_mask_ & kWallSwitched) != 0) worker.wall_categories = 0;
  move->move_flags = flags;

  // Bounce: the frame's displacement reflected off the surface met. The bounced bit of the
  // move flags says "bounced this frame", like the event bit: a frame without a bounce
  // clears it also while the move has a restitution (left set, it would report the first
  // bounce for good).
  move->events = static_cast<uint16_t>(move->events & ~EntityMove::kEventBounced);
  move->move_flags = static_cast<uint8_t>(move->move_flags & ~EntityMove::kBounced);
  if (std::fabs(move->restitution) > kMoveEpsilon && (on_ground || stopped)) {
    float p[3];
    Sub(p, entity->control_node.position, move->previous_position);
    if (!stopped) Set(p, 0.0f, p[1], 0.0f);
    if (stopped) p[1] = 0.0f;
    if (Length(p) > scale * 0.05f) {
      const float* n = stopped ? worker.wall_normal : worker.ground.normal;
      const float k = 2.0f * Dot(p, n);
      for (int i = 0; i < 3; ++i) move->world_velocity[i] = (p[i] - k * n[i]) * move->restitution;
      move->move_flags |= EntityMove::kBounced;
      move->events |= EntityMove::kEventBounced;
    }
  }

  if (move->carried != nullptr) {
    entity->RefreshFigure();
    PlaceRider(move->carried, move);
  }
}

void PlaceRider(EntityMove* rider, EntityMove* support) {
  Entity* entity = rider->owner;
  Entity* base = support->owner;
  if (entity == nullptr || base == nullptr) return;
  ResetEntityMove(rider);
  rider->config_flags = static_cast<uint8_t>((rider->config_flags & ~EntityMove::kUpdated) | EntityMove::kUpdating);
  rider->events = 0;
  qor::node::ControlNode* node = rider->support_node;
  if (node == nullptr) node = base->child_node != nullptr ? base->child_node : &base->control_node;
  const qor::math::Matrix34& m = *node->world;
  const float at[3] = {m.m[0][3], m.m[1][3], m.m[2][3]};
  SetActorPosition(entity, at);
  const float l = std::sqrt(m.m[1][0] * m.m[1][0] + m.m[0][0] * m.m[0][0]);
  float angles[3];
  if (l > 1.9073486e-6f) {
    Set(angles, std::atan2(m.m[2][1], m.m[2][2]), std::atan2(-m.m[2][0], l), std::atan2(m.m[1][0], m.m[0][0]));
  } else {
    Set(angles, std::atan2(-m.m[1][2], m.m[1][1]), std::atan2(-m.m[2][0], l), 0.0f);
  }
  SetActorEulerAnglesV(entity, angles);
  rider->config_flags = static_cast<uint8_t>((rider->config_flags & ~EntityMove::kUpdating) | EntityMove::kUpdated);
}

}  // namespace core
