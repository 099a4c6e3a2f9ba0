#pragma once
// The updatable component that runs an entity's data-driven behaviour: hierarchical
// state machines stored in ".estm" images. A stack holds the active path from an
// outermost state to the innermost; each state carries enter and exit actions and
// transitions guarded by conditions, all handed to the game's callbacks as name hashes.
// One component holds several machines (players), one of them current.
#include <cstdint>

#include "entity/core/entity_component.h"
#include "entity/core/estm_image.h"
#include "runtime/archive/archive_reader.h"

namespace core {

class EntityStateMachine;

class EntityStateMachineFactory : public EntityComponentFactory {
 public:
  static EntityStateMachineFactory& Instance();
  // data is the condition's argument block of `size` bytes.
  using Condition = bool (*)(Entity* entity, uint32_t argument, uint32_t hash, const void* data, uint32_t size);
  using Action = void (*)(Entity* entity, uint32_t argument, uint32_t hash, const void* data);
  // From the entity system's allocator; null without a system.
  virtual EntityStateMachine* Create(EntityUpdatableComponentManager* manager, Condition condition, Action action);
  void Destroy(EntityUpdatableComponent* component) override;
};

class EntityStateMachine : public EntityUpdatableComponent {
 public:
  using Condition = EntityStateMachineFactory::Condition;
  using Action = EntityStateMachineFactory::Action;
  using UpdateHook = void (*)(Entity* entity, float frame_step, uint32_t state_id, uint32_t phase);
  using StateChanged = void (*)(Entity* entity, uint32_t new_state_id, uint32_t old_state_id);
  using OverrideState = uint32_t (*)(Entity* entity, uint32_t state_id);
  using EntityQuery = bool (*)(Entity* entity);
  using EntityHook = void (*)(Entity* entity);

  class BehaviorUpdateTask : public TaskFoundation {
   public:
    explicit BehaviorUpdateTask(EntityStateMachine* owner)
        : TaskFoundation(0, "core::EntityStateMachine::Behavior"), component(owner) {}
    void Run(uint64_t) override { component->BehaviorStep(); }
    EntityStateMachine* component;
  };

  class StatePlayer {
   public:
    struct Level {
      const uint8_t* effective;
      const uint8_t* source;
      const uint8_t* transitions;  // null when the effective record has none
      uint8_t entered;
      // Decoded from the effective record when the level is pushed.
      uint8_t priority_scan;  // the priority scan has work among the transitions
      uint16_t effective_index;
      uint32_t transition_count;
    };
    struct Found {
      bool found = false;
      bool taken = false;
    };

    StatePlayer(EntityStateMachine* owner, uint32_t id);
    virtual ~StatePlayer();
    StatePlayer(const StatePlayer&) = delete;
    StatePlayer& operator=(const StatePlayer&) = delete;

    // Checks the whole image; a malformed one leaves the player inert (no header).
    void Load(const void* image, uint64_t size);
    int32_t FindStateIndex(uint32_t id) const;
    // Own index of the innermost source record, -1 when empty.
    int32_t CurrentStateIndex() const;
    uint32_t CurrentStateId() const;
    bool Step(float step, uint32_t start_id, bool restart, bool reenter);
    // Pops every level and runs the exit actions of the entered ones.
    void ExitAll();

    const EstmImage& image() const { return image_; }
    int32_t top() const { return top_; }
    const Level& level(int32_t i) const { return stack_[i]; }
    float time() const { return time_; }

    StatePlayer* next = nullptr;
    EntityStateMachine* owner;
    uint32_t id;

   private:
    Found EvaluateTransitions();
    const uint8_t* FindTransition(const Level& level, bool own_level, bool just_entered, bool priority);
    // Every condition of the list passes (alternatives through EvaluateConditions); bits
    // stands for the cache's bits during the walk.
    bool WalkConditions(uint32_t state_id, const uint8_t* conditions, uint32_t count, uint32_t depth, uint32_t& bits);
    bool EvaluateConditions(uint32_t state_id, const uint8_t* conditions, uint32_t count, uint32_t depth);
    bool Transition(const uint8_t* target, uint8_t mode, uint8_t flags);
    bool PushStates(int32_t k);
    void PopLevel();
    void PopAll();
    bool IsAncestor(uint32_t ancestor_index, uint32_t index) const;
    void RunActions(const uint8_t* record, bool enter);
    void RunPendingExits();
    bool TestBit(const uint32_t* bits, uint32_t i) const { return (bits[i >> 5] >> (i & 31)) & 1u; }
    void SetBit(uint32_t* bits, uint32_t i) { bits[i >> 5] |= 1u << (i & 31); }
    void ClearBit(uint32_t* bits, uint32_t i) { bits[i >> 5] &= ~(1u << (i & 31)); }

    EstmImage image_;
    Level* stack_ = nullptr;
    uint32_t capacity_ = 0;
    int32_t top_ = -1;
    float time_ = 0.0f;
    const uint8_t** exit_list_ = nullptr;
    uint32_t exit_count_ = 0;
    int32_t* path_ = nullptr;
    uint8_t changed_ = 0;
    uint32_t* tried_targets_ = nullptr;
    uint32_t tried_words_ = 0;
    uint32_t* evaluated_levels_ = nullptr;
    uint32_t evaluated_words_ = 0;
  };

  EntityStateMachine(EntityUpdatableComponentManager* manager, Condition condition, Action action);
  // Takes the behaviour task out of its group and destroys the players.
  ~EntityStateMachine() override;

  void OnAttach(Entity* entity) override;
  void OnDetach() override;
  void SetUpdateMask(uint64_t mask) override;
  void Update(uint64_t run_mask) override;
  void OnLeaveGroup() override;
  void OnJoinGroup() override;
  void BehaviorStep();

  // A player for id with the image (which must stay loaded); nothing when id exists.
  void AddState(uint32_t id, const void* image, uint64_t size);
  // Destroys the player; a switch pending to it is cancelled.
  bool RemoveState(uint32_t id);
  // Switches to the player at the next update, starting at start_state_id (the image's
  // initial state when 0).
  bool RequestState(uint32_t id, uint32_t start_state_id);
  bool StateHasKey(uint32_t player_id, uint32_t state_id) const;
  StatePlayer* FindPlayer(uint32_t id) const;

  BehaviorUpdateTask behavior_task;
  UpdateHook on_update = nullptr;
  Condition evaluate_condition;
  Action execute_action;
  StateChanged on_state_changed = nullptr;
  OverrideState override_state = nullptr;
  uint32_t requested_start = 0;
  uint32_t active_state_id = 0;
  // The byte count of the data block of the enter or exit action being run (0 outside
  // them): the action callback takes only the block's start, its receiver the size here.
  uint32_t active_action_size = 0;
  uint8_t restart_request = 0;
  uint8_t reenter_request = 0;
  EntityQuery is_behavior_ready = nullptr;
  EntityHook on_behavior_enter = nullptr;
  EntityHook on_behavior_exit = nullptr;
  uint32_t current_behavior = 0;
  uint32_t next_behavior = 0;
  uint8_t behavior_starting = 0;
  uint8_t behavior_hold = 0;
  // The last four distinct conditions of the current evaluation pass, kept as parallel
  // arrays in order of use, most recent first (so cache_order stays 0x3210), so that one
  // look-up compares all four hashes and a new entry shifts the others back.
  struct ConditionCache {
    alignas(16) uint32_t hash[4];
    alignas(16) uint32_t argument[4];
    uint8_t bits;  // bit i: entry i is valid; bit 4 + i: entry i's result
  };
  ConditionCache condition_cache = {};
  uint16_t cache_order = 0x3210;
  StatePlayer* players = nullptr;
  StatePlayer* current_player = nullptr;
  StatePlayer* requested_player = nullptr;
  uint8_t switch_pending = 0;
  // Condition callbacks made (for statistics and tests).
  uint64_t condition_calls = 0;

 private:
  ParallelGroupTask* behavior_group() const;
  float frame_step_ = 0.0f;
};

}  // namespace core
