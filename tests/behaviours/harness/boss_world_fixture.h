#pragma once
// The harness of the boss tests: the behaviour harness plus a fake action world (its
// player and a gimmick finder over recording piece actors), the world's actor list, and
// the attack-object container over a machine that keeps every object alive.
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_component.h"
#include "actors/actor_world_hooks.h"
#include "behaviours/action_world_link.h"
#include "behaviours/harness/behaviour_harness.h"
#include "characters/attack/attack_object_container.h"
#include "entity/core/entity.h"
#include "entity/move/entity_move_collision.h"
#include "entity/move/entity_move_contact.h"
#include "formats/estm_manifest.h"

namespace app::actor::testing {

// A placed gimmick as the finder reports it: the actor, its group byte and broken byte.
struct FakePiece {
  std::unique_ptr<Actor> actor;
  uint32_t action_id = 0;
  uint8_t group = 0;
  bool broken = false;
};

class FakeGimmickFinder : public GimmickFinder {
 public:
  Actor* FindGimmick(uint32_t) override { return nullptr; }
  uint32_t FindGimmicksByActionId(uint32_t action_id, const float centre[3], float radius, Actor** out,
                                  uint32_t capacity) override {
    uint32_t n = 0;
    for (FakePiece& p : pieces) {
      if (n >= capacity) break;
      const float* q = p.actor->position();
      const float d[3] = {q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
      if (p.action_id == action_id && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= radius * radius) {
        out[n++] = p.actor.get();
      }
    }
    return n;
  }
  uint8_t GetGimmickGroup(const Actor* g) override {
    const FakePiece* p = Find(g);
    return p != nullptr ? p->group : 0;
  }
  bool IsGimmickBroken(const Actor* g) override {
    const FakePiece* p = Find(g);
    return p != nullptr && p->broken;
  }
  const FakePiece* Find(const Actor* g) const {
    for (const FakePiece& p : pieces) {
      if (p.actor.get() == g) return &p;
    }
    return nullptr;
  }
  std::vector<FakePiece> pieces;
};

class FakeWorldLink : public ActionWorldLink {
 public:
  Character* GetPlayer() override { return player; }
  void SetTimeScaleRequest(uint32_t, float, float, float) override {}
  void ClearTimeScaleRequest(uint32_t) override {}
  void SetActorLock(Actor*) override {}
  void ClearActorLock(Actor*) override {}
  void ResetWorldStateSlot() override {}
  uint32_t GetExtraModeIndicator() const override { return 0; }
  void SetExtraModeIndicator(uint32_t) override {}
  bool FindMoveRoute(uint32_t, MoveRouteView*) override { return false; }
  GimmickFinder* GetGimmickFinder() override { return &finder; }
  bool GetViewCameraForward(float[3]) override { return false; }
  float GetViewCameraFarDistance() override { return far_distance; }
  Character* player = nullptr;
  float far_distance = 0.0f;
  FakeGimmickFinder finder;
};

class FakeActorList : public ActorWorldHooks {
 public:
  void PostWorldNotification(uint32_t, const void*) override {}
  ActorIdList LockWorldActorList() override { return {ids.data(), static_cast<uint32_t>(ids.size()), this}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}
  std::vector<uint32_t> ids;
};

class BossWorldHarness : public BehaviourHarness {
 protected:
  void SetUp() override {
    BehaviourHarness::SetUp();
    system_->ReserveEntities(512);
    SetActionWorldLink(&link_);
    SetActorWorldHooks(&actors_);
  }
  void TearDown() override {
    characters_.clear();
    link_.finder.pieces.clear();
    UnloadAttackObjectStateMachine();
    SetActorWorldHooks(nullptr);
    SetActionWorldLink(nullptr);
    BehaviourHarness::TearDown();
  }
  // The container, its machine a single state: objects live until released.
  AttackObjectContainer& Attacks() {
    if (GetAttackObjectContainer() == nullptr) {
      std::string error;
      EXPECT_TRUE(formats::CompileEstmManifest("argument attack_object\nstate 1\n", &machine_, &error)) << error;
      LoadAttackObjectStateMachine();
      EXPECT_TRUE(GetAttackObjectContainer()->UseStateMachine(machine_.data(), machine_.size()));
    }
    return *GetAttackObjectContainer();
  }
  // A placed piece (enabled, with a StandardAction component) at (x, 0, z).
  Actor& AddPiece(float x, float z, uint8_t group, uint32_t action_id, float yaw = 0.0f) {
    FakePiece p;
    p.actor = std::make_unique<Actor>("piece", false);
    p.action_id = action_id;
    p.group = group;
    const float at[3] = {x, 0.0f, z};
    core::SetActorPosition(p.actor.get(), at);
    SetActorYaw(p.actor.get(), yaw);
    p.actor->AddComponent(new ActorComponentForStandardAction());
    p.actor->RemoveDisableFlags(core::kReasonNotActivated);
    core::AcquireActorId(p.actor.get());
    link_.finder.pieces.push_back(std::move(p));
    return *link_.finder.pieces.back().actor;
  }
  static uint32_t PieceFlags(const Actor& piece) {
    return piece.FindComponent<ActorComponentForStandardAction>()->flag_word;
  }
  // A character in the world's actor list (enabled) at (x, 0, z) with a move collision of
  // the given radius.
  Character& AddWalker(const char* name, float x, float z, float radius) {
    Character& c = MakeFighter(name);
    const float at[3] = {x, 0.0f, z};
    core::SetActorPosition(&c, at);
    MoveOf(c).CreateMoveCollision()->worker.radius = radius;
    c.RemoveDisableFlags(core::kReasonNotActivated);
    actors_.ids.push_back(core::AcquireActorId(&c));
    return c;
  }
  static bool Unique(Character& c, const char* name, const std::vector<uint8_t>& block) {
    return BattleOf(c).HandleBehaviorEventBlock(H("character_unique"), H(name),
                                                BehaviorBlock(block.data(), static_cast<uint32_t>(block.size())), 0);
  }
  static int UniqueCondition(Character& c, const char* name, const std::vector<uint8_t>& block = {}) {
    return Condition(c, name, block, "character");
  }

  FakeWorldLink link_;
  FakeActorList actors_;
  std::vector<uint8_t> machine_;
};

}  // namespace app::actor::testing
