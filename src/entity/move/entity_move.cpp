#include "entity/move/entity_move.h"

#include <algorithm>
#include <cmath>

#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "entity/move/move_vector.h"
#include "runtime/memory/allocator.h"

namespace core {

using namespace move_vector;

namespace {

qor::memory::AllocatorBase* Allocator() {
  EntitySystem* system = EntitySystem::Get();
  return system != nullptr ? system->allocator() : qor::memory::GlobalAllocator();
}

const float kDefaultUp[3] = {0.0f, 1.0f, 0.0f};

bool NearZero(const float v[3]) {
  return std::fabs(v[0]) <= kMoveEpsilon && std::fabs(v[1]) <= kMoveEpsilon && std::fabs(v[2]) <= kMoveEpsilon;
}

// The acceleration fades with the fifth power of the speed already made along the
// steering direction, reaching 0 at the limit.
float Fade(float strength, float along, float limit) {
  if (along <= kMoveEpsilon) return strength;
  const float r = along / limit;
  if (!(r < 1.0f)) return 0.0f;
  const float r2 = r * r;
  return strength - strength * r2 * r2 * r;
}

// Axis weights of models 2 and brake 2: the share of each axis in the vector's motion.
void AxisWeights(const float m[3], float w[3]) {
  const float hx = std::fabs(m[0]);
  const float hy = std::fabs(m[1]);
  const float hz = std::fabs(m[2]);
  const float h = HorizontalLength(m);
  if (h <= kMoveEpsilon) {
    Set(w, 0.0f, 1.0f, 0.0f);
    return;
  }
  float wy = 0.0f;
  float wxz = 1.0f;
  if (hy > kMoveEpsilon) {
    wy = hy / (hy + h);
    wxz = h / (hy + h);
  }
  if (wxz <= kMoveEpsilon) {
    Set(w, 0.0f, wy, 0.0f);
    return;
  }
  Set(w, hx / (hx + hz) * wxz, wy, hz / (hx + hz) * wxz);
}

// (wx, wz) of models 3: the horizontal axes' shares, both 0 without horizontal motion.
void HorizontalWeights(const float m[3], float* wx, float* wz) {
  const float ax = std::fabs(m[0]);
  const float az = std::fabs(m[2]);
  if (ax <= kMoveEpsilon && az <= kMoveEpsilon) {
    *wx = *wz = 0.0f;
    return;
  }
  *wx = ax / (ax + az);
  *wz = az / (ax + az);
}

// The entity keeps only its heading: yaw from its Z axis (or, when that is vertical, the
// negated Y axis), pitch and roll 0.
void KeepHeading(Entity* entity) {
  const qor::node::ControlNode& node = entity->control_node;
  const qor::math::Matrix34& m = *node.world;
  const float sz = node.scale[2] != 0.0f ? node.scale[2] : 1.0f;
  const float sy = node.scale[1] != 0.0f ? node.scale[1] : 1.0f;
  float f[3] = {m.m[0][2] / sz, m.m[1][2] / sz, m.m[2][2] / sz};
  if (std::fabs(f[0]) <= kMoveEpsilon && std::fabs(f[2]) <= kMoveEpsilon) {
    Set(f, -m.m[0][1] / sy, -m.m[1][1] / sy, -m.m[2][1] / sy);
  }
  if (std::fabs(f[0]) <= kMoveEpsilon && std::fabs(f[2]) <= kMoveEpsilon) {
    SetActorEulerAngles(entity, 0.0f, 0.0f, 0.0f);
  } else {
    SetActorEulerAngles(entity, 0.0f, std::atan2(f[0], f[2]), 0.0f);
  }
}

}  // namespace

// ---- factory ----

EntityMoveFactory& EntityMoveFactory::Instance() {
  static EntityMoveFactory factory;
  return factory;
}

EntityMove* EntityMoveFactory::CreateMove(EntityUpdatableComponentManager* manager) {
  if (manager == nullptr) {
    EntitySystem* system = EntitySystem::Get();
    if (system == nullptr) return nullptr;
    manager = &system->move_manager;
  }
  return qor::memory::New<EntityMove>(Allocator(), manager);
}

EntityMoveContact* EntityMoveFactory::CreateContact(EntityUpdatableComponentManager* manager) {
  return qor::memory::New<EntityMoveContact>(Allocator(), manager);
}

EntityMoveCollision* EntityMoveFactory::CreateCollision(EntityUpdatableComponentManager* manager) {
  return qor::memory::New<EntityMoveCollision>(Allocator(), manager);
}

void EntityMoveFactory::Destroy(EntityUpdatableComponent* component) {
  if (component != nullptr) qor::memory::Delete(Allocator(), component);
}

// ---- move ----

EntityMove::EntityMove(EntityUpdatableComponentManager* manager) : EntityUpdatableComponent(kTaskName, manager) {}

EntityMove::~EntityMove() {
  if (contact != nullptr) EntityMoveFactory::Instance().Destroy(contact);
  if (collision != nullptr) EntityMoveFactory::Instance().Destroy(collision);
  contact = nullptr;
  collision = nullptr;
}

void EntityMove::OnAttach(Entity* entity) {
  owner = entity;
  entity->ResumeIfNotSuspended(this);
  SetUpdateMask(entity->update_mask);
  if (contact != nullptr) AttachMovePart(contact, entity);
  if (collision != nullptr) AttachMovePart(collision, entity);
}

void EntityMove::OnDetach() {
  if (carried != nullptr) Attach(carried, nullptr, nullptr);
  if (support != nullptr) Attach(this, nullptr, nullptr);
  if (collision != nullptr) DetachMovePart(collision);
  if (contact != nullptr) DetachMovePart(contact);
  Suspend();
  owner = nullptr;
  update_task.requirement_mask = 0;
}

void EntityMove::SetUpdateMask(uint64_t mask) {
  update_task.requirement_mask = mask;
  if (contact != nullptr) contact->SetUpdateMask(mask);
  if (collision != nullptr) collision->SetUpdateMask(mask);
}

void EntityMove::OnLeaveGroup() {
  if (collision != nullptr) collision->Suspend();
  if (contact != nullptr) contact->Suspend();
}

void EntityMove::OnJoinGroup() {
  if (collision != nullptr) collision->Resume();
  if (contact != nullptr) contact->Resume();
}

EntityMoveContact* EntityMove::CreateMoveContact(EntityUpdatableComponentManager* manager) {
  if (contact != nullptr) return contact;
  if (manager == nullptr) {
    EntitySystem* system = EntitySystem::Get();
    if (system == nullptr) return nullptr;
    manager = &system->move_contact_manager;
  }
  contact = EntityMoveFactory::Instance().CreateContact(manager);
  contact->owner = owner;
  if (state_bits() == 0) contact->Resume();
  contact->SetUpdateMask(update_task.requirement_mask);
  return contact;
}

EntityMoveCollision* EntityMove::CreateMoveCollision(EntityUpdatableComponentManager* manager) {
  if (collision != nullptr) return collision;
  if (manager == nullptr) {
    EntitySystem* system = EntitySystem::Get();
    if (system == nullptr) return nullptr;
    manager = &system->move_collision_manager;
  }
  collision = EntityMoveFactory::Instance().CreateCollision(manager);
  collision->owner = owner;
  if (state_bits() == 0) collision->Resume();
  collision->SetUpdateMask(update_task.requirement_mask);
  return collision;
}

float EntityMove::FrameStep() const {
  EntitySystem* system = EntitySystem::Get();
  if (owner == nullptr || system == nullptr) return 0.0f;
  return owner->GetTimeScale() * system->time_scale() * kMoveFrameSeconds;
}

void EntityMove::SetVelocity(const float velocity[3], bool world_space) {
  acceleration_model = 0;
  Set(steer_direction, 0.0f, 0.0f, 0.0f);
  Set(max_speed, 0.0f, 0.0f, 0.0f);
  steer_mode = 0;
  if (world_space || owner == nullptr) {
    Copy(requested_velocity, velocity);
  } else {
    float r[9];
    GetRotationMatrix(owner, r, false);
    Rotate(requested_velocity, r, velocity);
  }
  config_flags |= kVelocityRequest;
}

void EntityMove::SetPosition(const float position[3], bool teleport) {
  Copy(previous_position, position);
  if (teleport) {
    move_flags = static_cast<uint8_t>((move_flags | kGrounded) & ~kLanded);
  } else {
    move_flags = static_cast<uint8_t>(move_flags & ~(kGrounded | kLanded));
  }
  if (collision != nullptr) {
    auto& mode = collision->worker.mode_flags;
    mode = static_cast<uint8_t>(teleport ? (mode | TerrainCollisionWorker::kModeTakeGround)
                                         : (mode & ~TerrainCollisionWorker::kModeTakeGround));
    collision->warp_pending = 1;
  }
  if (owner != nullptr) SetActorPosition(owner, position);
}

void EntityMove::DetachContact() {
  if (carried != nullptr) Attach(carried, nullptr, nullptr);
}

void EntityMove::Update(uint64_t) {
  Entity* entity = owner;
  if (entity == nullptr || support != nullptr) return;
  config_flags = static_cast<uint8_t>((config_flags & ~kUpdated) | kUpdating);
  events = 0;
  // The system is read once: each acquire load would make the compiler reload every
  // member it holds in registers.
  EntitySystem* system = EntitySystem::Get();
  const float dt = system != nullptr ? entity->GetTimeScale() * system->time_scale() * kMoveFrameSeconds : 0.0f;
  const float* up = system != nullptr ? system->up_vector : kDefaultUp;
  const float gravity = system != nullptr ? system->gravity : 9.8f;
  const float* ground_normal = collision != nullptr ? collision->worker.ground.normal : nullptr;
  Set(frame_displacement, 0.0f, 0.0f, 0.0f);
  Set(root_motion_applied, 0.0f, 0.0f, 0.0f);
  if (stopped != 0) {
    config_flags = static_cast<uint8_t>((config_flags & ~kUpdating) | kUpdated);
    ResetEntityMove(this);
    return;
  }
  if (collision != nullptr) {
    const uint8_t mode = collision->worker.mode_flags;
    if ((mode & TerrainCollisionWorker::kModeNoGround) != 0) move_flags = static_cast<uint8_t>(move_flags & ~kOnGround);
    if ((mode & TerrainCollisionWorker::kModeNoSlide) != 0) {
      move_flags = static_cast<uint8_t>(move_flags & ~kMotionStopped);
    }
  }
  GetRotationMatrix(entity, rotation, false);

  if ((config_flags & kVelocityRequest) != 0) {
    if (NearZero(requested_velocity)) {
      Set(world_velocity, 0.0f, 0.0f, 0.0f);
      Set(local_velocity, 0.0f, 0.0f, 0.0f);
      speed = 0.0f;
    } else {
      Copy(world_velocity, requested_velocity);
      speed = Length(world_velocity);
      RotateInverse(local_velocity, rotation, world_velocity);
    }
    config_flags = static_cast<uint8_t>(config_flags & ~kVelocityRequest);
  }

  float d[3];
  Integrate(dt, up, gravity, d);

  movement_velocity[0] += extra_velocity[0];
  movement_velocity[1] += extra_velocity[1];
  movement_velocity[2] += extra_velocity[2];
  const float* position = entity->control_node.position;
  const float seek = (config_flags & kNoSeek) == 0 ? seek_speed.load(std::memory_order_acquire) : 0.0f;
  if (seek > kMoveEpsilon) {
    float at[3];
    for (int i = 0; i < 3; ++i) at[i] = seek_target[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A seek another worker changed between the two reads of its speed is taken at the
    // next update (its point may be half written).
    if (seek_speed.load(std::memory_order_relaxed) == seek) {
      float to[3];
      for (int i = 0; i < 3; ++i) to[i] = at[i] == kSeekFree ? 0.0f : at[i] - position[i];
      const float length = Length(to);
      if (length > kMoveEpsilon) AddScaled(d, d, to, std::min(length, seek * dt) / length);
    }
  }
  if ((config_flags & kNoHorizontalScale) == 0) {
    const float along = Dot(d, up);
    const float h = horizontal_scale.load(std::memory_order_relaxed);
    d[0] = up[0] * along + (d[0] - up[0] * along) * h;
    d[1] = up[1] * along + (d[1] - up[1] * along) * h;
    d[2] = up[2] * along + (d[2] - up[2] * along) * h;
  }
  Copy(frame_displacement, d);
  movement_speed = Length(movement_velocity);
  Copy(root_motion_applied, root_motion);
  d[0] += root_motion[0] + push_offset[0];
  d[1] += root_motion[1] + push_offset[1];
  d[2] += root_motion[2] + push_offset[2];
  Set(root_motion, 0.0f, 0.0f, 0.0f);
  if (ground_normal != nullptr && (move_flags & kGrounded) != 0) ProjectOntoSlope(d, ground_normal);

  Copy(previous_position, position);
  const float next[3] = {previous_position[0] + d[0], previous_position[1] + d[1], previous_position[2] + d[2]};
  SetActorPosition(entity, next);
  Set(push_offset, 0.0f, 0.0f, 0.0f);
  config_flags = static_cast<uint8_t>((config_flags & ~kUpdating) | kUpdated);
}

void EntityMove::Integrate(float dt, const float up_vector[3], float gravity, float d[3]) {
  float a[3] = {};
  float limit[3] = {};
  AccelerationModel(dt, a, limit);
  float b[3] = {};
  BrakeModel(dt, b);
  float v[3];
  Copy(v, local_velocity);
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    v[i] += a[i];
    const float l = std::fabs(limit[i]);
    const float magnitude = std::fabs(v[i]);
    if (magnitude > l) v[i] = std::copysign(std::max(magnitude - std::fabs(b[i]), l), v[i]);
  }

  float g = 0.0f;
  if (no_gravity == 0) {
    g = (config_flags & kGravityWithoutFactor) != 0
            ? gravity_scale * gravity
            : gravity_factor.load(std::memory_order_relaxed) * gravity_scale * gravity;
  }
  g *= dt;

  float up[3];
  RotateInverse(up, rotation, up_vector);
  float w = Dot(v, up);
  AddScaled(v, v, up, -w);
  if ((move_flags & kOnGround) != 0 && g > w) {
    w = 0.0f;
  } else if (std::fabs(terminal_fall_speed) <= kMoveEpsilon || w >= 0.0f) {
    w -= g;
  } else if (-w - terminal_fall_speed <= fall_approach) {
    if (-w - terminal_fall_speed < 0.0f) {
      w -= (1.0f - (-w) / terminal_fall_speed) * g;
    } else {
      w = -terminal_fall_speed;
    }
  } else {
    w += fall_approach;
  }
  AddScaled(v, v, up, w);
  Copy(local_velocity, v);
  float old[3];
  Copy(old, world_velocity);
  Rotate(world_velocity, rotation, v);
  speed = Length(world_velocity);
  d[0] = (old[0] + (world_velocity[0] - old[0]) * 0.5f) * dt;
  d[1] = (old[1] + (world_velocity[1] - old[1]) * 0.5f) * dt;
  d[2] = (old[2] + (world_velocity[2] - old[2]) * 0.5f) * dt;
  Copy(movement_velocity, world_velocity);
}

void EntityMove::AccelerationModel(float dt, float a[3], float limit[3]) {
  Set(a, 0.0f, 0.0f, 0.0f);
  Set(limit, 0.0f, 0.0f, 0.0f);
  const bool has_limits = !NearZero(max_speed);
  switch (acceleration_model) {
    case 1: {
      if (has_limits) {
        float e[3];
        RotateInverse(e, rotation, steer_direction);
        float strength = Length(e);
        if (strength > kMoveEpsilon) {
          for (float& c : e) c /= strength;
        } else {
          Set(e, 0.0f, 0.0f, 0.0f);
        }
        float m[3];
        RotateInverse(m, rotation, movement_velocity);
        strength = Fade(strength, Dot(e, m), max_speed[0]);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          a[i] = e[i] * strength * dt;
          limit[i] = e[i] * max_speed[0];
        }
      }
      SteerWorld();
      return;
    }
    case 2: {
      if (has_limits) {
        float m[3];
        RotateInverse(m, rotation, movement_velocity);
        float w[3];
        AxisWeights(m, w);
        const float top = Dot(w, max_speed);
        float e[3];
        Copy(e, steer_direction);
        float strength = Length(e);
        if (strength > kMoveEpsilon) {
          for (float& c : e) c /= strength;
        } else {
          Set(e, 0.0f, 0.0f, 0.0f);
        }
        strength = Fade(strength, Dot(e, m), top);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          a[i] = e[i] * strength * dt;
          limit[i] = e[i] * top;
        }
      }
      SteerLocal();
      return;
    }
    case 3: {
      float m[3];
      RotateInverse(m, rotation, movement_velocity);
      float wx = 0.0f;
      float wz = 0.0f;
      HorizontalWeights(m, &wx, &wz);
      const float top = wx * max_speed[0] + wz * max_speed[2];
      if (std::fabs(max_speed[1]) > kMoveEpsilon && std::fabs(steer_direction[1]) > kMoveEpsilon) {
        const float sign = steer_direction[1] > 0.0f ? 1.0f : -1.0f;
        const float strength = Fade(std::fabs(steer_direction[1]), sign * m[1], max_speed[1]);
        a[1] += sign * strength * dt;
        limit[1] += sign * max_speed[1];
      }
      const float h = HorizontalLength(steer_direction);
      if (std::fabs(max_speed[0] + max_speed[2]) > kMoveEpsilon && h > kMoveEpsilon) {
        const float e[3] = {steer_direction[0] / h, 0.0f, steer_direction[2] / h};
        const float strength = Fade(h, Dot(e, m), top);
        for (int i = 0; i < 3; i += 2) {
          a[i] += e[i] * strength * dt;
          limit[i] += e[i] * top;
        }
      }
      SteerLocal();
      return;
    }
    default:
      SteerWorld();
      return;
  }
}

void EntityMove::SteerWorld() {
  if (steer_mode == 1) {
    const float hs = HorizontalLength(steer_direction);
    if (hs > kMoveEpsilon) {
      const float hw = HorizontalLength(world_velocity);
      world_velocity[0] = steer_direction[0] / hs * hw;
      world_velocity[2] = steer_direction[2] / hs * hw;
    }
  } else if (steer_mode == 2) {
    const float length = Length(steer_direction);
    if (length > kMoveEpsilon) {
      for (int i = 0; i < 3; ++i) world_velocity[i] = steer_direction[i] / length * speed;
    }
  }
  RotateInverse(local_velocity, rotation, world_velocity);
}

void EntityMove::SteerLocal() {
  float local[3];
  if (steer_mode == 1) {
    RotateInverse(local, rotation, world_velocity);
    const float hs = HorizontalLength(steer_direction);
    if (hs > kMoveEpsilon) {
      const float h = HorizontalLength(local);
      local[0] = steer_direction[0] / hs * h;
      local[2] = steer_direction[2] / hs * h;
    } else {
      Set(local, 0.0f, local[1], std::fabs(local[2]));
    }
  } else if (steer_mode == 2) {
    const float length = Length(steer_direction);
    if (length > kMoveEpsilon) {
      for (int i = 0; i < 3; ++i) local[i] = steer_direction[i] / length * speed;
    } else {
      Set(local, 0.0f, 0.0f, speed);
    }
  } else {
    RotateInverse(local_velocity, rotation, world_velocity);
    return;
  }
  Rotate(world_velocity, rotation, local);
  Copy(local_velocity, local);
}

void EntityMove::BrakeModel(float dt, float b[3]) const {
  Set(b, 0.0f, 0.0f, 0.0f);
  const float* v = local_velocity;
  switch (brake_model) {
    case 1:
      if (speed > kMoveEpsilon) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) b[i] = v[i] * (dt * brake_rate[0] / speed);
      }
      break;
    case 2:
      if (speed > kMoveEpsilon) {
        float w[3];
        AxisWeights(v, w);
        const float k = Dot(brake_rate, w) * dt / speed;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) b[i] = v[i] * k;
      }
      break;
    case 3: {
      b[1] = dt * brake_rate[1];
      float wx = 0.0f;
      float wz = 0.0f;
      HorizontalWeights(v, &wx, &wz);
      const float h = HorizontalLength(v);
      if (h > kMoveEpsilon) {
        const float k = (wx * brake_rate[0] + wz * brake_rate[2]) * dt / h;
        b[0] = v[0] * k;
        b[2] = v[2] * k;
      }
      break;
    }
    default:
      break;
  }
  b[0] = std::fabs(b[0]);
  b[1] = std::fabs(b[1]);
  b[2] = std::fabs(b[2]);
}

// ---- riding ----

bool Attach(EntityMove* rider, EntityMove* support, qor::node::ControlNode* node) {
  if (rider == nullptr) return false;
  if (support == nullptr) {
    if (rider->support != nullptr && rider->support->carried == rider) rider->support->carried = nullptr;
    rider->support = nullptr;
    rider->support_node = nullptr;
    if (rider->owner != nullptr) KeepHeading(rider->owner);
    return true;
  }
  // Refuse riding oneself or anything that already rides, directly or not, on the rider.
  for (const EntityMove* m = support; m != nullptr; m = m->support) {
    if (m == rider) return false;
  }
  if (support->carried != nullptr && support->carried != rider) Attach(support->carried, nullptr, nullptr);
  if (rider->support != nullptr && rider->support->carried == rider) rider->support->carried = nullptr;
  rider->support = support;
  rider->support_node = node;
  support->carried = rider;
  return true;
}

void ResetEntityMove(EntityMove* move) {
  if (move->contact != nullptr) Set(move->contact->velocity, 0.0f, 0.0f, 0.0f);
  for (float* v : {move->frame_displacement, move->movement_velocity, move->extra_velocity, move->world_velocity,
                   move->local_velocity, move->root_motion, move->steer_direction, move->max_speed}) {
    Set(v, 0.0f, 0.0f, 0.0f);
  }
  move->events = 0;
  move->speed = 0.0f;
  move->movement_speed = 0.0f;
  move->acceleration_model = 0;
  move->steer_mode = 0;
}

void ProjectOntoSlope(float d[3], const float n[3]) {
  if (std::fabs(d[0]) <= kMoveEpsilon && std::fabs(d[2]) <= kMoveEpsilon) return;
  if (std::fabs(n[1]) <= kMoveEpsilon) return;
  const float h = HorizontalLength(d);
  float e[3] = {d[0] / h, 0.0f, d[2] / h};
  const float t = -Dot(n, e);
  AddScaled(e, e, n, t);
  const float length = Length(e);
  if (length <= kMoveEpsilon) return;
  d[0] = e[0] * h / length;
  d[1] += e[1] * h / length;
  d[2] = e[2] * h / length;
}

}  // namespace core
