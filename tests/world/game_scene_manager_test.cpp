#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tick/tick_manager.h"
#include "world/game_world/game_scene_manager.h"

namespace app::system {
namespace {

// Logs every call in order, with masks in hexadecimal.
class RecordingTargets : public ScenePauseTargets {
 public:
  void PauseEffects(uint64_t m) override { Add("pause", m); }
  void ResumeEffects(uint64_t m) override { Add("resume", m); }
  void HideEffects(uint64_t m) override { Add("hide", m); }
  void ShowEffects(uint64_t m) override { Add("show", m); }
  void SetCameraPauseMask(uint64_t m) override { Add("camera", m); }
  void SetRunMasks(uint64_t m) override { Add("run", m); }
  void SetRenderingSuspended(bool s) override { log.push_back(s ? "render off" : "render on"); }
  void SetActorCollisionSuspended(bool s) override { log.push_back(s ? "collision off" : "collision on"); }
  void SetEntityTimeScale(float s) override { time_scale = s; }
  void Add(const char* what, uint64_t m) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %llx", what, static_cast<unsigned long long>(m));
    log.push_back(text);
  }
  std::vector<std::string> log;
  float time_scale = 0.0f;
};

using Log = std::vector<std::string>;

TEST(GameScenePauses, EachKindStopsItsTargetsAndResumesThem) {
  const Log resume_all = {"show ffffffffffffffff", "resume ffffffffffffffff", "camera 0", "run ffffffffffffffff"};
  struct Case {
    uint32_t kind;
    Log begin;
    Log end;
  } cases[] = {
      {1, {"pause 1e06", "run ffffffffffffe1f9"}, {"resume ffffffffffffffff", "run ffffffffffffffff"}},
      {4,
       {"pause ffffffffffffffff", "hide ffffffffffffffff", "camera ffffffffffffffff", "run 0", "render off",
        "collision off"},
       {"show ffffffffffffffff", "resume ffffffffffffffff", "camera 0", "run ffffffffffffffff", "render on",
        "collision on"}},
      {8, {"pause 1f06", "hide 1f06", "camera 1f06", "run ffffffffffffe0f9", "render off", "collision off"},
       {"show ffffffffffffffff", "resume ffffffffffffffff", "camera 0", "run ffffffffffffffff", "render on",
        "collision on"}},
      {9, {"pause 800001f06", "camera 800001f06", "run fffffff7ffffe0f9", "hide 10000", "collision off"},
       {"show ffffffffffffffff", "resume ffffffffffffffff", "camera 0", "run ffffffffffffffff", "collision on"}},
      {2, {}, {}}, {3, {}, {}}, {5, {}, {}}, {6, {}, {}}, {7, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordingTargets targets;
    GameSceneManager scene(&targets);
    ASSERT_TRUE(scene.RequestPause(c.kind, 1, nullptr, nullptr));
    EXPECT_TRUE(targets.log.empty()) << "requests act at the next update";
    scene.Update(2.0f);
    EXPECT_EQ(targets.time_scale, 2.0f);
    EXPECT_EQ(targets.log, c.begin);
    targets.log.clear();
    ASSERT_TRUE(scene.ReleasePause(1, nullptr, 0));
    scene.Update(1.0f);
    EXPECT_EQ(targets.log, c.end);
    EXPECT_EQ(scene.active_count(), 0u);
  }
}

TEST(GameScenePauses, PausesStackByKindAndAReleaseReappliesTheRest) {
  RecordingTargets targets;
  GameSceneManager scene(&targets);
  static std::vector<uint32_t> order;
  order.clear();
  auto begin = [](void*, uint32_t kind) {
    order.push_back(kind);
    return false;  // the world's callback takes over: no mask work
  };
  auto end = [](void*, uint32_t kind) {
    order.push_back(100 + kind);
    return false;
  };
  scene.SetPauseCallbacks(begin, end, nullptr);
  scene.RequestPause(8, 80, nullptr, nullptr);
  scene.RequestPause(7, 70, nullptr, nullptr);
  scene.Update(1);
  EXPECT_EQ(scene.newest_active_kind(), 8u);
  scene.Update(1);
  EXPECT_EQ(scene.pending_count(), 1u) << "kind 7 waits below the active kind 8";
  scene.ReleasePause(80, nullptr, 0);
  scene.Update(1);
  EXPECT_EQ(scene.newest_active_kind(), 7u);

  // Three active pauses 1 < 4 < 9 (on top of 7 released first).
  scene.ReleasePause(70, nullptr, 0);
  scene.Update(1);
  scene.RequestPause(1, 1, nullptr, nullptr);
  scene.Update(1);
  scene.RequestPause(4, 4, nullptr, nullptr);
  scene.Update(1);
  scene.RequestPause(9, 9, nullptr, nullptr);
  scene.Update(1);
  ASSERT_EQ(scene.active_count(), 3u);
  order.clear();
  scene.ReleasePause(4, nullptr, 0);
  scene.Update(1);
  EXPECT_EQ(order, (std::vector<uint32_t>{104, 109, 101, 1, 9})) << "end all from the newest, begin the rest in order";
  EXPECT_TRUE(targets.log.empty());
}

TEST(GameScenePauses, RefusedRequestsAndPendingReleasesCallTheirCallbacks) {
  RecordingTargets targets;
  GameSceneManager scene(&targets);
  static std::vector<std::string> calls;
  calls.clear();
  auto refuse = [](uint32_t id, void*, uint32_t*) {
    calls.push_back("refuse " + std::to_string(id));
    return true;
  };
  auto accept = [](uint32_t id, void* owner, uint32_t* kind) {
    calls.push_back("accept " + std::to_string(id) + (owner != nullptr ? " owner" : ""));
    return *kind != 0;  // the work slot is still free
  };
  auto release = [](uint32_t id, uint64_t argument) {
    calls.push_back("release " + std::to_string(id) + " " + std::to_string(argument));
  };
  int owner = 0;
  scene.RequestPause(9, 1, refuse, nullptr);
  scene.RequestPause(8, 2, accept, &owner);
  scene.Update(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"refuse 1", "accept 2 owner"}));
  EXPECT_EQ(scene.newest_active_kind(), 8u) << "a refusal does not block the next request";

  calls.clear();
  targets.log.clear();
  scene.RequestPause(3, 3, nullptr, nullptr);
  EXPECT_TRUE(scene.ReleasePause(3, release, 33));
  EXPECT_EQ(calls, (std::vector<std::string>{"release 3 33"})) << "a pending release calls back at once";
  EXPECT_TRUE(targets.log.empty());
  EXPECT_FALSE(scene.ReleasePause(77, release, 0));
  EXPECT_EQ(calls.size(), 1u);

  EXPECT_TRUE(scene.ReleasePause(2, release, 22));
  EXPECT_EQ(calls.size(), 1u) << "an active release waits for the update";
  scene.Update(1);
  EXPECT_EQ(calls.back(), "release 2 22");
}

TEST(GameScenePauses, SlotsAreLimitedToSixAndReleaseAllSkipsTheCallbacks) {
  RecordingTargets targets;
  GameSceneManager scene(&targets);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(scene.RequestPause(1 + i, 10 + i, nullptr, nullptr));
  EXPECT_FALSE(scene.RequestPause(9, 99, nullptr, nullptr)) << "a seventh request is refused";
  EXPECT_FALSE(scene.RequestPause(0, 98, nullptr, nullptr));
  for (int i = 0; i < 6; ++i) scene.Update(1);
  EXPECT_EQ(scene.active_count(), 1u) << "the highest kind (6) became active; the rest wait below it";
  // Stack six active kinds 1..6 in ascending order.
  scene.ReleaseAll();
  for (uint32_t kind = 1; kind <= 6; ++kind) {
    scene.RequestPause(kind, kind, nullptr, nullptr);
    scene.Update(1);
  }
  EXPECT_EQ(scene.active_count(), 6u);
  scene.RequestPause(9, 9, nullptr, nullptr);
  scene.Update(1);
  EXPECT_EQ(scene.active_count(), 6u) << "no free work slot: the request waits";
  EXPECT_EQ(scene.pending_count(), 1u);
  scene.ReleasePause(2, nullptr, 0);
  scene.Update(1);
  EXPECT_EQ(scene.newest_active_kind(), 9u);

  static int released = 0;
  scene.ReleasePause(9, [](uint32_t, uint64_t) { ++released; }, 0);
  targets.log.clear();
  scene.ReleaseAll();
  EXPECT_EQ(released, 0);
  EXPECT_EQ(scene.active_count(), 0u);
  EXPECT_EQ(scene.pending_count(), 0u);
  EXPECT_FALSE(targets.log.empty()) << "the active pauses were ended";
}

TEST(GameScenePauses, TheDefaultTargetsSetTheTickManagersRunMask) {
  zk::TickManager* ticks = zk::CreateTickManager();
  GameSceneManager scene;
  scene.RequestPause(8, 1, nullptr, nullptr);
  scene.Update(1);
  EXPECT_EQ(ticks->run_mask(), ~uint64_t{0x1F06});
  scene.ReleasePause(1, nullptr, 0);
  scene.Update(1);
  EXPECT_EQ(ticks->run_mask(), ~uint64_t{0});
  zk::DeleteTickManager();
}

}  // namespace
}  // namespace app::system
