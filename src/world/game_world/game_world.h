#pragma once
// The base of the one running game world: a layer proxy named "ActionRoot" with the
// world's observers and the synchronous delivery of world notifications, three tickers
// of tick phase 2, the six-phase set-up machine whose steps the subclass hands out, the
// play-time clock and the orderly end back to the root layer.
//
// The world is the actors' ActorWorldHooks while it exists (installed by OnCreate,
// removed by the destructor): their notifications reach the observers, their game events
// the process-wide game event manager, and the actor-list lock is the world's.
#include <atomic>
#include <cstdint>

#include "actors/actor_world_hooks.h"
#include "engine/objects/layer_proxy.h"
#include "engine/tick/tick_proxy.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/liner_list.h"

namespace app::system {

// Key of the current set-up step; kIdleStepKey = no chain under way.
using LayerStepKey = uint32_t;
inline constexpr LayerStepKey kIdleStepKey = 0xB809DECDu;

enum WorldPhase : uint32_t {
  kWorldPhasePrepare = 0,
  kWorldPhaseAddonScan = 1,
  kWorldPhaseParamTables = 2,
  kWorldPhaseLoad = 3,
  kWorldPhaseBegin = 4,
  kWorldPhaseRunning = 5,
};

class GameWorld;
// Poll of the last step: true once the next step may run.
using StepPoll = bool (*)(GameWorld* world, float time_step);

class GameWorld : public zk::LayerProxy, public actor::ActorWorldHooks {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kLayerName = "ActionRoot";
  static constexpr uint32_t kAllocatorNumber = 4;

  struct Notification {
    uint32_t kind;  // one WorldNotificationKind bit
    const void* payload;
    template <typename T>
    const T& As() const {
      return *static_cast<const T*>(payload);
    }
  };

  class Observer {
   public:
    virtual bool AcceptsNotification(uint32_t kind) = 0;
    virtual void OnNotification(const Notification& notification) = 0;
    virtual ~Observer() = default;
  };

  class SynchronizeTicker;
  class SystemTicker;
  class BehaviorTicker;

  // Null takes engine allocator 4. Ends the world's six screen fades.
  explicit GameWorld(qor::memory::AllocatorBase* allocator = nullptr);
  ~GameWorld() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }

  void OnCreate() override;
  void OnDestroy() override;
  bool IsReady() override { return phase_ == kWorldPhaseRunning && step_key_ == kIdleStepKey; }
  void Start() override;
  void Update() override;

  // Delivers synchronously from any thread: the accepting observers outside the lock,
  // then HandleNotification.
  void PostNotification(const Notification& notification);
  void PostNotification(uint32_t kind, const void* payload) { PostNotification(Notification{kind, payload}); }
  // Duplicates are not refused. An allocation failure ends the process.
  void AddObserver(Observer* observer);
  // Swaps the entry with the last one. Returns once no delivery on another thread still
  // calls the observer, so the caller may delete it; deliveries of this thread that
  // collected it and have not reached it yet skip it.
  void RemoveObserver(Observer* observer);

  void RequestShutdown();

  // The creation sequence of the root layer: builds the layer under `parent` (may be
  // null), runs OnCreate, records the current world and calls CreateLayers. Answers the
  // layer, which the layer pass then drives. Once the layer is destroyed the engine's
  // release queue deletes the world, so the root layer creates it with new.
  zk::Layer* CreateUnder(zk::Layer* parent);

  // The tickers' work; public so the tickers and tests can drive it.
  void StepSystem(const zk::TickArgument& argument);

  // The slow or fast motion the world asks of every entity; the scene manager's per-frame
  // entity time scale is multiplied by it so that it lasts beyond the frame it was set in.
  virtual float WorldTimeScale() const { return 1.0f; }
  virtual void SetMenuRequest(bool) {}
  virtual void SetSuspended(bool) {}

  // ActorWorldHooks.
  void PostWorldNotification(uint32_t kind, const void* payload) override { PostNotification(kind, payload); }
  actor::ActorIdList LockWorldActorList() override;
  void UnlockWorldActorList() override;
  // `data` holds the actors' GameEventRequest of `size` bytes; other sizes are ignored.
  void PushGameEvent(uint32_t event_id, const void* data, uint32_t size) override;
  // Takes an event actor's queued events out of the event manager when its contact ends.
  void RemoveGameEvents(uint32_t event_id) override;

  uint32_t phase() const { return phase_; }
  LayerStepKey step_key() const { return step_key_; }
  uint64_t play_time() const { return play_time_; }
  // Set by Start and kept through the end sequence (stopping() tells that it has begun).
  bool running() const { return running_ != 0; }
  bool stopping() const { return stopping_ != 0; }
  bool shutdown_requested() const { return shutdown_requested_.load(std::memory_order_acquire) != 0; }
  bool finished() const { return finished_ != 0; }
  uint32_t observer_count();
  SynchronizeTicker* synchronize_ticker() const { return synchronize_; }
  SystemTicker* system_ticker() const { return system_; }
  BehaviorTicker* behavior_ticker() const { return behavior_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

 protected:
  // Runs the next step of `phase` and advances `key`; kIdleStepKey ends the phase.
  virtual StepPoll GetNextStep(LayerStepKey& key, uint32_t phase) {
    (void)phase;
    key = kIdleStepKey;
    return nullptr;
  }
  virtual void GetParamTableList(const uint32_t** list, uint32_t* count) {
    *list = nullptr;
    *count = 0;
  }
  virtual void OnReleased() {}
  virtual void OnShutdownRequested() = 0;
  virtual void OnStart() = 0;
  virtual void HandleNotification(const Notification&) {}
  virtual void Synchronize(const zk::TickArgument&) {}
  virtual void UpdateRunning(float time_step) = 0;
  virtual void UpdateBehavior(const zk::TickArgument&) {}
  // A negative time asks the end steps not to wait.
  virtual bool StepEnd(float time_step) {
    (void)time_step;
    return true;
  }
  virtual void CreateLayers() {}
  // The ids the actor-list lock guards. The base world tracks none: the action world
  // keeps its character ids here.
  virtual actor::ActorIdList TrackedActorIds() { return {}; }

 private:
  struct DeliverySlot;
  void DetachTickers();
  void ReleaseTables();
  DeliverySlot* ClaimSlot(uint32_t capacity);

  qor::memory::AllocatorBase* allocator_;
  SynchronizeTicker* synchronize_ = nullptr;
  SystemTicker* system_ = nullptr;
  BehaviorTicker* behavior_ = nullptr;
  uint64_t play_time_ = 0;
  uint64_t last_stamp_ = 0;
  uint8_t running_ = 0;
  StepPoll step_poll_ = nullptr;
  LayerStepKey step_key_ = kIdleStepKey;
  uint32_t phase_ = kWorldPhasePrepare;
  const uint32_t* table_list_ = nullptr;
  uint32_t table_count_ = 0;
  qor::async::CriticalSection observer_lock_{4000};
  zk::TLinerList<Observer*> observers_;
  // Deliveries under way, guarded by the observer lock; slots are never freed before
  // the world, so a remover may wait on one outside the lock.
  zk::TLinerList<DeliverySlot*> slots_;
  uint8_t stopping_ = 0;
  std::atomic<uint8_t> shutdown_requested_{0};
  uint8_t finished_ = 0;
  uint8_t hooks_installed_ = 0;
  qor::async::CriticalSection actor_list_lock_{4000};
};

class GameWorld::SynchronizeTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "World(Synchronize)";
  explicit SynchronizeTicker(GameWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  GameWorld* world_;
};

class GameWorld::SystemTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "World(System)";
  explicit SystemTicker(GameWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override { world_->StepSystem(argument); }

 private:
  GameWorld* world_;
};

class GameWorld::BehaviorTicker : public zk::TickProxy {
 public:
  static constexpr const char* kName = "World(Behavior)";
  explicit BehaviorTicker(GameWorld* world) : zk::TickProxy(kName, 2), world_(world) {}
  void Tick(const zk::TickArgument& argument) override;

 private:
  GameWorld* world_;
};

// Ends the process with a message: the world cannot run without its tickers or its
// observer list.
[[noreturn]] void WorldOutOfMemory(const char* what);

}  // namespace app::system
