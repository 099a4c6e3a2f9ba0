#include "entity/core/entity.h"

#include <cassert>
#include <cmath>

#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity_component.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_state_machine.h"
#include "entity/core/entity_system.h"
#include "host/os/clock.h"
#include "runtime/memory/allocator.h"

namespace core {

const zk::TypeTag Entity::kTypeTag{"core::Entity"};
const zk::TypeTag Entity::HierarchyTicker::kTypeTag{"core::Entity::HierarchyTicker"};

namespace {
thread_local const char t_thread_mark = 0;

// Holds a reason word's lock for a scope.
class WordGuard {
 public:
  explicit WordGuard(EntitySpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~WordGuard() { lock_.Unlock(); }
  WordGuard(const WordGuard&) = delete;
  WordGuard& operator=(const WordGuard&) = delete;

 private:
  EntitySpinLock& lock_;
};

qor::memory::AllocatorBase* SystemAllocator() {
  EntitySystem* system = EntitySystem::Get();
  return system != nullptr ? system->allocator() : qor::memory::GlobalAllocator();
}

// Gives an owned component back to its manager's factory.
void GiveBack(EntityUpdatableComponent* component) {
  if (component->manager != nullptr && component->manager->factory != nullptr) {
    component->manager->factory->Destroy(component);
  }
}
}  // namespace

void EntitySpinLock::Lock() {
#ifndef NDEBUG
  // A hook calling an operation of a word guarded by the lock it runs under would spin
  // for ever; stop there instead.
  assert(holder_.load(std::memory_order_relaxed) != &t_thread_mark && "reason hook re-entered its own word");
#endif
  for (uint32_t tries = 0;; ++tries) {
    uint32_t expected = 0;
    if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
    if (tries >= 64) host::os::Yield();
  }
#ifndef NDEBUG
  holder_.store(&t_thread_mark, std::memory_order_relaxed);
#endif
}

void EntitySpinLock::Unlock() {
#ifndef NDEBUG
  holder_.store(nullptr, std::memory_order_relaxed);
#endif
  word_.exchange(0, std::memory_order_release);
}

Entity::Entity(zk::ObjectName name, bool with_child_node) : zk::Entity(name) {
  hierarchy_ticker = new HierarchyTicker(this);
  // The ticker belongs to the game layer and is bound to the tick manager, but ticks
  // only while the entity queues it into the entity system's tray.
  if (zk::TickManager* ticks = zk::TickManager::Get()) {
    ticks->AddTicker(hierarchy_ticker);
    ticks->RemoveTicker(hierarchy_ticker);
  }
  if (zk::Layer* game = zk::GetGameLayer()) game->AddObject(hierarchy_ticker);
  if (with_child_node) {
    child_node = qor::memory::New<qor::node::ControlNode>(SystemAllocator());
    if (child_node != nullptr) child_node->SetParent(&control_node);
  }
}

Entity::~Entity() {
  if (child_node != nullptr) {
    child_node->SetParent(nullptr);
    qor::memory::Delete(SystemAllocator(), child_node);
    child_node = nullptr;
  }
  control_node.DetachAll();
  if (hierarchy_ticker != nullptr) {
    zk::Layer* layer = hierarchy_ticker->layer();
    hierarchy_ticker->Detach();
    // A ticker in a layer goes with the layer's release queue; otherwise with us.
    if (layer == nullptr) delete hierarchy_ticker;
    hierarchy_ticker = nullptr;
  }
}

bool Entity::Detach() {
  if (registry_id != 0) {
    if (EntitySystem* system = EntitySystem::Get()) system->FreeEntityId(registry_id);
  }
  const uint8_t owned = flags.load(std::memory_order_acquire);
  if (move != nullptr) {
    move->OnDetach();
    if ((owned & kMoveOwned) != 0) GiveBack(move);
    move = nullptr;
  }
  if (animation != nullptr) {
    animation->OnDetach();
    if ((owned & kAnimationOwned) != 0) GiveBack(animation);
    animation = nullptr;
  }
  if (state_machine != nullptr) {
    EntityUpdatableComponent* machine = state_machine;
    machine->OnDetach();
    if ((owned & kStateMachineOwned) != 0) GiveBack(machine);
    state_machine = nullptr;
  }
  if (hierarchy_ticker != nullptr) {
    // A ticker in a layer leaves with the layer's release queue, which may delete it
    // before this entity goes: forget it. One outside every layer stays ours to delete.
    const bool in_layer = hierarchy_ticker->layer() != nullptr;
    hierarchy_ticker->Detach();
    if (in_layer) hierarchy_ticker = nullptr;
  }
  return zk::Entity::Detach();
}

void Entity::AddDisableFlags(uint16_t reasons) {
  WordGuard hold(disable_lock_);
  const uint32_t old_word = disable_word_.load(std::memory_order_relaxed);
  const uint32_t new_word = old_word | reasons;
  if (new_word == old_word) return;
  if (old_word == 0) {
    AddSuspendFlags(kReasonHeldByDisable);
    AddHideFlags(kReasonHeldByDisable);
  }
  OnDisabled(old_word == 0, reasons);
  disable_word_.store(new_word, std::memory_order_release);
}

void Entity::RemoveDisableFlags(uint16_t reasons) {
  WordGuard hold(disable_lock_);
  const uint32_t old_word = disable_word_.load(std::memory_order_relaxed);
  const uint32_t new_word = old_word & ~uint32_t{reasons};
  if (new_word == old_word) return;
  if (new_word == 0) {
    RemoveSuspendFlags(kReasonHeldByDisable);
    RemoveHideFlags(kReasonHeldByDisable);
  }
  OnEnabled(new_word == 0, reasons);
  disable_word_.store(new_word, std::memory_order_release);
}

void Entity::AddSuspendFlags(uint16_t reasons) {
  WordGuard hold(state_lock_);
  const uint32_t old_word = suspend_word_;
  const uint32_t new_word = old_word | reasons;
  if (new_word == old_word) return;
  if (old_word == 0) {
    SuspendComponents();
    // A queued ticker runs once more, then leaves the tray.
    if (hierarchy_ticker != nullptr && hierarchy_ticker->queued != 0) hierarchy_ticker->one_shot = 1;
  }
  OnSuspended(old_word == 0, reasons);
  suspend_word_ = new_word;
}

void Entity::RemoveSuspendFlags(uint16_t reasons) {
  WordGuard hold(state_lock_);
  const uint32_t old_word = suspend_word_;
  const uint32_t new_word = old_word & ~uint32_t{reasons};
  if (new_word == old_word) return;
  if (new_word == 0) {
    ResumeComponents();
    QueueHierarchyUpdate();
  }
  OnResumed(new_word == 0, reasons);
  suspend_word_ = new_word;
}

void Entity::AddHideFlags(uint16_t reasons) {
  WordGuard hold(state_lock_);
  const uint32_t old_word = hide_word_;
  const uint32_t new_word = old_word | reasons;
  if (new_word == old_word) return;
  if (old_word == 0 && figure != nullptr) figure->Hide(reasons);
  OnHidden(old_word == 0, reasons);
  hide_word_ = new_word;
}

void Entity::RemoveHideFlags(uint16_t reasons) {
  WordGuard hold(state_lock_);
  const uint32_t old_word = hide_word_;
  const uint32_t new_word = old_word & ~uint32_t{reasons};
  if (new_word == old_word) return;
  if (new_word == 0) {
    if (figure != nullptr) figure->Show(reasons);
    if (suspend_word_ == 0) QueueHierarchyUpdate();
  }
  OnShown(new_word == 0, reasons);
  hide_word_ = new_word;
}

void Entity::ResumeIfNotSuspended(EntityUpdatableComponent* component) {
  WordGuard hold(state_lock_);
  if (suspend_word_ == 0) component->Resume();
}

uint32_t Entity::ReadDisableWord() {
  WordGuard hold(disable_lock_);
  return disable_word_.load(std::memory_order_relaxed);
}

uint32_t Entity::ReadSuspendWord() {
  WordGuard hold(state_lock_);
  return suspend_word_;
}

uint32_t Entity::ReadHideWord() {
  WordGuard hold(state_lock_);
  return hide_word_;
}

void Entity::SuspendComponents() {
  if (move != nullptr) move->Suspend();
  if (animation != nullptr) animation->Suspend();
  if (state_machine != nullptr) static_cast<EntityUpdatableComponent*>(state_machine)->Suspend();
}

void Entity::ResumeComponents() {
  if (move != nullptr) move->Resume();
  if (animation != nullptr) animation->Resume();
  if (state_machine != nullptr) static_cast<EntityUpdatableComponent*>(state_machine)->Resume();
}

void Entity::SetUpdateMask(uint64_t mask) {
  if (mask == update_mask) return;
  update_mask = mask;
  PropagateUpdateMask();
}

void Entity::PropagateUpdateMask() {
  if (move != nullptr) move->SetUpdateMask(update_mask);
  if (animation != nullptr) animation->SetUpdateMask(update_mask);
  if (state_machine != nullptr) static_cast<EntityUpdatableComponent*>(state_machine)->SetUpdateMask(update_mask);
}

void Entity::SetFigureParam(uint64_t value) {
  if (value == figure_param) return;
  figure_param = value;
  if (figure != nullptr) figure->SetClassMask(value);
}

void Entity::RefreshFigure() {
  if (figure != nullptr) figure->BeforeHierarchyUpdate();
  control_node.UpdateHierarchy();
}

void Entity::RefreshAll() {
  RefreshFigure();
  OnHierarchyUpdated();
  UpdateFacingAngles();
  flags.fetch_and(static_cast<uint8_t>(~kTransformChanged), std::memory_order_acq_rel);
}

void Entity::UpdateFacingAngles() {
  if (figure != nullptr) figure->AfterHierarchyUpdate();
  const qor::math::Matrix34& world = *control_node.world;
  float s = control_node.scale[2];
  if (s == 0.0f) s = 1.0f;  // a collapsed node keeps the raw axis rather than dividing by zero
  const float fx = world.m[0][2] / s;
  const float fy = world.m[1][2] / s;
  const float fz = world.m[2][2] / s;
  constexpr float kEpsilon = 1.1920929e-7f;
  if (std::fabs(fx) <= kEpsilon && std::fabs(fz) <= kEpsilon) {
    facing_yaw = 0.0f;
    facing_pitch = fy >= 0.0f ? -1.5707964f : 1.5707964f;
    return;
  }
  facing_yaw = std::atan2(fx, fz);
  facing_pitch = -std::atan2(fy, std::cos(facing_yaw) * fz + std::sin(facing_yaw) * fx);
}

void Entity::QueueHierarchyUpdate() {
  if (hierarchy_ticker == nullptr || hierarchy_ticker->is_static != 0) return;
  if (hierarchy_ticker->queued != 0) {
    hierarchy_ticker->one_shot = 0;
    return;
  }
  EntitySystem* system = EntitySystem::Get();
  if (system == nullptr) return;
  system->hierarchy_tray()->AddTicker(hierarchy_ticker);
  hierarchy_ticker->queued = 1;
  hierarchy_ticker->one_shot = 0;
}

void Entity::MarkHierarchyStatic() {
  if (hierarchy_ticker == nullptr) return;
  hierarchy_ticker->is_static = 1;
  if (hierarchy_ticker->queued != 0 && hierarchy_ticker->tray() != nullptr) {
    hierarchy_ticker->tray()->RemoveTicker(hierarchy_ticker);
  }
  hierarchy_ticker->queued = hierarchy_ticker->one_shot = 0;
}

void Entity::RequestHierarchyUpdateOnce() {
  if (hierarchy_ticker == nullptr || hierarchy_ticker->queued != 0) return;
  EntitySystem* system = EntitySystem::Get();
  if (system == nullptr) return;
  system->hierarchy_tray()->AddTicker(hierarchy_ticker);
  hierarchy_ticker->queued = 1;
  hierarchy_ticker->one_shot = 1;
}

bool Entity::HierarchyTicker::Detach() {
  if (queued != 0 && tray() != nullptr) tray()->RemoveTicker(this);
  queued = one_shot = 0;
  return zk::TickProxy::Detach();
}

void Entity::HierarchyTicker::Tick(const zk::TickArgument&) {
  entity->RefreshAll();
  if (one_shot != 0) {
    if (queued != 0 && tray() != nullptr) tray()->RemoveTicker(this);
    queued = one_shot = 0;
  }
}

}  // namespace core
