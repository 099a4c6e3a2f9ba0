#pragma once
// Observers whose bodies live in their own file, as real observers do, so neither side
// of the comparison can inline them.
#include <cstdint>

#include "world/game_world/game_world.h"

namespace world_bench {

class CountingObserver : public app::system::GameWorld::Observer {
 public:
  bool AcceptsNotification(uint32_t kind) override;
  void OnNotification(const app::system::GameWorld::Notification& n) override;
  uint64_t sum = 0;
};

}  // namespace world_bench
