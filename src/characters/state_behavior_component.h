#pragma once
// The state behaviour component's frame: the character turns the behaviour key of each
// state its machine enters into work through it. This class carries what the character
// calls and what every behaviour class shares (update and exit functions, the work
// pointers with their keep marks, the reset request, the plain work storage); the
// behaviour classes (the state behaviours' folder) derive from it and fill in the keys.
//
// The plain component's own keys come from the plain behaviour table the state
// behaviours install (SetPlainBehaviorTable); until they do, a plain component knows no
// key: BeginBehavior answers false and the character stays in each state without work.
#include <cstdint>

#include "characters/character_component.h"

namespace app::actor {

class CharacterComponentForStateBehavior : public CharacterComponent {
  VELDRAKE_ACTOR_COMPONENT(CharacterComponentForStateBehavior, CharacterComponent, "StateBehavior")

 public:
  using UpdateFunction = bool (*)(CharacterComponentForStateBehavior* component, float step);
  using ExitFunction = void (*)(CharacterComponentForStateBehavior* component);
  // Work records: constructed in place in the component's storage, dropped by clearing
  // the pointer (no destructor runs).
  class BehaviorWorkBase : public zk::EngineClass {
   public:
    bool IsA(const zk::TypeTag*) const override { return false; }
  };
  // The plain family's storage, sized for its largest work.
  static constexpr uint32_t kWorkAreaSize = 512;

  // An entry of the plain behaviour table: the enter step with its flag.
  struct PlainBehavior {
    uint32_t key;
    void (*enter)(CharacterComponentForStateBehavior* component, uint32_t flag);
    uint32_t flag;
  };

  explicit CharacterComponentForStateBehavior(Character* owner);

  // Virtual operations in the behaviour classes' slot order.
  virtual void ResetBehaviorWorks();
  // Enters the behaviour of `key`; false for a key the class does not know.
  virtual bool BeginBehavior(uint32_t key);
  virtual void UnmarkBehaviorWorks();
  virtual void ReleaseUnmarkedWorks(bool begun);
  // Conditions, commands and events asked before the character's own; the answer tells
  // whether the component handled them (`result` takes the condition's value). Condition
  // and event blocks come with their size; no field past it is read.
  virtual bool QueryBehaviorCondition(uint32_t category, uint32_t name, const void* data, uint32_t size, bool* result);
  virtual bool ExecuteBehaviorCommand(uint32_t category, uint32_t name, const void* data);
  virtual bool HandleBehaviorEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer);
  // After every behaviour update: drops the works when a behaviour ended without a new
  // one beginning.
  virtual void LeaveBehavior(float step);
  // The update function's answer; false (not finished) without one.
  virtual bool UpdateBehavior(float step);

  // The battle behaviours' timed turn {speed, tolerance, seconds left}; the plain
  // component has none and ignores it.
  virtual void SetBehaviorTurn(float speed, float tolerance, float time_left) {
    (void)speed, (void)tolerance, (void)time_left;
  }

  // Runs the exit function, clears both functions and asks for a reset.
  void EndBehavior();
  // Called by the character: unmark, begin, release, reset request cleared.
  void EnterState(uint32_t key);

  Character* owner_character() const { return owner_; }
  void* work_area() { return work_area_; }

  Character* const owner_;
  UpdateFunction update_function = nullptr;
  ExitFunction exit_function = nullptr;
  BehaviorWorkBase* primary_work = nullptr;
  BehaviorWorkBase* character_work = nullptr;
  uint8_t keep_primary_work = 0;
  uint8_t keep_character_work = 0;
  uint8_t needs_reset = 0;

 private:
  alignas(16) uint8_t work_area_[kWorkAreaSize] = {};
};

// Installed by the state behaviours: the plain component's keys (sorted or not; looked
// up by key). Null or a count of 0 empties it.
void SetPlainBehaviorTable(const CharacterComponentForStateBehavior::PlainBehavior* table, uint32_t count);

// Installed by the state behaviours: the plain component's conditions and events (the
// answers of QueryBehaviorCondition and HandleBehaviorEvent of the plain class). Null
// leaves them unhandled.
using PlainConditionHandler = bool (*)(CharacterComponentForStateBehavior* component, uint32_t category,
                                       uint32_t name, const void* data, uint32_t size, bool* result);
using PlainEventHandler = bool (*)(CharacterComponentForStateBehavior* component, uint32_t category, uint32_t name,
                                   const void* data, uint32_t size, uint32_t layer);
void SetPlainBehaviorHandlers(PlainConditionHandler conditions, PlainEventHandler events);

// Whether the character owns a state behaviour component that passes IsA for the plain
// class (every behaviour class does).
CharacterComponentForStateBehavior* GetStateBehaviorComponent(const Actor* actor);

}  // namespace app::actor
