// One frame of a running action world with 200 characters: its synchronize, system and
// behaviour slots and its tickers ("World(Stage)", "CutScene(System)", "GameDataDispatcher",
// "CustomSoundtrack"; the enemy and crowd tickers exist only with their managers), with
// no-op story and script services. The peer makes the same service calls in a plain loop
// written here. The frame allocates nothing once warm (1000 warm frames are counted
// after the timed loop; any allocation is reported as an error).
#include "support/bare_action_world.h"
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/objects/layer.h"
#include "entity/core/entity_operations.h"
#include "engine/tick/tick_manager.h"
#include "stage/streaming/stage_manager.h"
#include "support/allocation_counter.h"
#include "world/action/action_world.h"
#include "world/action/block_code.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/game_event_manager.h"

namespace {

using app::game::action::ActionWorld;

class QuietStory : public app::game::action::StoryServices {
 public:
  void CreateGameManagers(ActionWorld*, uint32_t, uint32_t, bool) override {}
  bool IsMissionDataLoading() override { return false; }
  void DestroyGameManagers() override {}
  bool HasCutScenePlayer() override { return true; }
  void UpdateTalks() override {}
  void StoreSaveProgress() override {}
  void UpdateCutScenePlayer(float step) override { time += step; }
  void ResetCutScenePlayer() override {}
  bool HasMissionManager() override { return true; }
  void OnButtonInput(uint32_t) override {}
  uint32_t FindMissionTalk(uint32_t) override { return 0; }
  void OnAreaEntered(uint32_t) override {}
  void OnAreaExited(uint32_t) override {}
  void SetTalkRunning(bool) override {}
  void SetMissionResume() override {}
  void SetCurrentMission(uint32_t) override {}
  float time = 0.0f;
};

class QuietScripts : public app::game::action::ScriptServices {
 public:
  void CreateEventScriptSystem(ActionWorld*) override {}
  void DestroyEventScriptSystem() override {}
  void* AddScript(uint32_t, uint32_t) override { return nullptr; }
  void* StartTalkScript(uint32_t, uint32_t) override { return nullptr; }
  void* StartAutoTalkScript(uint32_t, uint32_t) override { return nullptr; }
  void* StartCutSceneScript(uint32_t, const float[3], const float[3], const uint32_t[4], uint32_t, bool) override {
    return nullptr;
  }
  bool IsScriptWaiting(void*) override { return true; }
  void RemoveScript(void*) override {}
  void OpenFieldScreens(bool) override {}
  bool AreFieldScreensReady() override { return true; }
  void StartFieldScreens() override {}
  void CloseFieldScreens() override {}
  void SendPauseToFieldScreen(const char*, bool) override {}
  void RefreshFieldScreens(const char* const*, uint32_t) override {}
  void SetFieldScreensActive(bool) override {}
  bool OpenMenuScreen(const char*, uint32_t, uint32_t, bool) override { return false; }
  bool AreMenuScreensReady() override { return true; }
  bool IsAnyMenuScreenOpen() override { return false; }
  void BroadcastMenuEvent() override {}
  MenuOutcome ReadMenuOutcome() override { return {}; }
  void ResetMenuOutcome() override {}
  bool RegisterGlobalFunction(const char*, NativeFunction) override { return true; }
  float time = 0.0f;
};

constexpr uint32_t kCharacters = 200;
constexpr float kStep = 1.0f / 60.0f;

struct RunningWorld {
  RunningWorld() {
    zk::CreateTickManager();
    app::system::CreateGameEventHolder();
    app::game::action::SetStoryServices(&story);
    app::game::action::SetScriptServices(&scripts);
    stage = new app::game::StageManager(nullptr, nullptr, nullptr);
    app::game::action::ActionWorldServices services;
    services.stage = stage;
    world = new ActionWorld(services, 0x20);
    world->CreateUnder(nullptr);
    for (uint32_t phase : {3u, 4u}) {
      app::system::LayerStepKey key = app::system::kIdleStepKey;
      do world->GetNextStep(key, phase);
      while (key != app::system::kIdleStepKey);
    }
    world->Start();
    for (uint32_t i = 0; i < kCharacters; ++i) world->AddCharacterId(1000 + i);
    tickers[0] = world->stage_ticker();
    tickers[1] = world->cut_scene_ticker();
    tickers[2] = world->game_data_ticker();
    tickers[3] = world->soundtrack_ticker();
  }
  ~RunningWorld() {
    for (int call = 0; call < 8 && !world->StepEnd(-1.0f); ++call) {
    }
    test_support::DestroyActionWorld(world);
    delete stage;
    app::game::action::SetStoryServices(nullptr);
    app::game::action::SetScriptServices(nullptr);
    app::system::DestroyGameEventHolder();
    zk::DeleteTickManager();
  }
  // The frame's slots and tickers in their tick-phase order.
  void Frame() {
    const zk::TickArgument phase2{~uint64_t{0}, kStep, 2};
    world->synchronize_ticker()->Tick(phase2);
    tickers[0]->Tick(phase2);
    world->system_ticker()->Tick(phase2);
    world->behavior_ticker()->Tick(phase2);
    tickers[1]->Tick(phase2);
    tickers[3]->Tick(phase2);
    tickers[2]->Tick(zk::TickArgument{~uint64_t{0}, kStep, 5});
  }

  QuietStory story;
  QuietScripts scripts;
  app::game::StageManager* stage = nullptr;
  ActionWorld* world = nullptr;
  zk::TickProxy* tickers[4] = {};
};

void BM_WorldFrame(benchmark::State& state) {
  RunningWorld running;
  for (int i = 0; i < 16; ++i) running.Frame();
  for (auto _ : state) running.Frame();
  // Counted outside the timed loop: the benchmark library's own loop book-keeping
  // allocates too, and the counter sees every thread.
  uint64_t allocations = 0;
  {
    zk::testing::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i) running.Frame();
    allocations = counter.count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("the warm frame allocated");
  benchmark::DoNotOptimize(running.scripts.time);
}
BENCHMARK(BM_WorldFrame);

// The same calls the frame makes, in a loop written out: the event peek and the block
// decision, the stage's location areas, the cut-scene update and the character list's
// lock (the idle menus' step calls no service).
void BM_WorldFramePlainLoop(benchmark::State& state) {
  RunningWorld running;
  app::game::action::StoryServices* story = &running.story;
  app::game::StageManager* stage = running.stage;
  ActionWorld* world = running.world;
  app::system::GameEventManager* events = app::system::GetGameEventManager();
  for (auto _ : state) {
    uint32_t id = 0, value = 0, kind = 0;
    app::game::action::BlockInputs in;
    in.event_queued = events->PeekEvent(&id, &value, &kind);
    in.event_category = kind;
    benchmark::DoNotOptimize(app::game::action::DecideBlockCode(in));
    stage->UpdateLocationAreas(kStep, nullptr, false);
    app::actor::ActorIdList ids = world->LockWorldActorList();
    benchmark::DoNotOptimize(ids.count);
    world->UnlockWorldActorList();
    if (story->HasCutScenePlayer()) story->UpdateCutScenePlayer(kStep);
  }
  benchmark::DoNotOptimize(running.story.time);
}
BENCHMARK(BM_WorldFramePlainLoop);

// The fair peer: the plain loop above skips the walk the running update makes over the
// tracked characters every tick (for the battle talks' views and the camera fades), each
// id looked up in the entity table. This one adds it, written out: under the list's lock,
// the ids looked up a batch at a time and each found entity tested.
void BM_WorldFramePlainLoopTracked(benchmark::State& state) {
  RunningWorld running;
  app::game::action::StoryServices* story = &running.story;
  app::game::StageManager* stage = running.stage;
  ActionWorld* world = running.world;
  app::system::GameEventManager* events = app::system::GetGameEventManager();
  core::Entity* found[256];
  uint32_t live = 0;
  for (auto _ : state) {
    uint32_t id = 0, value = 0, kind = 0;
    app::game::action::BlockInputs in;
    in.event_queued = events->PeekEvent(&id, &value, &kind);
    in.event_category = kind;
    benchmark::DoNotOptimize(app::game::action::DecideBlockCode(in));
    stage->UpdateLocationAreas(kStep, nullptr, false);
    app::actor::ActorIdList ids = world->LockWorldActorList();
    for (uint32_t first = 0; first < ids.count; first += 256) {
      const uint32_t n = std::min(256u, ids.count - first);
      core::FindActorsById(ids.ids + first, n, found);
      for (uint32_t i = 0; i < n; ++i) live += found[i] != nullptr ? 1 : 0;
    }
    world->UnlockWorldActorList();
    if (story->HasCutScenePlayer()) story->UpdateCutScenePlayer(kStep);
  }
  benchmark::DoNotOptimize(live);
  benchmark::DoNotOptimize(running.story.time);
}
BENCHMARK(BM_WorldFramePlainLoopTracked);

}  // namespace
