// The effect service with the game sound controller as its listener: positioned plays
// reach the controller's obstruction, refused ones give the null handle, stops cancel.
#include "effects_sound/game_sound/game_sound_controller.h"
#include "sound_manager_fixture.h"

namespace app::system::test {
namespace {

class ServiceWithController : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    service_->set_sound_event_listener(nullptr);
    controller_ = std::make_unique<GameSoundController>(nullptr, service_.get());
    pool_ = std::make_unique<core::SoundObstructionPool>(1, 6, nullptr, &world_, service_.get());
    controller_->AttachObstructionPool(pool_.get(), 10.0f);
    controller_->SetListenerTransform(Placed(0, 1, 0));
    controller_->SetListenerVector({0, 1, 0});
    service_->set_sound_event_listener(controller_.get());
  }
  void TearDown() override {
    service_->set_sound_event_listener(nullptr);
    controller_->DetachObstructionPool();
    pool_.reset();
    controller_.reset();
    SoundManagerTest::TearDown();
  }
  EffectHandle PlayAt(uint32_t id, float z) {
    const float at[3] = {0, 1, z};
    EffectHandle h;
    return service_->PlaySoundEventEx(h, 0, id, at, kNoTurn);
  }

  std::unique_ptr<GameSoundController> controller_;
};

TEST_F(ServiceWithController, ARefusedObstructionGivesTheNullHandleAndAStopFreesTheJob) {
  const EffectHandle first = PlayAt(kObstructedLoop, 5);
  ASSERT_FALSE(first.null());
  EXPECT_NE(core::FindObstructionJob(*pool_, first), nullptr);
  EffectHandle flat;
  EXPECT_FALSE(service_->PlaySound2DEx(flat, 0, kObstructedLoop).null()) << "unpositioned";
  const uint32_t active = service_->active_count();
  EXPECT_TRUE(PlayAt(kObstructedLoop, 6).null()) << "the only job is taken";
  service_->Update(1.0f / 60.0f);
  EXPECT_EQ(service_->active_count(), active);

  service_->Stop(first, 0.0f);
  for (int i = 0; i < 10 && core::FindObstructionJob(*pool_, first) != nullptr; ++i) {
    service_->Update(1.0f / 60.0f);
    service_->PrepareRender(1.0f / 60.0f);
  }
  EXPECT_EQ(core::FindObstructionJob(*pool_, first), nullptr);
  EXPECT_FALSE(PlayAt(kObstructedLoop, 5).null()) << "the job is free again";
}

}  // namespace
}  // namespace app::system::test
