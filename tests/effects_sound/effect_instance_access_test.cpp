// The access object of one effect record: what it holds for live, stale and empty parts
// of the record, and that the record's lock stays entered while it lives.
#include <gtest/gtest.h>

#include <thread>

#include "effect_service_fixture.h"
#include "effects_sound/effects/effect_manager.h"

namespace app::system::test {
namespace {

constexpr uint32_t kGroup = 0x51;
constexpr uint32_t kEffect = 0x100;

class AccessTest : public EffectServiceTest {
 protected:
  AccessTest() { with_sound_layer_ = false; }
  void SetUp() override {
    EffectServiceTest::SetUp();
    RegisterEffects(0, kGroup, EffectFileAsset("effects/access.qefc", {Record(kEffect)}));
  }
  // Whether another thread could enter the record's lock now.
  static bool LockFreeElsewhere(Effect::Instance* record) {
    bool entered = false;
    std::thread other([&] {
      entered = record->lock->TryEnter();
      if (entered) record->lock->Leave();
    });
    other.join();
    return entered;
  }
};

TEST_F(AccessTest, AStaleEffectHandleGivesNoEffectAndTheLockIsStillHeld) {
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kEffect, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  Frame();
  Effect::Instance* record = nullptr;
  {
    EffectReference ref = service_->GetInstance(h);
    ASSERT_TRUE(ref);
    record = ref.get();
    EXPECT_NE(ref.effect, nullptr);
    EXPECT_EQ(ref.player, nullptr) << "no sound layer: no player";
    EXPECT_FALSE(LockFreeElsewhere(record));
    service_->effects()->DestroyInstance(ref->effect);  // the runtime lets the effect go
  }
  EXPECT_TRUE(LockFreeElsewhere(record));
  EffectReference stale = service_->GetInstance(h);
  ASSERT_TRUE(stale) << "a stale effect handle does not fail the access";
  EXPECT_NE(stale->effect, 0u);
  EXPECT_EQ(stale.effect, nullptr);
  EXPECT_EQ(stale.player, nullptr);
  EXPECT_FALSE(LockFreeElsewhere(record)) << "the record's lock is taken all the same";
  stale.Release();
  EXPECT_TRUE(LockFreeElsewhere(record));
}

TEST_F(AccessTest, AStaleRecordHandleGivesAnEmptyAccessHoldingNoLock) {
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kEffect, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  service_->Stop(h, 0.0f);
  for (int i = 0; i < 4 && static_cast<bool>(service_->GetInstance(h)); ++i) Frame();
  EffectReference ref = service_->GetInstance(h);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(ref.effect, nullptr);
  EXPECT_EQ(ref.player, nullptr);
  EXPECT_TRUE(service_->lock().TryEnter());
  service_->lock().Leave();
}

}  // namespace
}  // namespace app::system::test
