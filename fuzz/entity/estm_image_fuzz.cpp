// State-machine images: whatever loads is driven for a few frames with conditions that
// change from frame to frame, so every record walk, index and argument look-up runs;
// whatever is refused must leave the player inert.
#include <cstring>
#include <vector>

#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"

namespace {
uint32_t g_frame = 0;
bool Condition(core::Entity*, uint32_t argument, uint32_t hash, const void*, uint32_t) {
  return ((hash ^ argument ^ g_frame) & 1) != 0;
}
void Action(core::Entity*, uint32_t, uint32_t, const void*) {}
uint32_t Override(core::Entity*, uint32_t state) { return state + (g_frame & 1); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static core::EntitySystem* system = [] {
    auto* s = new core::EntitySystem(nullptr);
    core::EntitySystem::SetInstance(s);
    return s;
  }();
  std::vector<uint32_t> words(size / 4 + 1);
  if (size) std::memcpy(words.data(), data, size);
  core::EstmImage image;
  if (!image.Load(words.data(), size) && image.FindIndex(0) != -1) __builtin_trap();
  static core::Entity entity("fuzz", false);
  core::EntityStateMachine machine(&system->state_machine_manager, &Condition, &Action);
  machine.owner = &entity;
  machine.override_state = &Override;
  machine.AddState(1, words.data(), size);
  const bool loaded = machine.FindPlayer(1)->image().loaded();
  machine.RequestState(1, 0);
  for (g_frame = 0; g_frame < 6; ++g_frame) {
    // Frame 3 re-enters the current state as a start request would.
    if (g_frame == 3 && machine.current_player != nullptr) {
      machine.reenter_request = 1;
      machine.requested_start = machine.current_player->CurrentStateId();
    }
    machine.Update(~uint64_t{0});
  }
  if (!loaded && machine.current_player != nullptr && machine.current_player->top() >= 0) __builtin_trap();
  return 0;
}
