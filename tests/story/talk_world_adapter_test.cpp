// The talks' calls reach the running world's cameras, music slot and event channel.
#include <gtest/gtest.h>

#include "control/camera/game_camera_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "runtime/memory/allocator.h"
#include "story/talk_world_adapter.h"
#include "support/bare_action_world.h"

namespace app::game::action {
namespace {

class TalkWorldAdapterTest : public ::testing::Test {
 protected:
  static ActionWorldServices Services(system::GameCameraManager* cameras, system::GameSoundController* sound) {
    ActionWorldServices services;
    services.cameras = cameras;
    services.sound = sound;
    return services;
  }

  system::GameCameraManager cameras_{qor::memory::StaticAllocator(), nullptr, nullptr};
  system::GameSoundController sound_{nullptr, nullptr};
  test_support::BareActionWorld world_{Services(&cameras_, &sound_)};
  TalkWorldAdapter talk_{world_.get()};
};

TEST_F(TalkWorldAdapterTest, TheConversationBorrowsViewZeroAndGivesItBack) {
  cameras_.CreateFixedCamera(1);
  cameras_.CreateFixedCamera(4);
  cameras_.SetViewCamera(0, 1, 0.0f, 0);
  talk_.PushTalkCamera();
  EXPECT_EQ(cameras_.GetViewCamera(0)->current_index, 4u);
  talk_.PopTalkCamera();
  EXPECT_EQ(cameras_.GetViewCamera(0)->current_index, 1u);
}

// The shot lands on camera 4, made when missing; the lens is view 0's camera.
TEST_F(TalkWorldAdapterTest, TheShotPlacesCameraFour) {
  cameras_.CreateFixedCamera(1);
  cameras_.SetViewCamera(0, 1, 0.0f, 0);
  cameras_.Update(1.0f);
  TalkLens lens;
  ASSERT_TRUE(talk_.GetTalkLens(&lens));
  EXPECT_GT(lens.fov, 0.0f);
  talk_.PushTalkCamera();
  TalkShot shot;
  shot.eye = {0.0f, 2.0f, 6.0f};
  shot.target = {0.0f, 1.0f, 0.0f};
  talk_.ApplyTalkShot(shot);
  ASSERT_NE(cameras_.GetCamera(4), nullptr);
  cameras_.Update(1.0f);
  const float* eye = cameras_.GetViewCamera(0)->camera.eye;
  EXPECT_FLOAT_EQ(eye[1], 2.0f);
  EXPECT_FLOAT_EQ(eye[2], 6.0f);
  talk_.SetTalkProjectionFlag(1);
  EXPECT_EQ(cameras_.GetCamera(4)->view->projection_option, 1u) << "raised for the frame after the shot";
  talk_.SetTalkProjectionFlag(0);
  EXPECT_EQ(cameras_.GetCamera(4)->view->projection_option, 0u);
  EXPECT_TRUE(talk_.IsSweepClear({0, 0, 0}, {1, 0, 0})) << "no terrain: nothing in the way";
  EXPECT_FALSE(talk_.GetTalkActor(12345, nullptr)) << "an unknown actor";
}

TEST_F(TalkWorldAdapterTest, MusicSlotZeroAndTheEventChannel) {
  talk_.PlayTalkMusic(0x77, 0x1234, 0.5f);
  EXPECT_EQ(sound_.requested_mask(), 1u) << "slot 0 is requested";
  // A channel this world did not raise is not faded out.
  sound_.SetVolume(11, 0.5f, 0.0f);
  EXPECT_TRUE(talk_.IsEventChannelFading()) << "an immediate change is pending until the next update";
  sound_.volumes().UpdateFades(1.0f / 60.0f);
  EXPECT_FALSE(talk_.IsEventChannelFading());
  talk_.FadeOutEventChannel();
  EXPECT_FLOAT_EQ(sound_.volumes().channel(11).target, 0.5f);
  talk_.FadeInEventChannel();
  EXPECT_FLOAT_EQ(sound_.volumes().channel(11).target, 1.0f);
  EXPECT_TRUE(talk_.IsEventChannelFading());
  talk_.FadeOutEventChannel();
  EXPECT_FLOAT_EQ(sound_.volumes().channel(11).target, 0.0f);
  EXPECT_FALSE(talk_.HasControlManager());
  EXPECT_EQ(talk_.PlayerActorId(), 0u);
  // Without a cut-scene player a cut-scene talk waits for nothing.
  EXPECT_FALSE(talk_.HasCutScenePlayer());
  EXPECT_FALSE(talk_.HasCurrentCutScene());
  EXPECT_TRUE(talk_.IsCutScenePlayerStarted());
}

}  // namespace
}  // namespace app::game::action
