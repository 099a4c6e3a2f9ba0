// The sample enemy's figure carries a cloth strap: loading makes its cloth job, and the
// character's frames swing the strap's nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "actors/actor_cloth_job.h"
#include "characters/character.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "sample_disc_fixture.h"
#include "scene/nodes/control_node.h"

namespace app::actor {
namespace {

constexpr uint32_t kStrapRoot = 0x2002;
constexpr uint32_t kStrapTip = 0x2005;

// Effects and attack shapes follow the bone of their key: a node of the skeletal figure.
TEST_F(SampleCharacterTest, ABoneKeyFindsTheNodeOfTheCharactersFigure) {
  Character c("enemy", 2);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  auto* figure = static_cast<core::EntityFigureMesh*>(c.figure);
  ASSERT_NE(figure->FindNodeById(kStrapTip), nullptr);
  EXPECT_EQ(c.FindBoneNode(kStrapTip), figure->FindNodeById(kStrapTip));
  EXPECT_EQ(c.FindBoneNode(0), &c.control_node);
  EXPECT_EQ(c.FindBoneNode(kRootBoneKey), &c.control_node);
  EXPECT_EQ(c.FindBoneNode(0x7777), nullptr);
  c.Discard();
}

TEST_F(SampleCharacterTest, TheSampleEnemysStrapSwingsAsItMoves) {
  Character c("enemy", 2);
  ASSERT_TRUE(engine_->FrameUntil([&] { return c.loaded() || c.load_failed(); }));
  ASSERT_TRUE(c.loaded());
  ASSERT_NE(c.cloth_job(), nullptr);
  EXPECT_EQ(FindPhysicsJob(&c.physics_jobs, ActorPhysics::kCloth), c.cloth_job());
  EXPECT_EQ(c.cloth_job()->cloth().count, 1);
  auto* figure = static_cast<core::EntityFigureMesh*>(c.figure);
  const qor::node::ControlNode* root = figure->FindNodeById(kStrapRoot);
  const qor::node::ControlNode* tip = figure->FindNodeById(kStrapTip);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(tip, nullptr);
  // The tip's world x less the strap root's: 0 while the strap hangs rigidly below it.
  auto lag = [&] { return tip->world->m[0][3] - root->world->m[0][3]; };

  // Frames of the character: its state machine's update, then the engine's frame, whose
  // hierarchy tick refreshes the character and runs the cloth after it.
  auto frame = [&](float dx) {
    if (dx != 0.0f) {
      const float at[3] = {c.position()[0] + dx, c.position()[1], c.position()[2]};
      core::SetActorPosition(&c, at);
    }
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
    engine_->Frame();
  };
  for (int i = 0; i < 10; ++i) frame(0.0f);
  EXPECT_NEAR(lag(), 0.0f, 1e-3f) << "at rest the strap hangs straight";
  float most = 0.0f;
  for (int i = 0; i < 10; ++i) {
    frame(0.1f);
    most = std::fmin(most, lag());
  }
  EXPECT_LT(most, -0.02f) << "moving along +x, the strap trails behind";

  // Cleared active byte (a damage reaction): the strap is carried rigidly again.
  c.cloth_job()->active = 0;
  for (int i = 0; i < 3; ++i) frame(0.1f);
  EXPECT_NEAR(lag(), 0.0f, 1e-4f);
  c.Discard();
}

}  // namespace
}  // namespace app::actor
