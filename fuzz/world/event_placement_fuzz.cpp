// Event placement files: a file is refused or handed over whole; every record taken
// spawns and releases its event actor with shapes read inside the record.
#include <vector>

#include "support/fuzz_check.h"
#include "world/game_world/event_actor_spawner.h"
#include "world/game_world/game_event_manager.h"

namespace {
struct CheckingSpawner : app::system::EventActorSpawner {
  void* SpawnEventActor(const app::system::EventActorSpawn& spawn) override {
    float sum = 0;
    for (uint32_t i = 0; i < spawn.sphere_count; ++i) sum += spawn.spheres[i].radius;
    for (uint32_t i = 0; i < spawn.box_count; ++i) sum += spawn.boxes[i].half_extents[2];
    (void)sum;
    ++live;
    return &live;
  }
  void SetEventActorVisible(void*, bool) override {}
  void DiscardEventActor(void*) override { --live; }
  int live = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingSpawner* spawner = [] {
    auto* s = new CheckingSpawner;
    app::system::SetEventActorSpawner(s);
    return s;
  }();
  std::vector<uint8_t> image(data, data + size);
  const float origin[3] = {1, 2, 3};
  {
    app::system::GameEventManager events;
    if (events.AddLocatedEvents(image.data(), image.size(), origin)) {
      for (uint32_t id = 0; id < 8; ++id) events.EnableEventObject(id, id, 1, id % 2 == 0, true);
      events.Update();
      events.SetMissionObjectsHidden(true);
      events.RemoveLocatedEvents(image.data(), image.size());
    }
  }
  FUZZ_CHECK(spawner->live == 0);
  return 0;
}
