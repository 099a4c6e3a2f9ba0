#include "world/game_world/game_world.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/engine_heaps.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "host/os/clock.h"
#include "runtime/memory/thread_scratch_allocator.h"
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

// One registered observer. It lives while it is listed or a delivery holds it: `refs`
// counts the list's reference and one per delivery that collected it and has not yet
// finished with it.
struct GameWorld::ObserverEntry {
  Observer* observer;
  std::atomic<uint32_t> refs;
  std::atomic<uint8_t> removed;
};

// A delivery under way on this thread: its collected entries and the next one to call.
// The chain lets RemoveObserver tell this thread's own deliveries from those of others.
struct GameWorld::Delivery {
  ObserverEntry** entries;
  uint32_t count;
  uint32_t next;
  Delivery* previous;
};

namespace {
thread_local void* t_deliveries = nullptr;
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
  for (ObserverEntry* entry : observers_) ReleaseEntry(entry);
  observers_.Release();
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
  void* memory = allocator_->Allocate(sizeof(ObserverEntry), alignof(ObserverEntry));
  if (memory == nullptr) WorldOutOfMemory("observer entry");
  auto* entry = new (memory) ObserverEntry{observer, {1}, {0}};
  qor::async::ScopedCriticalSection hold(observer_lock_);
  if (observers_.PushBack(entry) == nullptr) WorldOutOfMemory("observer list");
}

void GameWorld::ReleaseEntry(ObserverEntry* entry) {
  if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  entry->~ObserverEntry();
  allocator_->Free(entry);
}

void GameWorld::RemoveObserver(Observer* observer) {
  ObserverEntry* entry = nullptr;
  {
    qor::async::ScopedCriticalSection hold(observer_lock_);
    for (uint32_t i = 0; i < observers_.count(); ++i) {
      if (observers_[i]->observer == observer) {
        entry = observers_[i];
        observers_[i] = observers_[observers_.count() - 1];
        observers_.RemoveAt(observers_.count() - 1);
        break;
      }
    }
  }
  if (entry == nullptr) return;
  entry->removed.store(1, std::memory_order_release);
  // This thread's own deliveries still holding the entry: the one calling it now and
  // those that will skip it.
  uint32_t own = 0;
  for (auto* d = static_cast<Delivery*>(t_deliveries); d != nullptr; d = d->previous) {
    for (uint32_t i = d->next; i < d->count; ++i) own += d->entries[i] == entry ? 1 : 0;
  }
  while (entry->refs.load(std::memory_order_acquire) > own + 1) host::os::Yield();
  ReleaseEntry(entry);
}

uint32_t GameWorld::observer_count() {
  qor::async::ScopedCriticalSection hold(observer_lock_);
  return observers_.count();
}

void GameWorld::PostNotification(const Notification& notification) {
  qor::memory::ScratchScope scratch;
  Delivery delivery{nullptr, 0, 0, static_cast<Delivery*>(t_deliveries)};
  {
    qor::async::ScopedCriticalSection hold(observer_lock_);
    const uint32_t n = observers_.count();
    if (n != 0) {
      delivery.entries = scratch.AllocateArray<ObserverEntry*>(n);
      if (delivery.entries == nullptr) WorldOutOfMemory("notification scratch");
      for (uint32_t i = 0; i < n; ++i) {
        ObserverEntry* entry = observers_[i];
        if (entry->observer == nullptr || !entry->observer->AcceptsNotification(notification.kind)) continue;
        entry->refs.fetch_add(1, std::memory_order_relaxed);
        delivery.entries[delivery.count++] = entry;
      }
    }
  }
  if (delivery.count != 0) {
    t_deliveries = &delivery;
    for (; delivery.next < delivery.count; ++delivery.next) {
      ObserverEntry* entry = delivery.entries[delivery.next];
      if (entry->removed.load(std::memory_order_acquire) == 0) entry->observer->OnNotification(notification);
      ReleaseEntry(entry);
    }
    t_deliveries = delivery.previous;
  }
  HandleNotification(notification);
}

actor::ActorIdList GameWorld::LockWorldActorList() {
  actor_list_lock_.Enter();
  return TrackedActorIds();
}

void GameWorld::UnlockWorldActorList() { actor_list_lock_.Leave(); }

void GameWorld::PushGameEvent(uint32_t event_id, const void* data, uint32_t size) {
  if (data == nullptr || size != sizeof(GameEventPush)) return;
  GameEventManager* events = GetGameEventManager();
  if (events == nullptr) return;
  const auto& push = *static_cast<const GameEventPush*>(data);
  events->PushEvent(push.kind, event_id, push.value, push.second, push.position, push.rotation);
}

}  // namespace app::system
