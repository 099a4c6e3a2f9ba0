#include "world/game_world/game_world.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "host/os/clock.h"
#include "runtime/time/time_stamp.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace app::system {

const zk::TypeTag GameWorld::kTypeTag{"GameWorld"};

void WorldOutOfMemory(const char* what) {
  std::fprintf(stderr, "game world: out of memory (%s)\n", what);
  std::abort();
}

// A delivery under way: the observers it collected and how many of them it has finished
// with. The list is written under the observer lock (collection, and removals by the
// delivering thread itself); `done` and `busy` are published for removers on other threads.
struct GameWorld::DeliverySlot {
  Observer** observers;
  uint32_t capacity;
  uint32_t count;
  const void* thread;
  std::atomic<uint32_t> done;
  std::atomic<uint32_t> busy;
  std::atomic<uint32_t> generation;
};

namespace {
// The address identifies the calling thread.
thread_local uint8_t t_thread_marker = 0;
}  // namespace

void GameWorld::SynchronizeTicker::Tick(const zk::TickArgument& argument) {
  if (!world_->stopping()) world_->Synchronize(argument);
}

void GameWorld::BehaviorTicker::Tick(const zk::TickArgument& argument) { world_->UpdateBehavior(argument); }

GameWorld::GameWorld(qor::memory::AllocatorBase* allocator)
    : zk::LayerProxy(kLayerName),
      allocator_(allocator != nullptr ? allocator : zk::AllocatorAt(kAllocatorNumber)),
      observers_(allocator_) {
  if (EngineLink* link = GetEngineLink()) {
    link->EndFade(1, 0, 0, 0.0f);
    link->EndFade(1, 1, 1, 0.0f);
    link->EndFade(2, 0, 1, 0.0f);
    link->EndFade(1, 0, 1, 0.0f);
    link->EndFade(3, 0, 1, 0.0f);
    link->EndFade(3, 1, 1, 1.0f);
  }
}

GameWorld::~GameWorld() {
  if (hooks_installed_ != 0 && actor::GetActorWorldHooks() == this) actor::SetActorWorldHooks(nullptr);
  ReleaseTables();
  DetachTickers();
  if (EngineLink* link = GetEngineLink()) {
    link->set_input_hold(link->input_hold() & ~1u);
    if (link->current_world() == this) link->set_current_world(nullptr);
  }
  observers_.Release();
  for (DeliverySlot* slot : slots_) {
    if (slot->observers != nullptr) allocator_->Free(slot->observers);
    slot->~DeliverySlot();
    allocator_->Free(slot);
  }
  slots_.Release();
}

zk::Layer* GameWorld::CreateUnder(zk::Layer* parent) {
  auto* layer = new zk::Layer(this);
  if (parent != nullptr) layer->AddChild(parent);
  if (zk::EngineLayer::Get() != nullptr) zk::ActivateLayer(layer);
  OnCreate();
  if (EngineLink* link = GetEngineLink()) link->set_current_world(this);
  CreateLayers();
  return layer;
}

void GameWorld::OnCreate() {
  synchronize_ = new (std::nothrow) SynchronizeTicker(this);
  system_ = new (std::nothrow) SystemTicker(this);
  behavior_ = new (std::nothrow) BehaviorTicker(this);
  if (synchronize_ == nullptr || system_ == nullptr || behavior_ == nullptr) WorldOutOfMemory("world tickers");
  zk::TickProxy* tickers[3] = {synchronize_, system_, behavior_};
  for (zk::TickProxy* ticker : tickers) {
    if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(ticker);
    if (layer() != nullptr) layer()->AddObject(ticker);
  }
  system_->AddDependency(synchronize_);
  behavior_->set_hold(behavior_->hold() | 1u);
  behavior_->AddDependency(synchronize_);
  actor::SetActorWorldHooks(this);
  hooks_installed_ = 1;
}

void GameWorld::OnDestroy() {
  if (finished_ == 0) {
    while (!StepEnd(-1.0f)) {
    }
    finished_ = 1;
  }
  DetachTickers();
  ReleaseTables();
  OnReleased();
  if (EngineLink* link = GetEngineLink()) link->ClearTalkHold();
}

void GameWorld::Start() {
  running_ = 1;
  OnStart();
}

void GameWorld::DetachTickers() {
  zk::TickProxy** slots[3] = {reinterpret_cast<zk::TickProxy**>(&behavior_),
                              reinterpret_cast<zk::TickProxy**>(&system_),
                              reinterpret_cast<zk::TickProxy**>(&synchronize_)};
  for (zk::TickProxy** slot : slots) {
    zk::TickProxy* ticker = *slot;
    if (ticker == nullptr) continue;
    *slot = nullptr;
    const bool queued = ticker->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
    ticker->Detach();
    // Without the engine layer nothing releases detached objects: the world does.
    if (!queued) delete ticker;
  }
}

void GameWorld::ReleaseTables() {
  if (table_list_ == nullptr) return;
  if (EngineLink* link = GetEngineLink()) link->ReleaseParamTables(table_list_, table_count_);
  table_list_ = nullptr;
  table_count_ = 0;
}

void GameWorld::StepSystem(const zk::TickArgument& argument) {
  const float t = argument.time_step;
  if (stopping_ != 0) {
    if (StepEnd(t)) finished_ = 1;
    return;
  }
  if (phase_ != kWorldPhaseRunning) {
    EngineLink* link = GetEngineLink();
    bool open = true;
    if (phase_ == kWorldPhaseAddonScan) {
      open = link == nullptr || !link->IsAddonScanBusy();
    } else if (phase_ == kWorldPhaseParamTables && link != nullptr) {
      open = !link->IsParamTableRequestPending() &&
             !(table_list_ != nullptr && link->AreParamTablesLoading(table_list_, table_count_));
    }
    const bool waiting = step_poll_ != nullptr && !step_poll_(this, t);
    if (!waiting && open) {
      step_poll_ = GetNextStep(step_key_, phase_);
      if (step_key_ == kIdleStepKey) {
        switch (phase_) {
          case kWorldPhasePrepare:
            if (link != nullptr) link->RequestAddonScan(false);
            break;
          case kWorldPhaseAddonScan: {
            const uint32_t* list = nullptr;
            uint32_t count = 0;
            GetParamTableList(&list, &count);
            if (list != nullptr && count != 0) {
              table_list_ = list;
              table_count_ = count;
              if (link != nullptr) link->LoadParamTables(list, count);
            }
            break;
          }
          case kWorldPhaseLoad:
            if (behavior_ != nullptr) behavior_->set_hold(behavior_->hold() & ~1u);
            break;
          default:
            break;
        }
        ++phase_;
      }
    }
  }
  UpdateRunning(t);
}

void GameWorld::Update() {
  if (stopping_ == 0) {
    if (shutdown_requested_.load(std::memory_order_acquire) != 0) {
      OnShutdownRequested();
      if (BehaviorTicker* behavior = behavior_) {
        behavior_ = nullptr;
        const bool queued = behavior->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
        behavior->Detach();
        if (!queued) delete behavior;
      }
      stopping_ = 1;
      return;
    }
    if (running_ != 0) {
      const int64_t now = qor::util::TimeStamp::ToMicroseconds(qor::util::TimeStamp::Now());
      const uint64_t stamp = now > 0 ? static_cast<uint64_t>(now) : 0;
      if (last_stamp_ != 0 && stamp > last_stamp_) play_time_ += stamp - last_stamp_;
      last_stamp_ = stamp;
    }
    return;
  }
  if (finished_ != 0) {
    EngineLink* link = GetEngineLink();
    if (link != nullptr && link->current_world() != nullptr) {
      zk::Layer* own = layer();
      link->set_current_world(nullptr);
      link->RequestFullRelease();
      if (own != nullptr) own->Destroy();
    }
  }
}

void GameWorld::RequestShutdown() {
  if (EngineLink* link = GetEngineLink()) {
    const uint32_t hold = link->input_hold();
    if (hold == 0) link->ClearInputDeviceStates();
    link->set_input_hold(hold | 1u);
  }
  shutdown_requested_.store(1, std::memory_order_release);
}

void GameWorld::AddObserver(Observer* observer) {
  qor::async::ScopedCriticalSection hold(observer_lock_);
  if (observers_.PushBack(observer) == nullptr) WorldOutOfMemory("observer list");
}

void GameWorld::RemoveObserver(Observer* observer) {
  struct Wait {
    DeliverySlot* slot;
    uint32_t generation;
    uint32_t past;  // the delivery must have finished this many observers
  };
  constexpr uint32_t kWaitBatch = 16;
  Wait waits[kWaitBatch];
  bool again = true;
  bool removed = false;
  while (again) {
    again = false;
    uint32_t wait_count = 0;
    {
      qor::async::ScopedCriticalSection hold(observer_lock_);
      if (!removed) {
        for (uint32_t i = 0; i < observers_.count(); ++i) {
          if (observers_[i] != observer) continue;
          observers_[i] = observers_[observers_.count() - 1];
          observers_.RemoveAt(observers_.count() - 1);
          removed = true;
          break;
        }
        if (!removed) return;
      }
      for (DeliverySlot* slot : slots_) {
        if (slot->busy.load(std::memory_order_acquire) == 0) continue;
        const uint32_t done = slot->done.load(std::memory_order_acquire);
        if (slot->thread == &t_thread_marker) {
          // This thread's own deliveries skip it from here on; the one calling it now
          // (inside its own removal) finishes that call.
          for (uint32_t i = done; i < slot->count; ++i) {
            if (slot->observers[i] == observer) slot->observers[i] = nullptr;
          }
          continue;
        }
        uint32_t last = 0;
        for (uint32_t i = done; i < slot->count; ++i) {
          if (slot->observers[i] == observer) last = i + 1;
        }
        if (last == 0) continue;
        if (wait_count == kWaitBatch) {
          again = true;  // more deliveries than one round waits for: look again afterwards
          break;
        }
        waits[wait_count++] = {slot, slot->generation.load(std::memory_order_relaxed), last};
      }
    }
    for (uint32_t w = 0; w < wait_count; ++w) {
      const Wait& wait = waits[w];
      while (wait.slot->busy.load(std::memory_order_acquire) != 0 &&
             wait.slot->generation.load(std::memory_order_acquire) == wait.generation &&
             wait.slot->done.load(std::memory_order_acquire) < wait.past) {
        host::os::Yield();
      }
    }
  }
}

uint32_t GameWorld::observer_count() {
  qor::async::ScopedCriticalSection hold(observer_lock_);
  return observers_.count();
}

GameWorld::DeliverySlot* GameWorld::ClaimSlot(uint32_t capacity) {
  DeliverySlot* slot = nullptr;
  for (DeliverySlot* s : slots_) {
    if (s->busy.load(std::memory_order_acquire) == 0) {
      slot = s;
      break;
    }
  }
  if (slot == nullptr) {
    void* memory = allocator_->Allocate(sizeof(DeliverySlot), alignof(DeliverySlot));
    if (memory == nullptr) WorldOutOfMemory("delivery slot");
    slot = new (memory) DeliverySlot{nullptr, 0, 0, nullptr, {0}, {0}, {0}};
    if (slots_.PushBack(slot) == nullptr) WorldOutOfMemory("delivery slots");
  }
  if (slot->capacity < capacity) {
    const uint32_t grown = capacity < 8 ? 8 : capacity + capacity / 2;
    auto* list = static_cast<Observer**>(allocator_->Allocate(uint64_t{grown} * sizeof(Observer*), alignof(Observer*)));
    if (list == nullptr) WorldOutOfMemory("delivery list");
    if (slot->observers != nullptr) allocator_->Free(slot->observers);
    slot->observers = list;
    slot->capacity = grown;
  }
  slot->thread = &t_thread_marker;
  slot->count = 0;
  slot->done.store(0, std::memory_order_relaxed);
  slot->generation.store(slot->generation.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  slot->busy.store(1, std::memory_order_release);
  return slot;
}

void GameWorld::PostNotification(const Notification& notification) {
  DeliverySlot* slot = nullptr;
  {
    qor::async::ScopedCriticalSection hold(observer_lock_);
    const uint32_t n = observers_.count();
    if (n != 0) {
      slot = ClaimSlot(n);
      uint32_t count = 0;
      for (uint32_t i = 0; i < n; ++i) {
        Observer* o = observers_[i];
        if (o != nullptr && o->AcceptsNotification(notification.kind)) slot->observers[count++] = o;
      }
      slot->count = count;
    }
  }
  if (slot != nullptr) {
    const uint32_t count = slot->count;
    for (uint32_t i = 0; i < count; ++i) {
      // Read again for every call: a removal by this thread clears the entry.
      if (Observer* o = slot->observers[i]) o->OnNotification(notification);
      slot->done.store(i + 1, std::memory_order_release);
    }
    slot->busy.store(0, std::memory_order_release);
  }
  HandleNotification(notification);
}

actor::ActorIdList GameWorld::LockWorldActorList() {
  actor_list_lock_.Enter();
  return TrackedActorIds();
}

void GameWorld::UnlockWorldActorList() { actor_list_lock_.Leave(); }

void GameWorld::PushGameEvent(uint32_t event_id, const void* data, uint32_t size) {
  if (data == nullptr || size != sizeof(actor::GameEventRequest)) return;
  GameEventManager* events = GetGameEventManager();
  if (events == nullptr) return;
  const auto& push = *static_cast<const actor::GameEventRequest*>(data);
  events->PushEvent(push.kind, event_id, push.value, push.second, push.first_vector, push.second_vector);
}

void GameWorld::RemoveGameEvents(uint32_t event_id) {
  if (GameEventManager* events = GetGameEventManager()) events->RemoveEvents(event_id);
}

}  // namespace app::system
