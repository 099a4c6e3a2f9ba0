#pragma once
// The components a gimmick's settings give it (at most one of each): the controller of a
// switch puzzle and its switches, an access lock the player works at for a while, and an
// effect emitter that follows the gimmick's distance level. The alarm and the turret are
// in gimmick_watchers.h. Each is owned by its gimmick, found by its role name and updated
// from the gimmick's behaviour update.
#include <cstdint>

#include "actors/actor_component.h"
#include "effects_sound/service/effect_service.h"
#include "runtime/math/math_types.h"

namespace qor::node {
class ControlNode;
}

namespace app::actor {

class Gimmick;

class GimmickComponent : public ActorComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponent, ActorComponent, "GimmickComponent")

 public:
  GimmickComponent(uint32_t role, Gimmick* gimmick);
  Gimmick* gimmick() const { return gimmick_; }

 private:
  Gimmick* gimmick_;
};

// Setting record sizes: a record shorter than its setting's fields is ignored.
inline constexpr uint32_t kSwitchControlSettingSize = 8;
inline constexpr uint32_t kAccessLockSettingSize = 12;
inline constexpr uint32_t kAlwaysEffectorSettingSize = 48 + 3 * 24;
// The extra block of a switch-control gimmick: three switch placement ids, the box.
inline constexpr uint32_t kSwitchControlBlockSize = 36;

class GimmickComponentForSwitchControl : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForSwitchControl, GimmickComponent, "SwitchControl")

 public:
  static constexpr uint8_t kTrigger = 0x1;
  static constexpr uint8_t kOn = 0x2;
  struct SwitchEntry {
    uint32_t placement_id = 0;
    uint32_t actor_id = 0;  // 0: not resolved
    uint8_t flags = 0;
  };

  // Solved from the start when the owner's game flag 0 is set.
  explicit GimmickComponentForSwitchControl(Gimmick* gimmick);
  // Lets go of the world lock it may hold.
  ~GimmickComponentForSwitchControl() override;
  // The setting's values and, from an extra block of at least 36 bytes, the switches and
  // the puzzle box (which becomes the gimmick's bounds).
  void Setup(const void* payload, uint32_t size);
  // True when known already or added; false once three are known.
  bool AddSwitch(uint32_t placement_id);
  void UpdateSwitchControl(float dt);
  // The entry of the switch gimmick with that actor id, or null.
  SwitchEntry* FindEntry(uint32_t actor_id);

  SwitchEntry entries[3];
  uint32_t entry_count = 0;
  float time_limit = 0.0f;
  float timer = 0.0f;
  float warning_time = 0.0f;
  float box_min[3] = {};
  float box_max[3] = {};
  uint8_t resolved = 0;
  uint8_t solved = 0;
  uint8_t timer_running = 0;

 private:
  void Resolve();
};

class GimmickComponentForSwitchControlTarget : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForSwitchControlTarget, GimmickComponent, "SwitchControlTarget")

 public:
  explicit GimmickComponentForSwitchControlTarget(Gimmick* gimmick) : GimmickComponent(kRoleKey, gimmick) {}
  // The controller's entry for this switch; null while the controller is unresolved.
  GimmickComponentForSwitchControl::SwitchEntry* ControllerEntry() const;
  Gimmick* controller = nullptr;
};

class GimmickComponentForAccessLock : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForAccessLock, GimmickComponent, "AccessLock")

 public:
  GimmickComponentForAccessLock(Gimmick* gimmick, float required) : GimmickComponent(kRoleKey, gimmick), required_time(required) {}
  void Start() {
    active = 1;
    elapsed = 0.0f;
  }
  void Reset() {
    progress = 0.0f;
    active = 0;
  }
  bool IsComplete() const { return active != 0 && progress >= 1.0f; }
  // `frame_step` is the game frame's time, not the gimmick's scaled behaviour step.
  void UpdateAccessLock(float frame_step);

  float required_time;
  float elapsed = 0.0f;
  float progress = 0.0f;
  uint8_t active = 0;
};

class GimmickComponentForAlwaysEffector : public GimmickComponent {
  VELDRAKE_ACTOR_COMPONENT(GimmickComponentForAlwaysEffector, GimmickComponent, "AlwaysEffector")

 public:
  GimmickComponentForAlwaysEffector(Gimmick* gimmick, const void* payload, qor::node::ControlNode* node);
  ~GimmickComponentForAlwaysEffector() override { StopAlwaysEffector(); }
  void UpdateAlwaysEffector(float dt);
  // Ends a playing effect at once and stops emitting.
  void StopAlwaysEffector();
  // The slot a range level asks for: -1 (none) out of range, 2 near, 1, then 0 far.
  static int32_t SlotForRange(int8_t range_level);

  qor::node::ControlNode* attach_node;
  float offset[3] = {};
  qor::math::Quaternion rotation{0, 0, 0, 1};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  uint32_t effect_ids[3] = {};
  app::system::EffectHandle effect;
  int32_t current_slot = -1;
  float countdown = 0.0f;
  float interval_min = 0.0f;
  float interval_max = 0.0f;
  uint8_t active = 0;
  uint8_t interval_mode = 0;

 private:
  void SelectEffectSlot(int32_t slot);
};

}  // namespace app::actor
