#pragma once
// A controller whose action rows the tests call directly, frame by frame, on a fixture
// character with the command components, over the baked test course.
#include <cstring>
#include <memory>
#include <vector>

#include "actors/actor_component.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "characters/character_component.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "npc_fixture.h"
#include "runtime/name_hash.h"
#include "support/terrain_course.h"

namespace npc_test {

using app::actor::ActorComponentForActionTarget;
using app::actor::ActorComponentForAttackAction;
using app::actor::ActorComponentForStandardAction;

inline constexpr uint32_t kActionAccept = qor::util::NameHashConst("ActionAcceptTag");
inline constexpr uint32_t kAttackAccept = qor::util::NameHashConst("AttackAcceptTag");

// An argument block built field by field at fixed offsets.
struct Args {
  explicit Args(size_t size) : bytes(size, 0) {}
  Args& U32(uint32_t off, uint32_t v) { return Put(off, &v, 4); }
  Args& F32(uint32_t off, float v) { return Put(off, &v, 4); }
  Args& U8(uint32_t off, uint8_t v) { return Put(off, &v, 1); }
  Args& Put(uint32_t off, const void* v, size_t n) {
    std::memcpy(bytes.data() + off, v, n);
    return *this;
  }
  const uint8_t* data() const { return bytes.data(); }
  std::vector<uint8_t> bytes;
};

class ActionRowFixture : public NpcFixture {
 protected:
  using C = NonPlayableCharacterController;
  void SetUp() override {
    NpcFixture::SetUp();
    ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
    for (const auto& mesh : course_.meshes()) {
      items_.push_back(std::make_unique<app::actor::CollisionMeshItem>(mesh.get()));
      app::actor::GetTerrainCollisionWorld()->InsertTerrain(items_.back().get());
    }
    player = MakePlayer(0, 85);
    self = Make(0, 75);
    sa = new ActorComponentForStandardAction;
    aa = new ActorComponentForAttackAction;
    at = new ActorComponentForActionTarget;
    self->AddComponent(sa);
    self->AddComponent(aa);
    self->AddComponent(at);
    self->idle = 1;
    group = manager->CreateControllerGroup(2);
    c = manager->CreateController(group, self, {10, 20, kControllerEnemy, 0});
    c->step = 1.0f;
    c->target = player;
    c->target_id = Id(player);
  }
  void TearDown() override {
    c = nullptr;
    NpcFixture::TearDown();
    app::actor::DestroyCollisionMeshWorlds();
  }
  void Place(Character* ch, float x, float z) { ch->SetActorPositionXYZ(x, 0.0f, z); }
  void Tags(bool action, bool attack) {
    action ? (void)self->AddTag(kActionAccept) : (void)self->RemoveTag(kActionAccept);
    attack ? (void)self->AddTag(kAttackAccept) : (void)self->RemoveTag(kAttackAccept);
  }
  bool Start(uint32_t row, const Args* a) {
    c->territory_cache = 0;
    const auto start = C::kActionTable[row].start;
    return start == nullptr || start(*c, a != nullptr ? a->data() : nullptr);
  }
  bool Start(uint32_t row, const Args& a) { return Start(row, &a); }
  // One frame of a row: the requests are cleared first, as the manager's pass does.
  bool Exec(uint32_t row, const Args* a) {
    c->territory_cache = 0;
    sa->request_word = 0, sa->move_amount = 0.0f;
    aa->input_word = 0;
    return C::kActionTable[row].execute(*c, a != nullptr ? a->data() : nullptr);
  }
  bool Exec(uint32_t row, const Args& a) { return Exec(row, &a); }
  // A move part with a collision part, on the ground and at rest.
  core::EntityMove* GiveMove() {
    EXPECT_TRUE(self->AttachMove());
    auto* m = static_cast<core::EntityMove*>(self->move);
    m->CreateMoveCollision();
    m->move_flags = core::EntityMove::kGrounded;
    return m;
  }

  course::Course course_;
  std::vector<std::unique_ptr<app::actor::CollisionMeshItem>> items_;
  Character* player = nullptr;
  Character* self = nullptr;
  ActorComponentForStandardAction* sa = nullptr;
  ActorComponentForAttackAction* aa = nullptr;
  ActorComponentForActionTarget* at = nullptr;
  NonPlayableCharacterControllerGroup* group = nullptr;  // no areas: everywhere is inside
  C* c = nullptr;
};

}  // namespace npc_test
