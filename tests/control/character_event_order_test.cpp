// Character event orders: one event at a time, cancellation, the running state's hold
// on NPC control and the player's input, and the mended ends.
#include <gtest/gtest.h>

#include "npc_fixture.h"

namespace npc_test {
namespace {

using EventOrderTest = NpcFixture;

TEST_F(EventOrderTest, AnEventWaitsRunsAndFinishesAndASecondOrderIsIgnored) {
  Character* player = MakePlayer(0, 10);
  Character* boss = Make(0, 0);
  NonPlayableCharacterControllerGroup* g = manager->CreateControllerGroup(1);
  NonPlayableCharacterController* c = Controller(Make(3, 0), g);
  Tick();
  hooks.location_points = {{5, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, -1, 0}};  // the last of two equals wins
  CharacterEventOrderPayload order{Id(boss), 1, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  CharacterEventOrder& e = manager->event_order();
  EXPECT_EQ(e.state(), CharacterEventOrder::kWaiting);
  ASSERT_EQ(hooks.event_starts.size(), 1u);
  EXPECT_EQ(hooks.event_starts[0].position[2], -1.0f);
  EXPECT_NE(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  // Another order, naming another actor, changes nothing.
  CharacterEventOrderPayload other{Id(c->character()), 2, 0x66, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &other);
  EXPECT_EQ(hooks.event_starts.size(), 1u);
  Tick();
  EXPECT_EQ(e.state(), CharacterEventOrder::kWaiting);
  hooks.active_cut_scene = 0x55;
  hooks.cut_scene_started = true;
  const float clock = c->clock;
  Tick(3);
  EXPECT_EQ(e.state(), CharacterEventOrder::kRunning);
  EXPECT_EQ(c->clock, clock);  // no NPC update while it runs
  hooks.cut_scene_ended = true;
  Tick();
  EXPECT_EQ(e.state(), CharacterEventOrder::kIdle);
  EXPECT_EQ(e.kind(), CharacterEventOrder::kNoKind);
  EXPECT_EQ(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  EXPECT_EQ(c->character()->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  EXPECT_EQ(hooks.dropped, std::vector<uint32_t>{7});
  Tick();
  EXPECT_GT(c->clock, clock);
}

TEST_F(EventOrderTest, TheHerosDeathCancelsAndTheMendedEnds) {
  Character* player = MakePlayer(0, 10);
  Character* boss = Make(0, 0);
  Tick();
  CharacterEventOrderPayload order{Id(boss), 0, 0x55, 3};
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  player->character_status()->hit_points.current = 0;  // dead while waiting
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  EXPECT_EQ(hooks.cancelled, std::vector<uint32_t>{7});
  EXPECT_EQ(player->status->invulnerable_mask() & CharacterEventOrder::kHeldByEvent, 0u);
  player->character_status()->hit_points.current = 100;
  // An unknown kind finishes as soon as it runs instead of holding NPC control for ever.
  hooks.active_cut_scene = 0x55;
  hooks.cut_scene_started = true;
  CharacterEventOrderPayload unknown{Id(boss), 9, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &unknown);
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  // A script that gives no handle cancels the event; an order naming no character is dropped.
  hooks.event_handle = 0;
  manager->OnNotification(kNotifyCharacterEventOrder, &order);
  Tick();
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
  CharacterEventOrderPayload nobody{0, 1, 0x55, 0};
  manager->OnNotification(kNotifyCharacterEventOrder, &nobody);
  EXPECT_EQ(manager->event_order().state(), CharacterEventOrder::kIdle);
}

}  // namespace
}  // namespace npc_test
