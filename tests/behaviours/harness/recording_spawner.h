#pragma once
// An attack spawner that records the requests (each answered with a fresh handle).
#include <vector>

#include "actors/attack_spawner.h"

namespace app::actor::testing {

class RecordingSpawner : public AttackSpawner {
 public:
  RecordingSpawner() { SetAttackSpawner(this); }
  ~RecordingSpawner() override {
    if (GetAttackSpawner() == this) SetAttackSpawner(nullptr);
  }
  AttackHandle QueueAttack(const AttackSpawnRequest& request) override {
    requests.push_back(request);
    return AttackHandle{static_cast<uint32_t>(requests.size()), static_cast<uint32_t>(requests.size() - 1)};
  }
  std::vector<AttackSpawnRequest> requests;
};

}  // namespace app::actor::testing
