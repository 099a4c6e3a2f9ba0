#pragma once
// The harness of the state behaviour tests: an entity system, real characters given the
// "common" behaviour type and an attack table through a battle action archive (the
// loading job's path), the components a case names, and a case as a table of steps:
// enter a key (OnStateExit of the last, OnStateEnter of the new), send an event, ask a
// condition, set input and targets, advance frames (AcceptStateChange, the move's
// update, OnBehaviorUpdate) and check what the case looks at.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/battle_state_behavior_component.h"
#include "behaviours/register_state_behavior_types.h"
#include "characters/character.h"
#include "characters/character_files.h"
#include "characters/state_behavior_registry.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"
#include "entity/move/entity_move.h"
#include "formats/estm_writer.h"
#include "formats/param_set_writer.h"
#include "formats/qarc_writer.h"
#include "behaviours/harness/block_writer.h"
#include "runtime/name_hash.h"

namespace app::actor::testing {

using Battle = CharacterComponentForBattleStateBehavior;

inline uint32_t H(const char* name) { return qor::util::NameHash(name); }

// An attack record of the attack table (0x32 bytes).
struct AttackRecordSpec {
  uint32_t id = 0;
  float distances[3] = {200.0f, 200.0f, 200.0f};
  float cone = 3.14159265f;
  uint32_t search_request = 0;
  float search_a = 0.0f, search_b = 0.0f;
  float max_lunge = 0.0f, stop_distance = 0.0f, turn_angle = 0.0f, free_lunge = 0.0f;
  uint8_t flag_a = 0, fixed_lunge = 0;
  uint32_t size = 0x32;  // written size (shorter to make a truncated entry)
};

inline std::vector<uint8_t> AttackRecordBytes(const AttackRecordSpec& s) {
  BlockWriter w;
  w.F32(0.0f).F32(s.distances[0]).F32(s.distances[1]).F32(s.distances[2]).F32(s.cone);
  w.U32(s.search_request).F32(s.search_a).F32(s.search_b);
  w.F32(s.max_lunge).F32(s.stop_distance).F32(s.turn_angle).F32(s.free_lunge);
  w.U8(s.flag_a).U8(s.fixed_lunge);
  std::vector<uint8_t> b = w.bytes();
  b.resize(s.size);
  return b;
}

// Over another fixture as Base (a test that needs its services, such as the effect
// service's), or over ::testing::Test as BehaviourHarness.
template <typename Base>
class BehaviourHarnessOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ClearStateBehaviorRegistry();
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(64);
    core::EntitySystem::SetInstance(system_.get());
    RegisterStateBehaviorTypes();
  }
  void TearDown() override {
    characters_.clear();
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    ClearStateBehaviorRegistry();
    Base::TearDown();
  }

  // A fighting character at the origin facing +z, with a move, the battle component
  // (from its battle archive's "StateBehaviorType" record, `type`), the attack table and
  // the camera motions of camera_motions_.
  // T: Character or a test's subclass of it.
  template <typename T = Character>
  T& MakeFighter(const char* name, const std::vector<AttackRecordSpec>& attacks = {}, const char* type = "common") {
    auto c = std::make_unique<T>(name, 1);
    EXPECT_TRUE(c->AttachMove());
    formats::ParamSetBlock params;
    params.entries.push_back({CharacterRecord::kStateBehaviorType, formats::ParamWords({H(type)}), {}});
    formats::QarcWriter table;
    for (const AttackRecordSpec& a : attacks) table.Add(a.id, a.id, AttackRecordBytes(a));
    formats::QarcWriter archive;
    archive.Add(CharacterFiles::kParam, 0, formats::BuildParamSet(params));
    archive.AddArchive(CharacterFiles::kAttackTable, 0, table, {});
    if (!camera_motions_.empty()) {
      formats::QarcWriter motions;
      const std::vector<uint8_t> image = {1, 2, 3, 4};
      for (uint32_t id : camera_motions_) motions.Add(id, id, image);
      archive.AddArchive(CharacterFiles::kCameraMotion, 0, motions, {});
    }
    images_.push_back(std::make_unique<std::vector<uint8_t>>(archive.Build()));
    EXPECT_TRUE(c->AttachActionArchive(CharacterFiles::kBattleSet, images_.back()->data(), images_.back()->size()));
    c->body_height = 2.0f;
    c->body_radius = 0.5f;
    core::AcquireActorId(c.get());
    T& made = *c;
    characters_.push_back(std::move(c));
    return made;
  }
  // A plain actor target at a position.
  Character& MakeTarget(const char* name, float x, float y, float z) {
    auto c = std::make_unique<Character>(name, 1);
    const float p[3] = {x, y, z};
    core::SetActorPosition(c.get(), p);
    c->body_height = 2.0f;
    c->character_status()->hit_points = {100, 100, 0, 0, 0};
    core::AcquireActorId(c.get());
    characters_.push_back(std::move(c));
    return *characters_.back();
  }

  static Battle& BattleOf(Character& c) {
    auto* b = c.state_behavior();
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(b->IsA(&Battle::kTypeTag));
    return *static_cast<Battle*>(b);
  }
  static core::EntityMove& MoveOf(Character& c) { return *static_cast<core::EntityMove*>(c.move); }
  template <typename T>
  static T& Component(Character& c) {
    if (T* t = c.FindComponent<T>()) return *t;
    T* t = new T();
    EXPECT_TRUE(c.AddComponent(t));
    return *t;
  }

  // Steps.
  void Enter(Character& c, const char* behavior) {
    const uint32_t key = H(behavior);
    c.OnStateExit(current_key_);
    c.OnStateEnter(key);
    current_key_ = key;
    finished_ = false;
  }
  // One frame the way the state machine's groups run it; answers whether the behaviour
  // reported finished this frame.
  bool Frame(Character& c) {
    const bool done = c.AcceptStateChange(current_key_);
    MoveOf(c).Update(~uint64_t{0});
    c.OnBehaviorUpdate(0.016666666f);
    finished_ = finished_ || done;
    return done;
  }
  // Frames until the behaviour finishes or n have run; answers the frames run.
  int Frames(Character& c, int n) {
    int i = 0;
    while (i < n) {
      ++i;
      if (Frame(c)) break;
    }
    return i;
  }
  static bool Event(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  // -1 when not handled, else the answer.
  static int Condition(Character& c, const char* name, const std::vector<uint8_t>& block,
                       const char* category = "behavior") {
    bool answer = false;
    const bool handled = BattleOf(c).QueryBehaviorConditionBlock(
        H(category), H(name), BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), &answer);
    return handled ? (answer ? 1 : 0) : -1;
  }

  // A case: a named table of steps run in order on one character.
  struct Step {
    std::string what;
    std::function<void(BehaviourHarnessOn&, Character&)> run;
  };
  void RunCase(Character& c, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.run(*this, c);
    }
  }

  std::unique_ptr<core::EntitySystem> system_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<Character>> characters_;
  uint32_t current_key_ = 0;
  bool finished_ = false;
  // Camera motion ids the next fighters' archives hold (a stand-in image each).
  std::vector<uint32_t> camera_motions_;
};

using BehaviourHarness = BehaviourHarnessOn<::testing::Test>;

}  // namespace app::actor::testing
