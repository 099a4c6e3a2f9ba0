#pragma once
// Entity components, and the updatable ones whose update task lives in the parallel group
// of their type's manager. Two independent bits decide whether the task is in the group's
// running list: the game's explicit disabling (bit 0) and the entity's suspension (bit 1).
#include <cstdint>

#include "entity/core/task_foundation.h"

namespace core {

class Entity;
class EntityUpdatableComponent;
class EntityUpdatableComponentManager;

class EntityComponent {
 public:
  virtual ~EntityComponent() = default;
  virtual void OnAttach(Entity* entity) = 0;
  virtual void OnDetach() = 0;

  Entity* owner = nullptr;
};

// Creates and destroys the components of one manager's type. Concrete factories add
// their own creation operations; every one can destroy what it made.
class EntityComponentFactory {
 public:
  virtual ~EntityComponentFactory() = default;
  // Deleting destructor through the entity system's allocator; null is ignored.
  virtual void Destroy(EntityUpdatableComponent* component) = 0;
};

class EntityUpdatableComponentManager {
 public:
  EntityUpdatableComponentManager(uint32_t key, const char* name, EntityComponentFactory* factory = nullptr)
      : group(key, name), factory(factory) {}
  virtual ~EntityUpdatableComponentManager() = default;

  ParallelGroupTask group;
  EntityComponentFactory* factory;
};

class EntityUpdatableComponent : public EntityComponent {
 public:
  static constexpr uint8_t kUserDisabled = 0x1;
  static constexpr uint8_t kSuspended = 0x2;

  class UpdateTask : public TaskFoundation {
   public:
    UpdateTask(const char* name, EntityUpdatableComponent* owner) : TaskFoundation(0, name), component(owner) {}
    void Run(uint64_t mask) override { component->Update(mask); }
    EntityUpdatableComponent* component;
  };

  // Starts suspended, in the manager's group's inactive list.
  EntityUpdatableComponent(const char* name, EntityUpdatableComponentManager* manager);
  // Takes the update task out of the group.
  ~EntityUpdatableComponent() override;

  virtual void SetUpdateMask(uint64_t mask) { update_task.requirement_mask = mask; }
  virtual void Update(uint64_t run_mask) = 0;
  virtual void OnLeaveGroup() {}
  virtual void OnJoinGroup() {}

  // Each changes its bit only when it differs and touches the group only when the other
  // bit is clear. Calls for one component must not race each other.
  void Enable();
  void Disable();
  void Resume();
  void Suspend();

  uint8_t state_bits() const { return state_bits_; }

  EntityUpdatableComponentManager* manager;
  UpdateTask update_task;

 protected:
  // The entity's suspend word read under its state lock: resume when it is 0.
  void ResumeUnlessOwnerSuspended(Entity* entity);

 private:
  uint8_t state_bits_ = kSuspended;
};

}  // namespace core
