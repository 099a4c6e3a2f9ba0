#pragma once
// The actor's way of asking for an attack object. The attack objects (characters/)
// implement the spawner and install it while they can spawn; none is installed until
// then and RequestAttack answers the null handle.
#include <cstdint>

#include "engine/util/instance_container.h"

namespace app::actor {

class Actor;

// {serial, index}; index 0xFFFFFFFF is the null handle.
using AttackHandle = zk::InstanceHandle;

struct AttackSpawnRequest {
  Actor* owner = nullptr;
  uint32_t owner_id = 0;
  uint32_t attack_id = 0;
  float origin[3] = {};
  float angles[3] = {};  // pitch, yaw, roll
  float vector[3] = {};  // direction or target point, as the attack record reads it
  uint32_t target_shape_id = 0;
  uint32_t group = 0;  // group key or affiliation mask; never 0 (the owner's team is filled in)
  uint32_t effect_group = 0;
  float time_scale = 1.0f;
};

class AttackSpawner {
 public:
  virtual ~AttackSpawner() = default;
  // Queues the spawn; answers the attack object's handle (null when refused).
  virtual AttackHandle QueueAttack(const AttackSpawnRequest& request) = 0;
};

// Installed by the attack objects (characters/); null removes it.
void SetAttackSpawner(AttackSpawner* spawner);
AttackSpawner* GetAttackSpawner();

}  // namespace app::actor
