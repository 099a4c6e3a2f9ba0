#pragma once
// The hero's fixture: the locomotion fixture's disc, database and test course, a fake
// action world that records its time-scale requests and indicator and holds move routes
// (24-byte points), heroes given the "tobren" type and the extra mode setting through
// their battle archive, a figure carrying the hero's arm bones, and frames that step the
// move's collision only while it is enabled, as its group does.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/action_world_link.h"
#include "behaviours/hero/extra_mode_control.h"
#include "behaviours/hero/tobren_state_behavior_component.h"
#include "behaviours/harness/block_writer.h"
#include "behaviours/harness/locomotion_fixture.h"
#include "characters/character_files.h"
#include "entity/core/entity_figure.h"
#include "formats/param_set_writer.h"
#include "formats/qarc_writer.h"

namespace app::actor::testing {

using Tobren = CharacterTobrenComponentForStateBehavior;
using ExtraMode = CharacterTobrenComponentForExtraModeControl;

struct RecordingWorld : ActionWorldLink {
  std::string log;
  uint32_t indicator = 0;
  std::map<uint32_t, std::vector<float>> routes;  // six floats a point
  Character* GetPlayer() override { return nullptr; }
  void SetTimeScaleRequest(uint32_t slot, float w, float p, float e) override {
    char text[96];
    std::snprintf(text, sizeof text, "scale %u %.3f %.3f %.3f;", slot, w, p, e);
    log += text;
  }
  void ClearTimeScaleRequest(uint32_t slot) override { log += "clear " + std::to_string(slot) + ";"; }
  void SetActorLock(Actor*) override {}
  void ClearActorLock(Actor*) override {}
  void ResetWorldStateSlot() override {}
  uint32_t GetExtraModeIndicator() const override { return indicator; }
  void SetExtraModeIndicator(uint32_t v) override {
    indicator = v;
    log += "indicator " + std::to_string(v) + ";";
  }
  bool FindMoveRoute(uint32_t id, MoveRouteView* out) override {
    auto it = routes.find(id);
    if (it == routes.end()) return false;
    *out = {it->second.data(), static_cast<uint32_t>(it->second.size() / 6), 6};
    return true;
  }
  GimmickFinder* GetGimmickFinder() override { return nullptr; }
  bool GetViewCameraForward(float[3]) override { return false; }
  // A route of points (x, y, z), each padded to 24 bytes.
  void AddRoute(uint32_t id, const std::vector<std::array<float, 3>>& points) {
    std::vector<float>& r = routes[id];
    for (const auto& p : points) r.insert(r.end(), {p[0], p[1], p[2], 0.0f, 0.0f, 0.0f});
  }
};

// A figure of loose bone nodes, each placed in the world where the test says.
class BoneFigure : public core::EntityFigure {
 public:
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &model_; }
  uint32_t GetNodeCount() override { return static_cast<uint32_t>(bones_.size()); }
  qor::node::ControlNode* GetNodeRecord(uint32_t i) override { return bones_[i].get(); }
  qor::node::ControlNode* Add(const std::string& name, float x, float y, float z) {
    auto node = std::make_unique<qor::node::ControlNode>();
    node->id = qor::util::NameHash(name);
    node->position[0] = x, node->position[1] = y, node->position[2] = z;
    node->UpdateSelf();
    bones_.push_back(std::move(node));
    return bones_.back().get();
  }
  qor::node::ControlNode* Find(const std::string& name) {
    for (auto& b : bones_)
      if (b->id == qor::util::NameHash(name)) return b.get();
    return nullptr;
  }
  // The right arm's 14 bones "tob_R_ArmA_B".."tob_R_ArmA_O" along -x from (x, y, z),
  // `spacing` apart, and the right hand beyond them.
  void AddRightArm(float x, float y, float z, float spacing) {
    for (int k = 0; k < 14; ++k) {
      std::string name = "tob_R_ArmA_B";
      name.back() = static_cast<char>('B' + k);
      Add(name, x - spacing * static_cast<float>(k), y, z);
    }
    Add("tob_R_Hand", x - spacing * 14.0f, y, z);
  }

 private:
  qor::node::ControlNode model_;
  std::vector<std::unique_ptr<qor::node::ControlNode>> bones_;
};

// The setting record's 44 bytes.
inline std::vector<uint8_t> ExtraModeSetting(float half_size, uint32_t shortening, float cooldown,
                                             const float durations[3], uint32_t reticle_drain = 2,
                                             uint32_t slow_drain = 3, uint32_t size = 44) {
  BlockWriter w;
  w.F32(half_size).U32(shortening).F32(cooldown).F32(durations[0]).F32(durations[1]).F32(durations[2]);
  w.U32(100).F32(1.5f).U32(20).U32(reticle_drain).U32(slow_drain);
  std::vector<uint8_t> b = w.bytes();
  b.resize(size);
  return b;
}

class HeroFixture : public LocomotionFixture {
 protected:
  void SetUp() override {
    LocomotionFixture::SetUp();
    SetActionWorldLink(&world_);
  }
  void TearDown() override {
    for (auto& c : heroes_) {
      c->figure = nullptr;
      c->Discard();
    }
    heroes_.clear();
    SetActionWorldLink(nullptr);
    LocomotionFixture::TearDown();
  }

  // A hero at (x, y, z) facing +z with the hero's component, a move with its collision
  // part on the course and, unless `setting` is empty, the extra mode component.
  DrivenCharacter& MakeHero(float x, float y, float z, std::vector<uint8_t> setting = DefaultSetting()) {
    auto c = std::make_unique<DrivenCharacter>("hero", 0);
    EXPECT_TRUE(c->AttachMove());
    formats::ParamSetBlock params;
    params.entries.push_back({CharacterRecord::kStateBehaviorType, formats::ParamWords({H("tobren")}), {}});
    if (!setting.empty()) params.entries.push_back({CharacterRecord::kTobrenExtraModeSetting, setting, {}});
    formats::QarcWriter archive;
    archive.Add(CharacterFiles::kParam, 0, formats::BuildParamSet(params));
    images_.push_back(std::make_unique<std::vector<uint8_t>>(archive.Build()));
    EXPECT_TRUE(c->AttachActionArchive(CharacterFiles::kBattleSet, images_.back()->data(), images_.back()->size()));
    c->body_height = 2.0f;
    c->body_radius = 0.5f;
    c->character_status()->hit_points = {100, 100, 0, 0, 0};
    core::EntityMove& m = Move(*c);
    core::EntityMoveCollision* collision = m.CreateMoveCollision();
    collision->worker.ground_mask = course::kGround;
    collision->worker.wall_mask = course::kWall;
    const float p[3] = {x, y, z};
    m.SetPosition(p, true);
    core::SetActorPosition(c.get(), p);
    c->control_node.UpdateSelf();
    core::AcquireActorId(c.get());
    heroes_.push_back(std::move(c));
    return *heroes_.back();
  }
  static std::vector<uint8_t> DefaultSetting() {
    const float durations[3] = {10.0f, 20.0f, 30.0f};
    return ExtraModeSetting(1.0f, 60, 5.0f, durations);
  }
  static Tobren& Hero(Character& c) {
    auto* t = c.state_behavior();
    EXPECT_TRUE(t != nullptr && t->IsA(&Tobren::kTypeTag));
    return *static_cast<Tobren*>(t);
  }
  static ExtraMode* Modes(Character& c) { return GetTobrenExtraModeControl(&c); }

  // One frame of a directly entered behaviour with the collision stepped only while it is
  // enabled (its group runs only enabled parts).
  void HeroFrame(Character& c) {
    Rewrite(c);
    c.AcceptStateChange(key_);
    HeroStep(c);
  }
  static void HeroStep(Character& c) {
    core::EntityMove& m = Move(c);
    m.Update(~uint64_t{0});
    if (m.collision != nullptr && (m.collision->state_bits() & core::EntityUpdatableComponent::kUserDisabled) == 0)
      m.collision->Update(~uint64_t{0});
    c.OnBehaviorUpdate(0.016666666f);
    c.control_node.UpdateSelf();
  }
  static bool HeroEvent(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return c.HandleEvent(tobren::kCharacterUnique, H(name), block.data(), static_cast<uint32_t>(block.size()), 0);
  }
  // -1 when not handled, else the answer (which starts at `initial`).
  static int HeroCondition(Character& c, const char* name, const std::vector<uint8_t>& block, bool initial = false) {
    bool answer = initial;
    const bool handled = Hero(c).QueryBehaviorConditionBlock(
        ActionCategory::kCharacter, H(name), BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())),
        &answer);
    return handled ? (answer ? 1 : 0) : -1;
  }
  static bool Command(Character& c, const char* name, uint32_t argument = 0) {
    return c.ExecuteCommand(ActionCategory::kCharacter, H(name), &argument);
  }
  static uint32_t H(const char* name) { return qor::util::NameHash(name); }

  RecordingWorld world_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<DrivenCharacter>> heroes_;
};

}  // namespace app::actor::testing
