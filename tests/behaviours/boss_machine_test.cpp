// Vashek and Ostrud driven by state machines: Vashek raises his fog, warps to a ring point
// and dies; Ostrud travels underground, is blocked and surfaces at the emerge point. The
// test plays the part of the motions (their events) and of the controllers (the fog's
// start and the machines' inputs).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actors/actor_component.h"
#include "behaviours/bosses/ostrud_state_behavior_component.h"
#include "behaviours/bosses/vashek_stage_fog.h"
#include "behaviours/bosses/vashek_state_behavior_component.h"
#include "behaviours/harness/behaviour_harness.h"
#include "behaviours/harness/boss_terrain.h"
#include "behaviours/harness/hero_fixture.h"
#include "behaviours/harness/world_post_recorder.h"
#include "engine/commands/render_command_queue.h"
#include "entity/core/entity_state_machine.h"
#include "formats/estm_writer.h"
#include "renderer/fog/volumetric_fog.h"

namespace app::actor::testing {
namespace {

// A boss whose "state" conditions the test answers, as its controller would.
class DrivenBoss : public Character {
 public:
  using Character::Character;
  bool TestCondition(uint32_t category, uint32_t name, const void* data, uint32_t size) override {
    if (category == ActionCategory::kState) return inputs.count(name) != 0;
    return Character::TestCondition(category, name, data, size);
  }
  std::set<uint32_t> inputs;
};

// States 1..n, one behaviour each; state i steps to i + 1 on the input "GO_<i + 1>", or,
// when `on_done`, once its behaviour has finished ("DONE_<i>").
std::vector<uint8_t> Chain(const std::vector<const char*>& behaviours, const std::vector<bool>& on_done) {
  formats::EstmMachine m;
  m.arguments = {H("behavior"), H("state")};
  for (uint16_t i = 0; i < behaviours.size(); ++i) {
    formats::EstmState s;
    s.id = i + 1u;
    s.enter = {{H(behaviours[i]), 0, {}}};
    if (i + 1u < behaviours.size()) {
      const std::string go = (on_done[i] ? "DONE_" : "GO_") + std::to_string(on_done[i] ? i + 1 : i + 2);
      s.transitions = {
          formats::EstmTransition{static_cast<uint16_t>(i + 1), 1, 0, {formats::EstmCondition{H(go.c_str()), 0, 1, {}, {}}}}};
    }
    m.states.push_back(s);
  }
  m.initial = 1;
  return formats::BuildEstm(m);
}

class BossMachineTest : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    terrain_ = std::make_unique<BossTerrain>();
    ASSERT_TRUE(terrain_->created());
  }
  void TearDown() override {
    characters_.clear();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    terrain_.reset();
    BehaviourHarness::TearDown();
  }
  DrivenBoss& Boss(const char* type, const std::vector<uint8_t>& machine) {
    DrivenBoss& c = MakeFighter<DrivenBoss>(type, {}, type);
    c.character_status()->hit_points = {100, 100, 0, 0, 0};
    EXPECT_TRUE(c.CreateStateMachine());
    c.BindStateHooks();
    images_.push_back(std::make_unique<std::vector<uint8_t>>(machine));  // the machine reads it while it runs
    c.state_machine->AddState(9, images_.back()->data(), images_.back()->size());
    EXPECT_TRUE(c.state_machine->RequestState(9, 0));
    return c;
  }
  // One frame through the machine; `input` is answered for this frame only, with the
  // current state's DONE_<id> once its behaviour has started.
  static void MachineFrame(DrivenBoss& c, const char* input = nullptr) {
    c.inputs.clear();
    if (input != nullptr) c.inputs.insert(H(input));
    if (c.state_machine->behavior_starting == 0 && c.state_machine->current_player != nullptr) {
      const std::string done = "DONE_" + std::to_string(c.state_machine->current_player->CurrentStateId());
      c.inputs.insert(H(done.c_str()));
    }
    c.state_machine->Update(~uint64_t{0});
    c.state_machine->BehaviorStep();
    MoveOf(c).Update(~uint64_t{0});
    c.OnBehaviorUpdate(0.016666666f);
    c.control_node.UpdateSelf();
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return c.HandleEvent(H("character_unique"), H(name), block.data(), static_cast<uint32_t>(block.size()), 0);
  }
  static float RenderedIntensity() {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    return mirra::GetVolumetricFog().stage.values[2];
  }
  std::unique_ptr<BossTerrain> terrain_;
};

TEST_F(BossMachineTest, VashekRaisesHisFogWarpsToARingPointAndDies) {
  course::Source ground;
  ground.Floor(-30.0f, 30.0f, -30.0f, 30.0f, 0.0f);
  terrain_->AddGround(ground);
  WorldPostRecorder world;
  DrivenBoss& c = Boss("vashek", Chain({"VASHEK_RELEASE_STANDARD_ACTION", "VASHEK_WARP_NEAREST",
                                        "VASHEK_RELEASE_STANDARD_ACTION"},
                                       {false, true, false}));
  BoneFigure figure;
  figure.Add("VASHEK_WARP_ANCHOR", 0.0f, 1.0f, 0.0f);
  c.figure = &figure;
  BlockWriter fog_setting;
  fog_setting.U32(30).F32(0.5f).F32(12.0f).F32(0.8f).U8(255).U8(255).U8(255);
  ASSERT_TRUE(c.OnParamMessage(CharacterRecord::kVashekStageFogSetting, fog_setting.bytes().data(),
                               static_cast<uint32_t>(fog_setting.bytes().size())));
  const float start[3] = {0.0f, 3.0f, 0.0f};
  core::SetActorPosition(&c, start);
  MoveOf(c).SetPosition(start, true);
  for (int k = 0; k < 3; ++k) c.placement_position[k] = start[k];
  auto& target = Component<ActorComponentForActionTarget>(c);
  target.has_target = 1;
  target.target_point[0] = 0.0f, target.target_point[1] = 0.0f, target.target_point[2] = 10.0f;

  // The controller's fog command.
  GetVashekStageFog(&c)->StartStageFog(c.placement_position);
  for (int i = 0; i < 5; ++i) MachineFrame(c);
  EXPECT_FLOAT_EQ(RenderedIntensity(), 0.8f);
  const auto up = world.Of(app::kVashekFogOrderNotification);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_FLOAT_EQ(up[0].As<app::WorldNotificationForCharacterVashekFogOrder>().value, 12.0f);

  MachineFrame(c, "GO_2");
  ASSERT_EQ(c.state_machine->current_behavior, vashek::kWarpNearest);
  // The warp motion's events: a ring of eight points 4 around the target, 0.25 s away.
  BlockWriter warp;
  warp.U32(8).F32(4.0f).F32(0.0f).F32(1.0f).F32(1.0f).F32(0.25f).U32(0);
  ASSERT_TRUE(Unique(c, "VASHEK_SET_WARP", warp.bytes()));
  MachineFrame(c);
  ASSERT_TRUE(Unique(c, "VASHEK_AIM_WARP_TRAIL", {}));
  for (int i = 0; i < 30 && c.state_machine->current_behavior == vashek::kWarpNearest; ++i) MachineFrame(c);
  EXPECT_EQ(c.state_machine->current_behavior, vashek::kReleaseStandardAction) << "the warp arrived";
  EXPECT_NEAR(c.position()[0], 0.0f, 1e-3f);
  EXPECT_NEAR(c.position()[2], 6.0f, 1e-3f) << "the ring point nearest the boss";
  EXPECT_NEAR(c.root_yaw(), 0.0f, 1e-4f) << "facing the target";

  c.character_status()->hit_points.current = 0;
  MachineFrame(c);
  EXPECT_FLOAT_EQ(RenderedIntensity(), 0.0f);
  const auto all = world.Of(app::kVashekFogOrderNotification);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_FLOAT_EQ(all[1].As<app::WorldNotificationForCharacterVashekFogOrder>().value, 0.0f);
  c.figure = nullptr;
}

TEST_F(BossMachineTest, OstrudTravelsUndergroundIsBlockedAndSurfacesAtTheEmergePoint) {
  course::Source ground;
  ground.Floor(-5.0f, 5.0f, -5.0f, 10.0f, 0.0f);
  ground.Floor(-5.0f, 5.0f, 13.0f, 40.0f, 0.0f);
  terrain_->AddGround(ground);
  DrivenBoss& c = Boss("ostrud", Chain({"OSTRUD_UNDERGROUND_MOVE_START", "OSTRUD_UNDERGROUND_MOVE"}, {false}));
  MoveOf(c).CreateMoveCollision();
  MoveOf(c).no_gravity |= 0x04;
  MachineFrame(c);
  ASSERT_EQ(c.state_machine->current_behavior, ostrud::kUndergroundMoveStart);
  // The dive motion arms the travel.
  BlockWriter travel;
  travel.F32(4.0f).F32(4.0f).F32(40.0f).F32(40.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f);
  travel.F32(0.2f).F32(0.5f).F32(0.2f);
  ASSERT_TRUE(Unique(c, "OSTRUD_SET_UNDERGROUND_MOVE", travel.bytes()));
  MachineFrame(c);
  EXPECT_FLOAT_EQ(c.position()[2], 0.0f) << "the start behaviour only holds the work";
  MachineFrame(c, "GO_2");
  ASSERT_EQ(c.state_machine->current_behavior, ostrud::kUndergroundMove);
  auto* w = static_cast<CharacterOstrudComponentForStateBehavior*>(c.state_behavior())
                ->WorkAs<CharacterOstrudComponentForStateBehavior::BehaviorWorkForUndergroundMove>();
  ASSERT_NE(w, nullptr) << "the work carried over";
  bool blocked = false, surfaced = false;
  for (int i = 0; i < 400 && !surfaced; ++i) {
    MachineFrame(c);
    blocked = blocked || w->phase == 1;
    surfaced = w->phase == 3;
  }
  EXPECT_TRUE(blocked);
  ASSERT_TRUE(surfaced);
  EXPECT_GT(c.position()[2], 13.0f);
  EXPECT_FLOAT_EQ(c.position()[2], w->emergePoint[2]) << "at the emerge point";
}

}  // namespace
}  // namespace app::actor::testing
