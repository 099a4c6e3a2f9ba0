// The shared machine as the built sample disc holds it.
#include <gtest/gtest.h>

#include "characters/attack/attack_object_container.h"
#include "engine/assets/asset_manager.h"
#include "entity/core/estm_image.h"
#include "sample_disc_fixture.h"

namespace app::actor {
namespace {

using SampleAttackObjectTest = SampleCharacterTest;

TEST_F(SampleAttackObjectTest, TheDiscHoldsTheSharedMachine) {
  LoadAttackObjectStateMachine();
  ASSERT_TRUE(engine_->FrameUntil([] { return !PollAttackObjectStateMachine(); }));
  AttackObjectContainer* container = GetAttackObjectContainer();
  ASSERT_NE(container, nullptr);
  ASSERT_NE(container->machine_data(), nullptr);
  uint64_t size = 0;
  const void* data = zk::AssetManager::Instance()->GetAssetDataAndExtra(&size, container->machine_handle(), false);
  core::EstmImage image;
  ASSERT_TRUE(image.Load(data, size));
  EXPECT_EQ(image.state_count(), 2u);
  EXPECT_EQ(image.Argument(0), ActionCategory::kAttackObject);
  Actor owner("owner", false);
  const float zero[3] = {};
  AttackHandle handle;
  owner.RequestAttack(handle, 1, zero, zero, zero, 0, 0);
  EXPECT_FALSE(handle.null());
  UnloadAttackObjectStateMachine();
  EXPECT_EQ(GetAttackObjectContainer(), nullptr);
}

}  // namespace
}  // namespace app::actor
