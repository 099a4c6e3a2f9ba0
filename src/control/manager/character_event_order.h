#pragma once
// A boss character's scripted event: a cut scene played at a spot near it, then one
// strike between the boss and the hero. One event runs at a time; the control manager
// advances it once per tick. States: 5 idle, 0 waiting for the cut scene, 2 running,
// 4 finishing.
// Kind 0 is the Lastboss2 staged sequence, run over the boss's phase component (its
// performance component, role key 0xCF9E14ED): the stage is the phase counter, the stage
// orders are the per-phase ids the boss's hits post, the reinforcement orders the
// per-phase flags, the reinforcement count the current index and the pending byte the
// done byte, which asks the boss to post its next reinforcement order.
#include <cstdint>

#include "control/manager/control_notifications.h"

namespace app::actor {
class Character;
}

namespace app::game::action {

class CharacterControlManager;

class CharacterEventOrder {
 public:
  static constexpr uint32_t kIdle = 5, kWaiting = 0, kRunning = 2, kFinishing = 4;
  static constexpr uint32_t kNoKind = 3;
  static constexpr uint32_t kHeldByEvent = 512;  // status flag of every character while it runs
  static constexpr uint32_t kHeroTargetFlag = 128;
  static constexpr uint32_t kStrikeAttack = 0x2DAAAEDFu;
  static constexpr uint32_t kFinalPhase = 4;  // kind 0: from this phase on the hero strikes

  explicit CharacterEventOrder(CharacterControlManager* manager) : manager_(manager) {}

  // An order: taken when idle and it names a character; otherwise ignored.
  void OnOrder(const CharacterEventOrderPayload& order);
  // The manager's step 7; true while the event runs (NPC control off this tick).
  bool Step();

  uint32_t state() const { return state_; }
  uint32_t kind() const { return kind_; }
  uint32_t sub_step() const { return sub_step_; }
  uint32_t script_handle() const { return handle_; }
  uint32_t actor_id() const { return actor_id_; }

 private:
  void Start(app::actor::Character* actor);
  void SetStatusFlagOnAll(bool on);
  void Finish();
  bool StepKind(app::actor::Character* actor);
  void Strike(app::actor::Character* actor);
  void PreparePhase(app::actor::Character* actor);
  void StrikeByPhase(app::actor::Character* actor);

  CharacterControlManager* manager_;
  uint32_t actor_id_ = 0;
  uint32_t cut_scene_id_ = 0;
  uint32_t value_ = 0;
  uint32_t state_ = kIdle;
  uint32_t kind_ = kNoKind;
  uint32_t handle_ = 0;
  uint32_t sub_step_ = 0;
};

}  // namespace app::game::action
