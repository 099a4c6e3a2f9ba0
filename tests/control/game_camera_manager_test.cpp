#include "control/camera/game_camera_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "control/camera/camera_target_table.h"
#include "control/camera/game_camera.h"
#include "control/camera/game_camera_link.h"
#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity_system.h"
#include "hero_fixture.h"
#include "scene/display/camera_view.h"
#include "support/fake_control_world_hooks.h"

namespace {

using app::system::GameCameraManager;
using qor::math::Vector3;

class GameCameraManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixed cameras in slots 0 and 3 at their start eye (0, 0, 5); view 0 shows slot 0.
    manager_.CreateFixedCamera(0);
    manager_.CreateFixedCamera(3);
    manager_.SetViewCamera(0, 0, 0.0f, 0);
  }
  void Shake(float amplitude, int32_t priority, Vector3 at, uint32_t kind = 0) {
    manager_.RequestShake(kind, 10.0f, 5.0f, 30.0f, 0, amplitude, priority, 0, &at, 0);
  }
  GameCameraManager manager_{nullptr, nullptr, nullptr};
};

TEST_F(GameCameraManagerTest, FalloffIsOneInsideTheInnerRadiusAndZeroAtTheOuter) {
  struct Row {
    float z;
    float strength;
  };
  for (const Row& row : {Row{0.0f, 1.0f}, Row{-2.5f, 0.5f}, Row{-5.0f, 0.0f}, Row{-20.0f, 0.0f}}) {
    GameCameraManager m(nullptr, nullptr, nullptr);
    m.CreateFixedCamera(0);
    m.SetViewCamera(0, 0, 0.0f, 0);
    const Vector3 at{0.0f, 0.0f, row.z};  // 5 + |z| from the eye
    m.RequestShake(0, 10.0f, 5.0f, 30.0f, 0, 1.0f, 0, 0, &at, 0);
    EXPECT_NEAR(m.shake(0).strength, row.strength, 1e-5f) << row.z;
  }
}

TEST_F(GameCameraManagerTest, AWeakerRequestOfTheSamePriorityIsDroppedAStrongerReplaces) {
  Shake(2.0f, 0, {0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(manager_.IsViewShaking(0));
  Shake(1.0f, 0, {0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(manager_.shake(0).strength, 2.0f);
  Shake(3.0f, 0, {0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(manager_.shake(0).strength, 3.0f);
  Shake(9.0f, -1, {0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(manager_.shake(0).strength, 3.0f) << "a lower priority never replaces";
  // Without a position and without an actor the request does nothing.
  manager_.RequestShake(0, 10.0f, 5.0f, 30.0f, 0, 50.0f, 5, 0, nullptr, 0);
  EXPECT_FLOAT_EQ(manager_.shake(0).strength, 3.0f);
}

TEST_F(GameCameraManagerTest, KindOneIsNotAppliedWhileViewZeroShowsSlotThree) {
  Shake(1.0f, 0, {0.0f, 0.0f, 0.0f}, 1);
  manager_.Update(1.0f);
  EXPECT_TRUE(manager_.GetCamera(0)->flags & core::Camera::kShakeEnabled);
  manager_.SetViewCamera(0, 3, 0.0f, 0);
  EXPECT_EQ(manager_.GetCameraState(0), 3u);
  Shake(1.0f, 0, {0.0f, 0.0f, 0.0f}, 1);
  manager_.Update(1.0f);
  EXPECT_FALSE(manager_.GetCamera(3)->flags & core::Camera::kShakeEnabled);
  EXPECT_EQ(manager_.GetCameraState(1), GameCameraManager::kNoCameraState);
}

TEST_F(GameCameraManagerTest, TheTickerRunsAfterCollisionStatusInPhaseFive) {
  zk::TickProxyTray tray("root");
  struct Collision : zk::TickProxy {
    Collision() : zk::TickProxy("CollisionStatus", 5) {}
    void Tick(const zk::TickArgument&) override {}
  } collision;
  tray.AddTicker(&collision);
  GameCameraManager m(nullptr, &tray, nullptr);
  EXPECT_EQ(m.ticker()->phase(), 5u);
  EXPECT_STREQ(m.ticker()->name(), "CameraSystem");
  ASSERT_EQ(m.ticker()->prerequisites().count(), 1u);
  EXPECT_EQ(m.ticker()->prerequisites()[0], &collision);
  collision.Detach();
}

TEST_F(GameCameraManagerTest, ShakeRequestsFromManyThreadsDuringTheCameraTick) {
  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      int i = 0;
      while (!stop.load()) {
        const Vector3 at{0.0f, 0.0f, static_cast<float>(-(i++ % 10))};
        manager_.RequestShake(t % 2, 10.0f, 5.0f, 30.0f, 0, 1.0f + static_cast<float>(t), t % 3, 0, &at, 0);
        if (i % 50 == 0) manager_.StopShake(0, 5.0f);
        requests.fetch_add(1);
      }
    });
  }
  // Tick until every thread has had its share of requests in flight beside the ticks.
  for (int frame = 0; frame < 300 || requests.load() < 4000; ++frame) manager_.Tick(1.0f / 60.0f);
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_TRUE(manager_.shake(0).active);
}

TEST(CameraTargetTableTest, TheHighestActiveRowIsFollowedUntilItExpires) {
  control_test::FakeControlWorldHooks hooks;
  hooks.groups[42] = {{7.0f, 0.0f, 7.0f}};
  app::system::GameCamera camera(nullptr);
  app::system::CameraTargetTable table;
  app::system::InitCameraTargetTable(&table, &camera);
  app::system::SetCameraTargetPoint(&table, 0, {1.0f, 2.0f, 3.0f}, 10.0f);
  app::system::SetCameraTargetPoint(&table, 1, {4.0f, 5.0f, 6.0f}, 1.0f);
  EXPECT_FLOAT_EQ(table.rows[1].lifetime, 2.0f) << "a short lifetime is raised to 2 s";
  app::system::UpdateCameraTargets(&table, 0.5f);
  EXPECT_EQ(table.current_row, 1u);
  EXPECT_FLOAT_EQ(camera.turn_to.point.x, 4.0f);
  EXPECT_EQ(camera.turn_to.mode, 2u);
  app::system::UpdateCameraTargets(&table, 2.0f);  // row 1 is past its 2 s
  EXPECT_EQ(table.current_row, 0u);
  EXPECT_FLOAT_EQ(camera.turn_to.point.x, 1.0f);
  EXPECT_EQ(app::system::GetCameraTargetState(&table, 1), 0u);
  // An enemy group row resolves through the world; an unknown group goes inactive.
  table.rows[2].type = app::system::CameraTargetRow::kEnemyGroup;
  table.rows[2].target_id = 42;
  table.rows[2].lifetime = 5.0f;
  table.rows[2].active = 1;
  app::system::UpdateCameraTargets(&table, 0.1f);
  EXPECT_EQ(table.current_row, 2u);
  EXPECT_FLOAT_EQ(camera.turn_to.point.z, 7.0f);
  table.rows[2].target_id = 43;
  app::system::UpdateCameraTargets(&table, 0.1f);
  EXPECT_EQ(table.current_row, 0u);
  app::system::SetCameraTargetActor(&table, 2, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(table.rows[2].lifetime, 2.0f);
  app::system::UpdateCameraTargets(&table, 20.0f);  // everything expires
  EXPECT_EQ(table.current_row, app::system::CameraTargetTable::kNoRow);
  EXPECT_EQ(camera.turn_to.mode, 0u);
}

}  // namespace

namespace {

TEST_F(GameCameraManagerTest, AMotionCameraTakesViewZeroAndGivesItBack) {
  app::system::GameCameraLinkForControl link(&manager_);
  EXPECT_FALSE(link.PlayMotionCamera(nullptr, 5, nullptr, 0));
  const uint8_t image[64] = {};
  ASSERT_TRUE(link.PlayMotionCamera(nullptr, 5, image, sizeof image));
  EXPECT_EQ(manager_.GetCameraState(0), app::system::GameCameraLinkForControl::kMotionCameraSlot);
  EXPECT_EQ(manager_.GetCamera(1)->GetCameraType(), core::Camera::kMotionCamera);
  link.EndMotionCamera();
  EXPECT_EQ(manager_.GetCameraState(0), 0u);
  EXPECT_FALSE(link.playing());
}

// The characters' camera transition reaches the manager's camera of that slot.
TEST_F(GameCameraManagerTest, ACameraTransitionRunsOnTheCameraOfItsSlot) {
  struct TransitionCamera : core::Camera {
    using core::Camera::Camera;
    uint32_t GetCameraType() const override { return kFixedCamera; }
    void Update(float) override {}
    void StartTransition(float duration) override { durations.push_back(duration); }
    std::vector<float> durations;
  } camera(nullptr);
  manager_.AddCamera(5, &camera, false);
  app::system::GameCameraLinkForControl link(&manager_);
  app::actor::GameCameraLink& seam = link;
  seam.StartCameraTransition(5, 0.0f);
  seam.StartCameraTransition(6, 2.0f);  // a free slot: nothing
  EXPECT_EQ(camera.durations, std::vector<float>{0.0f});
  app::system::GameCameraLinkForControl none(nullptr);
  none.StartCameraTransition(5, 1.0f);
  EXPECT_EQ(camera.durations.size(), 1u);
  manager_.RemoveCamera(5);
}

// The player's camera update keeps the game camera of slot 0 on the player: it takes the
// player up when it follows no one and again after something else made it let go.
TEST_F(GameCameraManagerTest, ThePlayersCameraUpdateMakesTheGameCameraFollowThePlayer) {
  core::EntitySystem entities(nullptr);
  ASSERT_TRUE(entities.ReserveEntities(16));
  core::EntitySystem::SetInstance(&entities);
  {
    control_test::HeroFixture player;
    app::system::GameCameraLinkForControl link(&manager_);
    app::actor::GameCameraLink& seam = link;
    EXPECT_FALSE(seam.FollowPlayer(&player.character)) << "slot 0 holds a fixed camera";
    manager_.RemoveCamera(0);
    app::system::GameCamera camera(nullptr);
    manager_.AddCamera(0, &camera, false);
    EXPECT_TRUE(seam.FollowPlayer(&player.character));
    EXPECT_EQ(camera.target_node(), player.character.GetRootNode());
    EXPECT_NE(camera.target_actor_id(), 0u);
    const uint32_t id = camera.target_actor_id();
    camera.Follow(nullptr);
    EXPECT_TRUE(seam.FollowPlayer(&player.character));
    EXPECT_EQ(camera.target_node(), player.character.GetRootNode());
    EXPECT_EQ(camera.target_actor_id(), id);
    EXPECT_FALSE(seam.FollowPlayer(nullptr));
    EXPECT_FALSE(app::system::GameCameraLinkForControl(nullptr).FollowPlayer(&player.character));
    manager_.RemoveCamera(0);
  }
  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
