#pragma once
// The entity framework's one global object: the lock of the entity id table and the
// time scale, the allocator of components and child nodes, the component managers with
// their parallel groups, the (empty) hierarchy group and the tray
// "Tick-EntityHierarchy" into which entities queue their hierarchy tickers.
#include <atomic>
#include <cstdint>

#include "engine/tick/tick_proxy.h"
#include "entity/core/entity_component.h"
#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
}
namespace zk {
class TickProxyTray;
}

namespace core {

class Entity;
class EntityStateMachineFactory;

// Open addressing on the id itself: the slot of an id is id AND (capacity - 1).
struct EntityIdTable {
  struct Slot {
    uint32_t id;
    Entity* entity;
  };
  Slot* slots = nullptr;
  uint32_t capacity = 0;
  uint32_t next_id = 1;
  qor::memory::AllocatorBase* allocator = nullptr;

  // The next id whose slot is free, at most capacity looks; 0 when the table is full
  // (next_id keeps its advanced value).
  uint32_t Insert(Entity* entity);
  Entity* Find(uint32_t id) const;
  // Empties the id's slot when it holds the id.
  void Free(uint32_t id);
};

class EntityAnimationManager : public EntityUpdatableComponentManager {
 public:
  EntityAnimationManager();
  ParallelGroupTask start_group;
};

class EntityStateMachineManager : public EntityUpdatableComponentManager {
 public:
  EntityStateMachineManager();
  ParallelGroupTask behavior_group;
};

class EntitySystem {
 public:
  static constexpr const char* kHierarchyTrayName = "Tick-EntityHierarchy";

  // The process-wide system, null before creation and after destruction.
  static EntitySystem* Get() { return instance_.load(std::memory_order_acquire); }
  static void SetInstance(EntitySystem* system) { instance_.store(system, std::memory_order_release); }

  explicit EntitySystem(qor::memory::AllocatorBase* allocator);
  ~EntitySystem();
  EntitySystem(const EntitySystem&) = delete;
  EntitySystem& operator=(const EntitySystem&) = delete;

  // Adds (removes) the groups in a fixed order; nothing while no system is global.
  void RegisterGroups(SerialGroupTask* task_manager);
  void UnregisterGroups(SerialGroupTask* task_manager);
  void SetTimeScale(float scale);
  // Read from component updates without the lock.
  float time_scale() const { return time_scale_.load(std::memory_order_relaxed); }
  // Builds the id table with the smallest power of two >= max(count, 2) slots. A count
  // above 2^31 (whose table would not fit the 32-bit capacity) is refused and the table
  // kept, as it is when the slots cannot be allocated; false then.
  bool ReserveEntities(uint32_t count);

  // The id table under the lock.
  uint32_t InsertEntity(Entity* entity);
  Entity* FindEntity(uint32_t id);
  // The entities of `count` ids under one hold of the lock (null for ids without one).
  void FindEntities(const uint32_t* ids, uint32_t count, Entity** out);
  void FreeEntityId(uint32_t id);
  uint32_t id_capacity();
  uint32_t next_id();

  qor::async::CriticalSection& lock() { return lock_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }
  zk::TickProxyTray* hierarchy_tray() const { return hierarchy_tray_; }

  ParallelGroupTask hierarchy_group;
  EntityAnimationManager animation_manager;
  EntityUpdatableComponentManager move_manager;
  EntityUpdatableComponentManager move_contact_manager;
  EntityUpdatableComponentManager move_collision_manager;
  // Up direction as pitch and yaw, its rotation, the up vector and gravity.
  float up_angles[2] = {0.0f, 0.0f};
  float up_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float up_vector[3] = {0.0f, 1.0f, 0.0f};
  float gravity = 9.8f;
  EntityStateMachineManager state_machine_manager;

 private:
  void FreeIdTable();

  static std::atomic<EntitySystem*> instance_;
  qor::async::CriticalSection lock_{4000};
  qor::memory::AllocatorBase* allocator_;
  EntityIdTable id_table_;
  std::atomic<float> time_scale_{1.0f};
  uint8_t owns_id_table_ = 0;
  zk::TickProxyTray* hierarchy_tray_ = nullptr;
};


// The root layer's set-up: the task manager, the system (from `allocator`, numbered heap
// 7 when null) with 16384 ids and time scale 0, gravity (9.8 when `gravity` is null),
// the up direction, the groups and the ticker "Entity" of phase 3 that runs the task
// manager. Answers the task manager; null when a system exists already.
TaskManagerFoundation* SetUpEntityFramework(qor::memory::AllocatorBase* allocator = nullptr,
                                            const float* gravity = nullptr);
// The tear-down in reverse: the ticker, the groups, the system, the task manager.
void TearDownEntityFramework();
// The task manager of the set-up, null outside it.
TaskManagerFoundation* GetEntityTaskManager();

// Runs the task manager in tick phase 3.
class EntityTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "Entity";
  static constexpr uint32_t kPhase = 3;
  explicit EntityTicker(TaskManagerFoundation* manager) : zk::TickProxy(kName, kPhase), manager_(manager) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  TaskManagerFoundation* manager_;
};

}  // namespace core
