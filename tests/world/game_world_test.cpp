#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/allocation_counter.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "host/os/testing.h"
#include "support/fake_engine_link.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"
#include "world/game_world/game_world.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
namespace {

using testing::FakeEngineLink;

// A world whose phases hand out a set number of steps, each polled by `poll`.
class StepWorld : public GameWorld {
 public:
  explicit StepWorld(qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator()) : GameWorld(allocator) {}
  int steps[6] = {0, 0, 0, 0, 0, 0};
  int steps_run = 0;
  int update_running = 0;
  int end_calls_needed = 1;
  std::vector<float> end_times;
  std::vector<std::string> log;
  static inline bool poll_answer = true;
  const uint32_t* tables = nullptr;
  uint32_t table_count = 0;

  using GameWorld::GetNextStep;

 protected:
  StepPoll GetNextStep(LayerStepKey& key, uint32_t phase) override {
    if (steps[phase] == 0) {
      key = kIdleStepKey;
      return nullptr;
    }
    --steps[phase];
    ++steps_run;
    key = phase * 100 + static_cast<uint32_t>(steps[phase]) + 1;
    return [](GameWorld*, float) { return poll_answer; };
  }
  void GetParamTableList(const uint32_t** list, uint32_t* count) override {
    *list = tables;
    *count = table_count;
  }
  void OnShutdownRequested() override { log.push_back("OnShutdownRequested"); }
  void OnStart() override { log.push_back("OnStart"); }
  void UpdateRunning(float) override { ++update_running; }
  bool StepEnd(float t) override {
    end_times.push_back(t);
    return static_cast<int>(end_times.size()) >= end_calls_needed;
  }
  void HandleNotification(const Notification& n) override {
    if (log_notifications) log.push_back("world:" + std::to_string(n.kind));
    else handled.fetch_add(1);
  }

 public:
  bool log_notifications = true;
  std::atomic<uint32_t> handled{0};
};

class RecordingObserver : public GameWorld::Observer {
 public:
  RecordingObserver(std::vector<std::string>* log, std::string name, uint32_t mask)
      : log_(log), name_(std::move(name)), mask_(mask) {}
  bool AcceptsNotification(uint32_t kind) override { return (kind & mask_) != 0; }
  void OnNotification(const GameWorld::Notification& n) override {
    log_->push_back(name_ + ":" + std::to_string(n.kind));
    if (on_notify) on_notify();
  }
  std::function<void()> on_notify;

 private:
  std::vector<std::string>* log_;
  std::string name_;
  uint32_t mask_;
};

class GameWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { zk::CreateTickManager(); }
  void TearDown() override { zk::DeleteTickManager(); }
  static void Tick(GameWorld& world) { world.StepSystem(zk::TickArgument{~uint64_t{0}, 1.0f / 60, 2}); }
  FakeEngineLink link;
};

TEST_F(GameWorldTest, ConstructionEndsTheSixFades) {
  StepWorld world;
  ASSERT_EQ(link.fades.size(), 6u);
  const int expected[6][3] = {{1, 0, 0}, {1, 1, 1}, {2, 0, 1}, {1, 0, 1}, {3, 0, 1}, {3, 1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(link.fades[i].view, static_cast<uint32_t>(expected[i][0]));
    EXPECT_EQ(link.fades[i].layer, expected[i][1]);
    EXPECT_EQ(link.fades[i].slot, expected[i][2]);
  }
  EXPECT_EQ(link.fades[5].duration, 1.0f);
  EXPECT_EQ(world.phase(), kWorldPhasePrepare);
  EXPECT_EQ(world.step_key(), kIdleStepKey);
}

TEST_F(GameWorldTest, EmptyChainsPassOnePhasePerTickAndPhasesOneAndTwoWaitForTheirGates) {
  StepWorld world;
  const uint32_t tables[2] = {3, 7};
  world.tables = tables;
  world.table_count = 2;
  world.CreateUnder(nullptr);
  EXPECT_EQ(link.world, &world);
  ASSERT_NE(world.behavior_ticker(), nullptr);
  EXPECT_NE(world.behavior_ticker()->hold() & 1u, 0u);
  ASSERT_EQ(world.system_ticker()->prerequisites().count(), 1u);
  EXPECT_EQ(world.system_ticker()->prerequisites()[0], world.synchronize_ticker());

  link.addon_busy = true;
  Tick(world);  // phase 0 ends at once
  EXPECT_EQ(world.phase(), kWorldPhaseAddonScan);
  EXPECT_EQ(link.log.back(), "RequestAddonScan");
  Tick(world);
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseAddonScan);  // add-on manager busy
  link.addon_busy = false;
  link.table_request_pending = true;
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseParamTables);
  EXPECT_EQ(link.log.back(), "LoadParamTables(2)");
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseParamTables);  // table request pending
  link.table_request_pending = false;
  link.tables_loading = true;
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseParamTables);  // tables loading
  link.tables_loading = false;
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseLoad);
  EXPECT_NE(world.behavior_ticker()->hold() & 1u, 0u);
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseBegin);
  EXPECT_EQ(world.behavior_ticker()->hold() & 1u, 0u);  // enabled when phase 3 ends
  EXPECT_FALSE(world.IsReady());
  Tick(world);
  EXPECT_EQ(world.phase(), kWorldPhaseRunning);
  EXPECT_TRUE(world.IsReady());
  Tick(world);
  EXPECT_EQ(world.update_running, 10);  // every tick, set-up included

  world.Close();
  const std::vector<std::string> end(link.log.end() - 2, link.log.end());
  EXPECT_EQ(end, (std::vector<std::string>{"ReleaseParamTables(2)", "ClearTalkHold"})) << "OnDestroy's last steps";
  delete world.layer();
}

TEST_F(GameWorldTest, AFalsePollKeepsThePhaseAndSkipsTheNextStep) {
  StepWorld world;
  world.steps[0] = 2;
  StepWorld::poll_answer = false;
  Tick(world);  // first step runs, its poll is set
  EXPECT_EQ(world.steps_run, 1);
  Tick(world);
  Tick(world);
  EXPECT_EQ(world.steps_run, 1);
  EXPECT_EQ(world.phase(), kWorldPhasePrepare);
  EXPECT_EQ(world.update_running, 3);
  StepWorld::poll_answer = true;
  Tick(world);  // second step
  EXPECT_EQ(world.steps_run, 2);
  EXPECT_EQ(world.phase(), kWorldPhasePrepare);
  Tick(world);  // chain ends: phase 0 done in this tick
  EXPECT_EQ(world.phase(), kWorldPhaseAddonScan);
}

TEST_F(GameWorldTest, ObserversSeeAcceptedKindsAndTheWorldHandlesLast) {
  StepWorld world;
  std::vector<std::string> log;
  RecordingObserver a(&log, "a", 0xFFFF), never(&log, "never", 0), b(&log, "b", 2);
  world.AddObserver(&a);
  world.AddObserver(&never);
  world.AddObserver(&b);
  a.on_notify = [&] { world.RemoveObserver(&a); };  // removes itself during its delivery

  WorldNotificationForGimmickAlarm alarm{5};
  world.PostNotification(kWorldNotifyGimmickAlarm, &alarm);
  EXPECT_EQ(log, (std::vector<std::string>{"a:32"}));
  EXPECT_EQ(world.log, (std::vector<std::string>{"world:32"}));
  log.clear();
  world.PostNotification(kWorldNotifyActorDiscard, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"b:2"}));
  EXPECT_EQ(world.observer_count(), 2u);
  world.RemoveObserver(&a);  // absent: nothing changes
  EXPECT_EQ(world.observer_count(), 2u);
}

TEST_F(GameWorldTest, AnObserverRemovedByAnEarlierOneInTheSameDeliveryIsSkipped) {
  StepWorld world;
  std::vector<std::string> log;
  auto* victim = new RecordingObserver(&log, "victim", ~0u);
  RecordingObserver killer(&log, "killer", ~0u);
  killer.on_notify = [&] {
    world.RemoveObserver(victim);
    delete victim;  // safe: RemoveObserver returned
  };
  world.AddObserver(&killer);
  world.AddObserver(victim);
  world.PostNotification(1, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"killer:1"}));
}

TEST_F(GameWorldTest, TheWorldIsTheActorsWorldHooksWhileItExists) {
  {
    StepWorld world;
    EXPECT_EQ(actor::GetActorWorldHooks(), nullptr);
    world.OnCreate();
    EXPECT_EQ(actor::GetActorWorldHooks(), &world);
    std::vector<std::string> log;
    RecordingObserver o(&log, "o", actor::kNotifyActorInstantiated);
    world.AddObserver(&o);
    actor::ActorNotificationPayload payload{nullptr, 42};
    actor::PostWorldNotification(actor::kNotifyActorInstantiated, &payload);
    EXPECT_EQ(log, (std::vector<std::string>{"o:1"}));
    const actor::ActorIdList list = actor::LockWorldActorList();
    EXPECT_EQ(list.count, 0u);  // the base world tracks no actors
    EXPECT_EQ(list.holder, &world);
    actor::UnlockWorldActorList(list);
  }
  EXPECT_EQ(actor::GetActorWorldHooks(), nullptr);
}

// What an event actor pushes through the actors' seam reaches the event manager whole,
// a record of another size is ignored, and the removal takes the id's events out again.
TEST_F(GameWorldTest, EventActorPushesReachTheEventManagerAndTheirRemovalTakesThemOut) {
  CreateGameEventHolder();
  {
    StepWorld world;
    world.OnCreate();
    actor::GameEventRequest request;
    request.kind = 5;
    request.value = 77;
    request.second = 3;
    request.first_vector[0] = 1.5f;
    request.second_vector[1] = -2.0f;
    actor::PushGameEvent(40, &request, sizeof(request));
    actor::PushGameEvent(41, &request, sizeof(request) - 4);
    GameEventManager* events = GetGameEventManager();
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(events->IsQueued(40));
    EXPECT_FALSE(events->IsQueued(41)) << "a record of another size is no request";
    EXPECT_EQ(events->GetEventValue(40), 77u);
    EXPECT_EQ(events->GetEventSecond(40), 3u);
    float position[3], rotation[3];
    events->GetEventPosition(40, position);
    events->GetEventRotation(40, rotation);
    EXPECT_EQ(position[0], 1.5f);
    EXPECT_EQ(rotation[1], -2.0f);
    actor::RemoveGameEvents(40);
    EXPECT_FALSE(events->IsQueued(40));
  }
  DestroyGameEventHolder();
}

TEST_F(GameWorldTest, ShutdownHoldsInputOnceStopsTheWorldAndReturnsToTheRoot) {
  host::os::testing::ScopedManualClock clock(1'000'000);
  auto* world = new StepWorld;
  world->end_calls_needed = 3;
  zk::Layer root(new StepWorld);  // stands for the root layer
  zk::Layer* layer = world->CreateUnder(&root);
  EXPECT_EQ(root.first_child(), layer);

  world->Update();
  host::os::testing::AdvanceClockMs(50);
  world->Update();
  EXPECT_EQ(world->play_time(), 0u) << "no play time before Start";
  world->Start();
  world->Update();
  host::os::testing::AdvanceClockMs(20);
  world->Update();
  EXPECT_NEAR(static_cast<double>(world->play_time()), 20'000.0, 1.0);

  link.hold = 4;  // already held: input is not cleared again
  world->RequestShutdown();
  EXPECT_EQ(link.input_clears, 0);
  EXPECT_EQ(link.hold, 5u);
  link.hold = 0;
  world->RequestShutdown();
  EXPECT_EQ(link.input_clears, 1);
  EXPECT_EQ(link.hold, 1u);

  world->Update();
  EXPECT_TRUE(world->stopping());
  EXPECT_TRUE(world->running()) << "running stays as Start set it";
  EXPECT_EQ(world->behavior_ticker(), nullptr);
  EXPECT_EQ(world->log.back(), "OnShutdownRequested");
  const uint64_t played = world->play_time();
  host::os::testing::AdvanceClockMs(30);
  world->Update();
  EXPECT_EQ(world->play_time(), played) << "no play time after the shutdown began";

  const int running = world->update_running;
  Tick(*world);
  Tick(*world);
  EXPECT_FALSE(world->finished());
  Tick(*world);
  EXPECT_TRUE(world->finished());
  EXPECT_EQ(world->update_running, running) << "only the end steps run while stopping";
  EXPECT_EQ(world->end_times.size(), 3u);

  world->Update();  // destroys the layer and clears the current world
  EXPECT_EQ(link.world, nullptr);
  EXPECT_EQ(root.first_child(), nullptr);
  EXPECT_TRUE(layer->destroyed());
  EXPECT_EQ(world->end_times.size(), 3u) << "a finished world does not step its end again";
  EXPECT_NE(std::find(link.log.begin(), link.log.end(), "RequestFullRelease"), link.log.end());
  delete world;  // without an engine layer nothing releases detached objects
  EXPECT_EQ(link.hold, 0u) << "the destructor clears bit 0";
  delete layer;
  delete root.proxy();
}

TEST_F(GameWorldTest, DestroyingAnUnfinishedWorldStepsItsEndWithoutWaiting) {
  StepWorld world;
  world.end_calls_needed = 4;
  world.CreateUnder(nullptr);
  Tick(world);  // still in set-up
  world.Close();
  EXPECT_EQ(world.end_times, (std::vector<float>{-1.0f, -1.0f, -1.0f, -1.0f}));
  EXPECT_TRUE(world.finished());
  EXPECT_EQ(world.synchronize_ticker(), nullptr);
  EXPECT_EQ(world.system_ticker(), nullptr);
  EXPECT_EQ(world.behavior_ticker(), nullptr);
  EXPECT_EQ(link.log.back(), "ClearTalkHold");
  delete world.layer();
}

// Counts what the world takes from its allocator.
class CountingAllocator : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    ++allocations;
    return qor::memory::GlobalAllocator()->Allocate(size, alignment);
  }
  void* Reallocate(void* p, uint64_t size, uint32_t alignment) override {
    ++allocations;
    return qor::memory::GlobalAllocator()->Reallocate(p, size, alignment);
  }
  void Free(void* p) override { qor::memory::GlobalAllocator()->Free(p); }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "counting"; }
  void SetName(const char*) override {}
  std::atomic<uint64_t> allocations{0};
};

TEST_F(GameWorldTest, PostingAllocatesNothingOnceWarm) {
  CountingAllocator memory;
  StepWorld world(&memory);
  world.log_notifications = false;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingObserver>> observers;
  for (int i = 0; i < 32; ++i) {
    observers.push_back(std::make_unique<RecordingObserver>(&log, "o", 0));  // accepts nothing: no logging
    world.AddObserver(observers.back().get());
  }
  world.PostNotification(1, nullptr);
  const uint64_t warm = memory.allocations.load();
  EXPECT_GT(warm, 0u);
  zk::testing::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) world.PostNotification(1, nullptr);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(memory.allocations.load(), warm);
}

// A removal returns only after a delivery on another thread that collected the
// observer has finished calling it.
TEST_F(GameWorldTest, RemovalWaitsForADeliveryInFlightOnAnotherThread) {
  StepWorld world;
  world.log_notifications = false;
  std::atomic<int> stage{0};
  struct Blocking : GameWorld::Observer {
    std::atomic<int>* stage;
    bool AcceptsNotification(uint32_t) override { return true; }
    void OnNotification(const GameWorld::Notification&) override {
      stage->store(1);
      while (stage->load() != 2) std::this_thread::yield();
    }
  };
  Blocking observer;
  observer.stage = &stage;
  world.AddObserver(&observer);
  std::thread poster([&] { world.PostNotification(1, nullptr); });
  while (stage.load() != 1) std::this_thread::yield();
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    world.RemoveObserver(&observer);
    removed.store(true);
  });
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  EXPECT_FALSE(removed.load());
  stage.store(2);
  remover.join();
  poster.join();
  EXPECT_TRUE(removed.load());
  EXPECT_EQ(world.observer_count(), 0u);
}

// Eight threads post while observers are added, removed and deleted at once.
TEST_F(GameWorldTest, PostsFromEightThreadsWhileObserversComeAndGo) {
  StepWorld world;
  world.log_notifications = false;
  struct Counting : GameWorld::Observer {
    std::atomic<uint32_t> seen{0};  // written on every delivery: a freed observer shows under the sanitizers
    std::atomic<uint32_t> calls{0};
    bool AcceptsNotification(uint32_t kind) override { return kind != 0; }
    void OnNotification(const GameWorld::Notification& n) override {
      calls.fetch_add(1);
      seen.store(n.kind, std::memory_order_relaxed);
    }
  };
  Counting steady;
  world.AddObserver(&steady);
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  std::atomic<uint32_t> posts{0};
  for (int t = 0; t < 8; ++t) {
    posters.emplace_back([&] {
      while (!stop.load()) {
        world.PostNotification(4, nullptr);
        posts.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 400; ++i) {
    auto* transient = new Counting;
    world.AddObserver(transient);
    std::this_thread::yield();
    world.RemoveObserver(transient);
    delete transient;
  }
  stop.store(true);
  for (auto& t : posters) t.join();
  EXPECT_EQ(steady.calls.load(), posts.load());
  EXPECT_EQ(world.handled.load(), posts.load());
  EXPECT_EQ(world.observer_count(), 1u);
}

}  // namespace
}  // namespace app::system
