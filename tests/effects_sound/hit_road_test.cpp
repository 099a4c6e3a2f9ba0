// One hit end to end: an attack sphere touching a damage box in the collision checker
// plays an effect with its sound through the service and the game sound controller;
// both end by themselves, the record retires and the effect's resources go two device
// frames later.
#include "../collision/collision_fixtures.h"
#include "collision/collision_checker.h"
#include "collision/collision_shape_box.h"
#include "collision/collision_shape_sphere.h"
#include "effect_service_fixture.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "graphics_device/frame_submission.h"

namespace app::system::test {
namespace {

constexpr uint64_t kAttack = 0x40000;
constexpr uint64_t kDamage = 0x10000;
constexpr uint32_t kHit = 0x900;

struct HitPlayer {
  EffectService* service;
  EffectHandle handle;
  int contacts = 0;
  static void OnContact(uint32_t, uint32_t, const float* point, uint32_t phase, void* context) {
    auto* self = static_cast<HitPlayer*>(context);
    if (phase != 0) return;
    ++self->contacts;
    self->service->PlayEffect(self->handle, 0, kHit, point, kNoTurn);
  }
};

class HitRoad : public EffectServiceTest {
 protected:
  uint32_t PlayingPlayers() {
    uint32_t n = 0;
    for (uint32_t p = 0; p < layer_->PoolCount(); ++p)
      for (int32_t k = 0; k < layer_->Pool(p).count; ++k) n += layer_->Pool(p).players[k].IsPlaying() ? 1 : 0;
    return n;
  }
};

TEST_F(HitRoad, AnAttackOnADamageBoxPlaysAHitThatEndsAndIsReleased) {
  EffectRecordBytes hit = Record(kHit, 1.0f, 1);
  formats::SetEffectI32(hit, kLifetime, 10);
  RegisterEffects(0, kCommon, EffectFileAsset("effects/hit.qefc", {hit}));
  RegisterSounds(0, kCommon, SoundBankAsset("sounds/hit.zksnd", {{kHit, kShortCue, 0}}));
  GameSoundController controller(nullptr, service_.get());
  service_->set_sound_event_listener(&controller);

  zk::CollisionChecker checker{qor::memory::GlobalAllocator()};
  HitPlayer player{service_.get(), {}};
  checker.SetContactCallback(&HitPlayer::OnContact, &player);
  checker.SetCategoryMask(kAttack, kDamage);
  auto* box = checker.CreateShape<zk::CollisionShapeBox>(kDamage);
  auto* sphere = checker.CreateShape<zk::CollisionShapeSphere>(kAttack);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(sphere, nullptr);
  const float half[3] = {1.0f, 1.0f, 1.0f};
  box->SetSizeVector(half);
  sphere->SetRadius(0.5f);
  for (zk::CollisionShape* s : {static_cast<zk::CollisionShape*>(box), static_cast<zk::CollisionShape*>(sphere)}) {
    s->SetEnabled(true);
    checker.QueueActivateShape(s);
  }
  box->SetWorldMatrix(collision_test::At(0, 0, 0), false);
  sphere->SetWorldMatrix(collision_test::At(1.2f, 0, 0), false);
  checker.Update();
  ASSERT_EQ(player.contacts, 1);
  const EffectHandle h = player.handle;
  ASSERT_FALSE(h.null());
  ASSERT_NE(EffectOf(h), nullptr);
  ASSERT_NE(PlayerOf(h), nullptr);

  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_FALSE(Live(h));
  EXPECT_EQ(service_->active_count(), 0u);
  EXPECT_EQ(service_->effects()->active_list().head, nullptr);
  EXPECT_EQ(PlayingPlayers(), 0u);

  // The retired effect keeps its particles while a frame handed over earlier may
  // still draw them: through the end of this device frame and the next, then they go.
  const EffectManager& effects = *service_->effects();
  const EffectInstanceSlot* retired = effects.retired_list().head;
  ASSERT_NE(retired, nullptr);
  EXPECT_EQ(retired->next, nullptr);
  EXPECT_NE(retired->instance.particles, nullptr);
  qor::gfx::EndFrame();
  Frame();
  EXPECT_EQ(effects.retired_list().head, retired) << "one device frame later";
  EXPECT_NE(retired->instance.particles, nullptr);
  qor::gfx::EndFrame();
  Frame();
  EXPECT_EQ(effects.retired_list().head, nullptr) << "two device frames later";
  EXPECT_EQ(retired->instance.particles, nullptr);
  EXPECT_EQ(retired->retire_countdown, 0u);

  checker.QueueRemoveShape(box);
  checker.QueueRemoveShape(sphere);
  checker.Update();
  service_->set_sound_event_listener(nullptr);
}

}  // namespace
}  // namespace app::system::test
