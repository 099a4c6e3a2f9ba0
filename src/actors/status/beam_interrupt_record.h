#pragma once
// The last hit a status took, kept for a behaviour that a hit cuts short (a boss's beam
// warp ends where the hit landed): a flag and the hit's world position. The status's
// damage step records it for every frame a hit lands; the behaviour that reads it clears it.
#include <cstdint>

namespace app::actor {

struct BeamInterruptRecord {
  uint8_t flag = 0;
  float position[3] = {};

  void Record(const float point[3]) {
    flag = 1;
    for (int i = 0; i < 3; ++i) position[i] = point[i];
  }
  void Clear() {
    flag = 0;
    position[0] = position[1] = position[2] = 0.0f;
  }
};

}  // namespace app::actor
