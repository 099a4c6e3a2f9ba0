#pragma once
// The base of every object in the game world: an engine entity with a scene control node,
// up to four components, three reason words (disable, suspend, hide) and a hierarchy
// ticker that brings the node tree's world matrices up to date in tick phase 4.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/objects/entity.h"
#include "engine/tick/tick_proxy.h"
#include "scene/nodes/control_node.h"

namespace core {

class EntityFigure;
class EntityStateMachine;
class EntityUpdatableComponent;

// Reason bits of the three words; the framework itself sets only 0x1 and 0x2.
enum EntityReason : uint16_t {
  kReasonNotActivated = 0x1,
  kReasonHeldByDisable = 0x2,
  kReasonOutOfRange = 0x4,
  kReasonChunkInactive = 0x8,
  kReasonCustom1 = 0x10,
  kReasonCustom2 = 0x20,
  kReasonCutScene = 0x40,
  kReasonDiscarded = 0x80,
};

// A reason word's lock: a compare-and-swap spin word. Debug builds check that the
// holding thread does not take it again (a hook re-entering its own word would spin
// for ever).
class EntitySpinLock {
 public:
  void Lock();
  void Unlock();

 private:
  std::atomic<uint32_t> word_{0};
#ifndef NDEBUG
  std::atomic<const void*> holder_{nullptr};
#endif
};

class Entity : public zk::Entity {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr uint32_t kTypeHash = 0xA325DE73u;  // NameHash("core::Entity")
  // flags bits.
  static constexpr uint8_t kMoveOwned = 0x02;
  static constexpr uint8_t kAnimationOwned = 0x08;
  static constexpr uint8_t kStateMachineOwned = 0x10;
  static constexpr uint8_t kTransformChanged = 0x20;

  class HierarchyTicker : public zk::TickProxy {
   public:
    static const zk::TypeTag kTypeTag;
    static constexpr const char* kName = "Tick-EntityHierarchyJob";
    static constexpr uint32_t kPhase = 4;

    explicit HierarchyTicker(Entity* owner) : zk::TickProxy(kName, kPhase), entity(owner) {}
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
    // Leaves the entity system's tray when queued, then detaches.
    bool Detach() override;
    void Tick(const zk::TickArgument& argument) override;

    Entity* entity;
    uint8_t queued = 0;
    uint8_t one_shot = 0;
    uint8_t is_static = 0;  // never kept in the tray; single updates still run
  };

  // Disabled (reason 1), suspended and hidden (reason 2), unregistered, no components;
  // the hierarchy ticker belongs to the game layer and waits outside every tray.
  Entity(zk::ObjectName name, bool with_child_node);
  Entity(std::string_view name, bool with_child_node) : Entity(zk::MakeName(name), with_child_node) {}
  ~Entity() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::Entity::IsA(tag); }
  // Frees the id, detaches the components (giving owned ones back to their factories)
  // and the ticker, then the engine entity.
  bool Detach() override;
  virtual bool HasTypeHash(uint32_t hash) const { return hash == kTypeHash; }
  virtual float GetTimeScale() const { return time_scale; }
  virtual void OnCustom(uint32_t, void*) {}
  virtual void OnHierarchyUpdated() {}
  // Reason hooks: the bool is true when the call moved the word between zero and
  // non-zero. They run with the word's lock held.
  virtual void OnResumed(bool, uint16_t) {}
  virtual void OnSuspended(bool, uint16_t) {}
  virtual void OnShown(bool, uint16_t) {}
  virtual void OnHidden(bool, uint16_t) {}
  virtual void OnEnabled(bool, uint16_t) {}
  virtual void OnDisabled(bool, uint16_t) {}
  virtual void ForwardCustom(uint32_t kind, void* data) { OnCustom(kind, data); }

  void AddDisableFlags(uint16_t reasons);
  void RemoveDisableFlags(uint16_t reasons);
  void AddSuspendFlags(uint16_t reasons);
  void RemoveSuspendFlags(uint16_t reasons);
  void AddHideFlags(uint16_t reasons);
  void RemoveHideFlags(uint16_t reasons);

  void SuspendComponents();
  void ResumeComponents();
  void SetUpdateMask(uint64_t mask);
  void PropagateUpdateMask();
  void SetFigureParam(uint64_t value);

  void RefreshFigure();
  void RefreshAll();
  void UpdateFacingAngles();
  // Keeps the ticker in the entity system's tray (clearing a pending one-shot); a static
  // ticker is not kept.
  void QueueHierarchyUpdate();
  // Takes the ticker out of the tray for good: the entity's nodes change only with single
  // updates and the owner's own refreshes (RefreshAll).
  void MarkHierarchyStatic();
  bool IsHierarchyStatic() const { return hierarchy_ticker != nullptr && hierarchy_ticker->is_static != 0; }
  // Queues the ticker for one tick unless it is queued already.
  void RequestHierarchyUpdateOnce();

  // Resumes the component while the suspend word is 0, under the state lock, so that a
  // concurrent suspension cannot slip between the test and the resumption.
  void ResumeIfNotSuspended(EntityUpdatableComponent* component);
  // The words, each read under its lock.
  uint32_t ReadDisableWord();
  // The disable word without its lock, for polls made every tick (the word is changed
  // under the lock and stored atomically; a reason hook may still be running).
  uint32_t PeekDisableWord() const { return disable_word_.load(std::memory_order_acquire); }
  uint32_t ReadSuspendWord();
  uint32_t ReadHideWord();
  // Node the figure hangs under: the child node when there is one.
  qor::node::ControlNode* body_node() { return child_node != nullptr ? child_node : &control_node; }

  qor::node::ControlNode* child_node = nullptr;
  qor::node::ControlNode control_node;
  float body_angles[3] = {0.0f, 0.0f, 0.0f};
  float root_angles[3] = {0.0f, 0.0f, 0.0f};
  float facing_pitch = 0.0f;
  float facing_yaw = 0.0f;
  uint32_t registry_id = 0;
  uint64_t update_mask = 0;
  uint64_t figure_param = 0;
  float time_scale = 1.0f;
  EntityFigure* figure = nullptr;
  EntityUpdatableComponent* move = nullptr;
  EntityUpdatableComponent* animation = nullptr;
  EntityStateMachine* state_machine = nullptr;
  std::atomic<uint8_t> flags{0};
  HierarchyTicker* hierarchy_ticker = nullptr;

 private:
  EntitySpinLock disable_lock_;
  EntitySpinLock state_lock_;
  std::atomic<uint32_t> disable_word_{kReasonNotActivated};  // written under disable_lock_
  uint32_t suspend_word_ = kReasonHeldByDisable;
  uint32_t hide_word_ = kReasonHeldByDisable;
};

}  // namespace core
