#include "entity/core/entity_system.h"

#include <new>

#include "entity/animation/entity_animation.h"
#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"

namespace core {

std::atomic<EntitySystem*> EntitySystem::instance_{nullptr};

namespace {
uint32_t AdvanceId(uint32_t id) { return id == 0xFFFFFFFFu ? 1u : id + 1; }
}  // namespace

uint32_t EntityIdTable::Insert(Entity* entity) {
  if (slots == nullptr || capacity == 0) return 0;
  uint32_t id = next_id;
  for (uint32_t look = 0; look < capacity; ++look) {
    Slot& slot = slots[id & (capacity - 1)];
    if (slot.id == 0) {
      slot = {id, entity};
      next_id = AdvanceId(id);
      return id;
    }
    id = AdvanceId(id);
    next_id = id;
  }
  return 0;
}

Entity* EntityIdTable::Find(uint32_t id) const {
  if (id == 0 || slots == nullptr) return nullptr;
  const Slot& slot = slots[id & (capacity - 1)];
  return slot.id == id ? slot.entity : nullptr;
}

void EntityIdTable::Free(uint32_t id) {
  if (id == 0 || slots == nullptr) return;
  Slot& slot = slots[id & (capacity - 1)];
  if (slot.id == id) slot = {0, nullptr};
}

EntityAnimationManager::EntityAnimationManager()
    : EntityUpdatableComponentManager(0x81000000u, "core::EntityAnimation::OnUpdate(Parallel)",
                                      &EntityAnimationFactory::Instance()),
      start_group(0x82100000u, "core::EntityAnimation::OnStart(Parallel)") {}

EntityStateMachineManager::EntityStateMachineManager()
    : EntityUpdatableComponentManager(0x82000000u, "core::EntityStateMachine(Parallel)",
                                      &EntityStateMachineFactory::Instance()),
      behavior_group(0x82200000u, "core::EntityStateBehavior(Parallel)") {}

EntitySystem::EntitySystem(qor::memory::AllocatorBase* allocator)
    : hierarchy_group(0x88000000u, "core::EntityHierarchy(Parallel)"),
      move_manager(0x83000000u, "core::EntityMove(Parallel)", &EntityMoveFactory::Instance()),
      move_contact_manager(0x83100000u, "core::EntityMoveContact(Parallel)", &EntityMoveFactory::Instance()),
      move_collision_manager(0x83200000u, "core::EntityMoveCollision(Parallel)", &EntityMoveFactory::Instance()),
      allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()) {
  hierarchy_tray_ = new zk::TickProxyTray(kHierarchyTrayName);
  if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(hierarchy_tray_);
  if (zk::Layer* game = zk::GetGameLayer()) game->AddObject(hierarchy_tray_);
}

EntitySystem::~EntitySystem() {
  zk::Layer* layer = hierarchy_tray_->layer();
  hierarchy_tray_->Detach();
  // Without a layer nothing else releases the tray.
  if (layer == nullptr) delete hierarchy_tray_;
  FreeIdTable();
}

void EntitySystem::FreeIdTable() {
  if (id_table_.slots != nullptr) qor::memory::FreeTo(id_table_.allocator, id_table_.slots);
  id_table_ = {};
  owns_id_table_ = 0;
}

void EntitySystem::RegisterGroups(SerialGroupTask* task_manager) {
  qor::async::ScopedCriticalSection hold(lock_);
  if (Get() == nullptr || task_manager == nullptr) return;
  for (TaskFoundation* group :
       {static_cast<TaskFoundation*>(&state_machine_manager.group), static_cast<TaskFoundation*>(&animation_manager.group),
        static_cast<TaskFoundation*>(&animation_manager.start_group),
        static_cast<TaskFoundation*>(&state_machine_manager.behavior_group),
        static_cast<TaskFoundation*>(&move_manager.group), static_cast<TaskFoundation*>(&move_contact_manager.group),
        static_cast<TaskFoundation*>(&move_collision_manager.group), static_cast<TaskFoundation*>(&hierarchy_group)}) {
    task_manager->AddTask(group, false);
  }
}

void EntitySystem::UnregisterGroups(SerialGroupTask* task_manager) {
  qor::async::ScopedCriticalSection hold(lock_);
  if (Get() == nullptr || task_manager == nullptr) return;
  for (TaskFoundation* group :
       {static_cast<TaskFoundation*>(&state_machine_manager.group), static_cast<TaskFoundation*>(&animation_manager.group),
        static_cast<TaskFoundation*>(&animation_manager.start_group),
        static_cast<TaskFoundation*>(&state_machine_manager.behavior_group),
        static_cast<TaskFoundation*>(&move_manager.group), static_cast<TaskFoundation*>(&move_contact_manager.group),
        static_cast<TaskFoundation*>(&move_collision_manager.group), static_cast<TaskFoundation*>(&hierarchy_group)}) {
    task_manager->RemoveTask(group);
  }
}

void EntitySystem::SetTimeScale(float scale) {
  qor::async::ScopedCriticalSection hold(lock_);
  time_scale_.store(scale, std::memory_order_relaxed);
}

bool EntitySystem::ReserveEntities(uint32_t count) {
  if (count > (uint32_t{1} << 31)) return false;
  qor::async::ScopedCriticalSection hold(lock_);
  uint64_t capacity = 2;
  while (capacity < count) capacity <<= 1;
  auto* slots = static_cast<EntityIdTable::Slot*>(
      qor::memory::AllocateFrom(allocator_, capacity * sizeof(EntityIdTable::Slot)));
  if (slots == nullptr) return false;
  FreeIdTable();
  for (uint64_t i = 0; i < capacity; ++i) slots[i] = {0, nullptr};
  id_table_.slots = slots;
  id_table_.capacity = static_cast<uint32_t>(capacity);
  id_table_.next_id = 1;
  id_table_.allocator = allocator_;
  owns_id_table_ = 1;
  return true;
}

uint32_t EntitySystem::InsertEntity(Entity* entity) {
  qor::async::ScopedCriticalSection hold(lock_);
  return id_table_.Insert(entity);
}

Entity* EntitySystem::FindEntity(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  return id_table_.Find(id);
}

void EntitySystem::FindEntities(const uint32_t* ids, uint32_t count, Entity** out) {
  qor::async::ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < count; ++i) out[i] = id_table_.Find(ids[i]);
}

void EntitySystem::FreeEntityId(uint32_t id) {
  qor::async::ScopedCriticalSection hold(lock_);
  id_table_.Free(id);
}

uint32_t EntitySystem::id_capacity() {
  qor::async::ScopedCriticalSection hold(lock_);
  return id_table_.capacity;
}

uint32_t EntitySystem::next_id() {
  qor::async::ScopedCriticalSection hold(lock_);
  return id_table_.next_id;
}

void EntityTicker::Tick(const zk::TickArgument&) {
  if (manager_ != nullptr) manager_->Execute(manager_->run_mask);
}

namespace {
TaskManagerFoundation* g_task_manager = nullptr;
EntityTicker* g_entity_ticker = nullptr;
}  // namespace

TaskManagerFoundation* SetUpEntityFramework(qor::memory::AllocatorBase* allocator, const float* gravity) {
  if (EntitySystem::Get() != nullptr || g_task_manager != nullptr) return nullptr;
  g_task_manager = new TaskManagerFoundation();
  if (allocator == nullptr) allocator = zk::AllocatorAt(7);
  EntitySystem* system = qor::memory::New<EntitySystem>(allocator, allocator);
  EntitySystem::SetInstance(system);
  system->ReserveEntities(16384);
  system->SetTimeScale(0.0f);
  system->gravity = gravity != nullptr ? *gravity : 9.8f;
  // The angles of (0, 1, 0) in the facing convention.
  system->up_angles[0] = -qor::math::kPi / 2.0f;
  system->up_angles[1] = 0.0f;
  qor::math::Quaternion up;
  qor::math::EulerToQuaternion(up, system->up_angles[0], system->up_angles[1], 0.0f);
  system->up_rotation[0] = up.x;
  system->up_rotation[1] = up.y;
  system->up_rotation[2] = up.z;
  system->up_rotation[3] = up.w;
  system->up_vector[0] = 0.0f;
  system->up_vector[1] = 1.0f;
  system->up_vector[2] = 0.0f;
  system->RegisterGroups(g_task_manager);
  g_entity_ticker = new EntityTicker(g_task_manager);
  if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(g_entity_ticker);
  if (zk::Layer* game = zk::GetGameLayer()) game->AddObject(g_entity_ticker);
  return g_task_manager;
}

void TearDownEntityFramework() {
  if (g_entity_ticker != nullptr) {
    zk::Layer* layer = g_entity_ticker->layer();
    g_entity_ticker->Detach();
    if (layer == nullptr) delete g_entity_ticker;
    g_entity_ticker = nullptr;
  }
  EntitySystem* system = EntitySystem::Get();
  if (system != nullptr) {
    system->UnregisterGroups(g_task_manager);
    qor::memory::AllocatorBase* allocator = system->allocator();
    EntitySystem::SetInstance(nullptr);
    qor::memory::Delete(allocator, system);
  }
  delete g_task_manager;
  g_task_manager = nullptr;
}

TaskManagerFoundation* GetEntityTaskManager() { return g_task_manager; }

}  // namespace core
