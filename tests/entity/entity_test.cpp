#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/tick/tick_proxy_tray.h"
#include "entity/core/entity.h"
#include "entity/core/entity_component.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_system.h"

namespace core {
namespace {

// Logs every reason hook as "<hook>(<became>,<reasons>)".
class HookEntity : public Entity {
 public:
  HookEntity() : Entity("hook", false) {}
  void OnResumed(bool b, uint16_t r) override { Log("resumed", b, r); }
  void OnSuspended(bool b, uint16_t r) override { Log("suspended", b, r); }
  void OnShown(bool b, uint16_t r) override { Log("shown", b, r); }
  void OnHidden(bool b, uint16_t r) override { Log("hidden", b, r); }
  void OnEnabled(bool b, uint16_t r) override { Log("enabled", b, r); }
  void OnDisabled(bool b, uint16_t r) override { Log("disabled", b, r); }
  void Log(const char* hook, bool b, uint16_t r) {
    log.push_back(std::string(hook) + "(" + (b ? "1" : "0") + "," + std::to_string(r) + ")");
  }
  std::vector<std::string> log;
};

class CountingComponent : public EntityUpdatableComponent {
 public:
  explicit CountingComponent(EntityUpdatableComponentManager* m) : EntityUpdatableComponent("counting", m) {}
  void OnAttach(Entity* e) override {
    owner = e;
    e->ResumeIfNotSuspended(this);
  }
  void OnDetach() override {
    Suspend();
    owner = nullptr;
  }
  void Update(uint64_t) override { ++updates; }
  void OnLeaveGroup() override { hooks.push_back(5); }
  void OnJoinGroup() override { hooks.push_back(6); }
  int updates = 0;
  std::vector<int> hooks;
};

class EntityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = new EntitySystem(nullptr);
    EntitySystem::SetInstance(system_);
  }
  void TearDown() override {
    EntitySystem::SetInstance(nullptr);
    delete system_;
  }
  EntitySystem* system_ = nullptr;
};

TEST_F(EntityFixture, ReasonWordSequences) {
  struct Step {
    char op;  // D/d add/remove disable, S/s suspend, H/h hide
    uint16_t reasons;
  };
  struct Case {
    const char* name;
    std::vector<Step> prepare;
    std::vector<Step> steps;
    std::vector<std::string> hooks;
    uint32_t words[3];  // disable, suspend, hide after the steps
    bool queued;
  };
  const std::vector<Case> cases = {
      {"activation", {}, {{'d', 1}}, {"resumed(1,2)", "shown(1,2)", "enabled(1,1)"}, {0, 0, 0}, true},
      {"second disable bit only calls the hook",
       {{'d', 1}},
       {{'D', 4}, {'D', 8}, {'d', 4}},
       {"suspended(1,2)", "hidden(1,2)", "disabled(1,4)", "disabled(0,8)", "enabled(0,4)"},
       {8, 2, 2},
       true},
      {"clearing the last disable bit resumes and shows",
       {{'d', 1}, {'D', 4}, {'D', 8}, {'d', 4}},
       {{'d', 8}},
       {"resumed(1,2)", "shown(1,2)", "enabled(1,8)"},
       {0, 0, 0},
       true},
      {"suspend hold", {{'d', 1}}, {{'S', 0x10}, {'s', 0x10}}, {"suspended(1,16)", "resumed(1,16)"}, {0, 0, 0}, true},
      {"hide without a figure", {{'d', 1}}, {{'H', 0x20}}, {"hidden(1,32)"}, {0, 0, 0x20}, true},
      {"no change calls no hook", {{'d', 1}}, {{'d', 4}, {'s', 2}, {'h', 0x40}}, {}, {0, 0, 0}, true},
      {"new entity", {}, {}, {}, {1, 2, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookEntity e;
    auto apply = [&e](const std::vector<Step>& steps) {
      for (const Step& s : steps) {
        switch (s.op) {
          case 'D': e.AddDisableFlags(s.reasons); break;
          case 'd': e.RemoveDisableFlags(s.reasons); break;
          case 'S': e.AddSuspendFlags(s.reasons); break;
          case 's': e.RemoveSuspendFlags(s.reasons); break;
          case 'H': e.AddHideFlags(s.reasons); break;
          case 'h': e.RemoveHideFlags(s.reasons); break;
        }
      }
    };
    apply(c.prepare);
    e.log.clear();
    apply(c.steps);
    EXPECT_EQ(e.log, c.hooks);
    EXPECT_EQ(e.ReadDisableWord(), c.words[0]);
    EXPECT_EQ(e.ReadSuspendWord(), c.words[1]);
    EXPECT_EQ(e.ReadHideWord(), c.words[2]);
    EXPECT_EQ(e.hierarchy_ticker->queued, c.queued ? 1 : 0);
  }
}

TEST_F(EntityFixture, SuspendedTickerRunsOnceMoreThenLeavesTheTray) {
  HookEntity e;
  e.RemoveDisableFlags(1);
  ASSERT_EQ(e.hierarchy_ticker->tray(), system_->hierarchy_tray());
  e.AddSuspendFlags(0x10);
  EXPECT_EQ(e.hierarchy_ticker->one_shot, 1);
  e.hierarchy_ticker->Tick({~uint64_t{0}, 1.0f, 4});
  EXPECT_EQ(e.hierarchy_ticker->queued, 0);
  EXPECT_EQ(system_->hierarchy_tray()->child_count(), 0u);
  e.RemoveSuspendFlags(0x10);
  EXPECT_EQ(e.hierarchy_ticker->queued, 1);
  EXPECT_EQ(e.hierarchy_ticker->one_shot, 0);
}

TEST_F(EntityFixture, ComponentStateBitsFollowTheTable) {
  EntityUpdatableComponentManager manager(0x10, "m");
  CountingComponent c(&manager);
  EXPECT_EQ(c.update_task.state, TaskFoundation::kInactive);
  struct Row {
    void (EntityUpdatableComponent::*op)();
    uint8_t bits_after;
    std::vector<int> hooks;
  };
  const std::vector<Row> rows = {
      {&EntityUpdatableComponent::Resume, 0, {6}},  {&EntityUpdatableComponent::Disable, 1, {5}},
      {&EntityUpdatableComponent::Suspend, 3, {}},  {&EntityUpdatableComponent::Suspend, 3, {}},
      {&EntityUpdatableComponent::Enable, 2, {}},   {&EntityUpdatableComponent::Resume, 0, {6}},
      {&EntityUpdatableComponent::Suspend, 2, {5}}, {&EntityUpdatableComponent::Disable, 3, {}},
      {&EntityUpdatableComponent::Resume, 1, {}},   {&EntityUpdatableComponent::Enable, 0, {6}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    c.hooks.clear();
    (c.*rows[i].op)();
    EXPECT_EQ(c.state_bits(), rows[i].bits_after);
    EXPECT_EQ(c.hooks, rows[i].hooks);
  }
}

TEST_F(EntityFixture, ComponentsFollowTheEntityAndItsMask) {
  HookEntity e;
  CountingComponent c(&system_->move_manager);
  e.move = &c;
  c.OnAttach(&e);
  EXPECT_EQ(c.state_bits(), EntityUpdatableComponent::kSuspended);  // a new entity is suspended
  e.RemoveDisableFlags(1);
  EXPECT_EQ(c.state_bits(), 0);
  TaskManagerFoundation root;
  system_->RegisterGroups(&root);
  e.SetUpdateMask(0x400);
  EXPECT_EQ(c.update_task.requirement_mask, 0x400u);
  root.run_mask = ~uint64_t{0x400};
  root.Execute(0);
  EXPECT_EQ(c.updates, 0);
  root.run_mask = ~uint64_t{0};
  root.Execute(0);
  EXPECT_EQ(c.updates, 1);
  e.AddDisableFlags(0x80);
  root.Execute(0);
  root.Execute(0);
  EXPECT_EQ(c.updates, 1);
  system_->UnregisterGroups(&root);
  e.move = nullptr;
  c.OnDetach();
}

TEST_F(EntityFixture, GroupsRunByKeyWhateverTheRegistrationOrder) {
  TaskManagerFoundation root;
  system_->RegisterGroups(&root);
  root.Execute(0);
  std::vector<uint32_t> keys;
  for (TaskFoundation* t = root.current_list().head; t != nullptr; t = t->next) keys.push_back(t->key);
  EXPECT_EQ(keys, (std::vector<uint32_t>{0x81000000u, 0x82000000u, 0x82100000u, 0x82200000u, 0x83000000u,
                                         0x83100000u, 0x83200000u, 0x88000000u}));
  system_->UnregisterGroups(&root);
  EXPECT_EQ(root.current_list().head, nullptr);
}

TEST_F(EntityFixture, IdTableCapacityAndExhaustion) {
  for (auto [count, capacity] : std::vector<std::pair<uint32_t, uint32_t>>{{16384, 16384}, {16385, 32768}, {0, 2}}) {
    system_->ReserveEntities(count);
    EXPECT_EQ(system_->id_capacity(), capacity) << count;
  }
  // A count whose table would need 2^32 slots is refused and the table kept.
  EXPECT_FALSE(system_->ReserveEntities((uint32_t{1} << 31) + 1));
  EXPECT_FALSE(system_->ReserveEntities(~uint32_t{0}));
  EXPECT_EQ(system_->id_capacity(), 2u);
  EXPECT_TRUE(system_->ReserveEntities(4));
  std::vector<std::unique_ptr<HookEntity>> entities;
  for (int i = 0; i < 5; ++i) entities.push_back(std::make_unique<HookEntity>());
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(AcquireActorId(entities[i].get()), i + 1);
  EXPECT_EQ(AcquireActorId(entities[4].get()), 0u);
  EXPECT_EQ(system_->next_id(), 9u);
  EXPECT_EQ(FindActorById(0), nullptr);
  EXPECT_EQ(FindActorById(3), entities[2].get());
  // A detached entity frees its slot; the id is gone for good.
  entities[1]->Detach();
  EXPECT_EQ(FindActorById(2), nullptr);
  EXPECT_EQ(AcquireActorId(entities[4].get()), 10u);  // 9 lands on occupied slot 1, 10 on free slot 2
}

TEST_F(EntityFixture, FacingAnglesAndRotationRows) {
  struct Case {
    qor::math::Quaternion rotation;
    float z_scale;
    float yaw, pitch;
  };
  const float h = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {{-h, 0, 0, h}, 1.0f, 0.0f, -1.5707964f},  // forward (0, 1, 0)
      {{h, 0, 0, h}, 1.0f, 0.0f, 1.5707964f},    // forward (0, -1, 0)
      {{0, h, 0, h}, 1.0f, 1.5707964f, 0.0f},    // forward (1, 0, 0)
      {{0, h, 0, h}, 2.0f, 1.5707964f, 0.0f},    // the same, scaled in Z
  };
  for (const Case& c : cases) {
    HookEntity e;
    e.control_node.rotation = c.rotation;
    e.control_node.scale[2] = c.z_scale;
    e.RefreshAll();
    EXPECT_NEAR(e.facing_yaw, c.yaw, 1e-5f);
    EXPECT_NEAR(e.facing_pitch, c.pitch, 1e-5f);
  }
  // Rows are divided by the scale unless it is 1, 0 or below 1e-7.
  for (float s : {2.0f, 1.0f, 0.0f, 1e-8f}) {
    HookEntity e;
    e.control_node.scale[0] = e.control_node.scale[1] = e.control_node.scale[2] = s;
    e.RefreshAll();
    float m[9];
    GetRotationMatrix(&e, m, true);
    const float expected = s == 2.0f ? 1.0f : s;
    EXPECT_NEAR(m[0], expected, 1e-6f) << s;
    EXPECT_TRUE(std::isfinite(m[4])) << s;
  }
}

TEST_F(EntityFixture, TransformSettersMarkAndQueueOnce) {
  HookEntity e;
  const float p[3] = {1, 2, 3};
  e.control_node.dirty = 0;
  SetActorPosition(&e, p);
  EXPECT_NE(e.control_node.dirty & qor::node::TransformNode::kDirtyPosition, 0u);
  EXPECT_EQ(e.hierarchy_ticker->queued, 1);
  EXPECT_EQ(e.hierarchy_ticker->one_shot, 1);
  e.control_node.dirty = 0;
  SetActorEulerAngles(&e, 0, 0, 0);
  EXPECT_EQ(e.control_node.dirty, 0u);
  SetActorEulerAngles(&e, 0, 1.0f, 0);
  EXPECT_NE(e.control_node.dirty & qor::node::TransformNode::kDirtyRotation, 0u);
  e.hierarchy_ticker->Tick({~uint64_t{0}, 1.0f, 4});
  EXPECT_EQ(e.hierarchy_ticker->queued, 0);
  EXPECT_NEAR(e.control_node.world->m[0][3], 1.0f, 1e-6f);
}

TEST_F(EntityFixture, ConcurrentReasonTogglesEndConsistent) {
  constexpr int kEntities = 1000;
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<Entity>> entities;
  std::vector<std::unique_ptr<CountingComponent>> components;
  for (int i = 0; i < kEntities; ++i) {
    entities.push_back(std::make_unique<Entity>("plain", false));
    components.push_back(std::make_unique<CountingComponent>(&system_->move_manager));
    entities[i]->move = components[i].get();
    components[i]->owner = entities[i].get();
  }
  // Each thread owns one reason bit (its own caller), toggled at random on every entity.
  std::vector<std::vector<uint8_t>> final_bits(kThreads, std::vector<uint8_t>(kEntities, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(1234 + t);
      const uint16_t bit = static_cast<uint16_t>(0x100u << t);
      for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kEntities; ++i) {
          const bool set = (random() & 1) != 0;
          const int word = random() % 3;
          Entity& e = *entities[i];
          if (word == 0) set ? e.AddDisableFlags(bit) : e.RemoveDisableFlags(bit);
          if (word == 1) set ? e.AddSuspendFlags(bit) : e.RemoveSuspendFlags(bit);
          if (word == 2) set ? e.AddHideFlags(bit) : e.RemoveHideFlags(bit);
          final_bits[t][i] = static_cast<uint8_t>((final_bits[t][i] & ~(1u << word)) | (set ? 1u << word : 0u));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < kEntities; ++i) {
    uint32_t disable = 1, suspend = 0, hide = 0;
    for (int t = 0; t < kThreads; ++t) {
      const uint32_t bit = 0x100u << t;
      if (final_bits[t][i] & 1) disable |= bit;
      if (final_bits[t][i] & 2) suspend |= bit;
      if (final_bits[t][i] & 4) hide |= bit;
    }
    // The entity was never activated, so reason 2 stays on both other words.
    ASSERT_EQ(entities[i]->ReadDisableWord(), disable) << i;
    ASSERT_EQ(entities[i]->ReadSuspendWord(), suspend | 2) << i;
    ASSERT_EQ(entities[i]->ReadHideWord(), hide | 2) << i;
    ASSERT_NE(components[i]->state_bits() & EntityUpdatableComponent::kSuspended, 0) << i;
  }
  for (int i = 0; i < kEntities; ++i) entities[i]->move = nullptr;
}

}  // namespace
}  // namespace core

#ifndef NDEBUG
namespace core {
namespace {

// A hook that calls an operation of the word whose lock it runs under would spin for
// ever; debug builds stop there instead.
struct ReentrantEntity : Entity {
  ReentrantEntity() : Entity("reentrant", false) {}
  void OnHidden(bool, uint16_t) override { AddSuspendFlags(0x10); }
};

TEST(EntityDeathTest, HookReenteringItsOwnWordStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ReentrantEntity e;
        e.AddHideFlags(0x10);
      },
      "re-entered");
}

}  // namespace
}  // namespace core
#endif
