// The action world seam: the "no action world" answers, and the calls reaching the
// installed link with the time scales held at their floor.
#include <gtest/gtest.h>

#include <string>

#include "behaviours/action_world_link.h"

namespace app::actor {
namespace {

struct FakeWorld : ActionWorldLink {
  std::string log;
  uint32_t indicator = 0;
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t slot, float w, float p, float e) override {
    log += "scale " + std::to_string(slot) + " " + std::to_string(w) + " " + std::to_string(p) + " " +
           std::to_string(e) + ";";
  }
  void ClearTimeScaleRequest(uint32_t slot) override { log += "clear " + std::to_string(slot) + ";"; }
  void SetActorLock(Actor*) override { log += "lock;"; }
  void ClearActorLock(Actor*) override { log += "unlock;"; }
  void ResetWorldStateSlot() override { log += "slot;"; }
  uint32_t GetExtraModeIndicator() const override { return indicator; }
  void SetExtraModeIndicator(uint32_t v) override { indicator = v; }
  bool FindMoveRoute(uint32_t id, MoveRouteView* out) override {
    static const float points[] = {0, 0, 0, 5, 0, 0, 5, 0, 5};
    if (id != 7) return false;
    *out = {points, 3, 3};
    return true;
  }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float out[3]) override {
    out[0] = 1, out[1] = 0, out[2] = 0;
    return true;
  }
};

TEST(ActionWorldLinkTest, NoActionWorldThenTheInstalledOne) {
  SetActionWorldLink(nullptr);
  MoveRouteView route;
  float forward[3];
  EXPECT_EQ(GetActionWorldPlayer(), nullptr);
  EXPECT_EQ(GetExtraModeIndicator(), 0u);
  EXPECT_FALSE(FindMoveRoute(7, &route));
  EXPECT_FALSE(GetViewCameraForward(forward));
  SetTimeScaleRequest(1, 0.5f, 0.5f, 0.5f);  // nothing to reach: no effect

  FakeWorld world;
  SetActionWorldLink(&world);
  SetTimeScaleRequest(1, 0.0f, 2.0f, -1.0f);
  ClearTimeScaleRequest(1);
  SetActorLock(nullptr);
  ClearActorLock(nullptr);
  ResetWorldStateSlot();
  EXPECT_EQ(world.log, "scale 1 0.001000 2.000000 0.001000;clear 1;lock;unlock;slot;") << "scales at least 0.001";
  SetExtraModeIndicator(2);
  EXPECT_EQ(GetExtraModeIndicator(), 2u);
  ASSERT_TRUE(FindMoveRoute(7, &route));
  const float near[3] = {4, 0, 4};
  EXPECT_EQ(FindNearestRoutePoint(route, near), 2u);
  EXPECT_TRUE(GetViewCameraForward(forward));
  SetActionWorldLink(nullptr);
}

}  // namespace
}  // namespace app::actor
