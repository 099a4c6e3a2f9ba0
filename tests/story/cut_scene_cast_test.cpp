// The action world's cut-scene cast over a bare action world: registration keys and free
// indexes, a borrowed character saved at the start and given back at the end (exactly,
// or on the ground under the node its figure ended at), a cut's models by instance key,
// and the world hidden for a cut scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "characters/character.h"
#include "characters/character_component.h"
#include "effects_sound/service/effect_service.h"
#include "engine/objects/layer.h"
#include "entity/animation/entity_animation.h"
#include "entity/core/entity_figure.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "entity/move/entity_move.h"
#include "entity/move/terrain_collision_worker.h"
#include "script/fake_script_engine_link.h"
#include "story/cut/cut_scene_cast.h"
#include "story/cut/cut_scene_character.h"
#include "story/cut/cut_scene_player.h"
#include "support/bare_action_world.h"
#include "support/fake_collision_mesh_world.h"

namespace app::game::action {
namespace {

using app::actor::Actor;
using app::actor::Character;

constexpr uint32_t kCutReason = 0x40;

// A figure of one model node with a "Move" child whose world matrix the test writes.
class NodeFigure : public core::EntityFigure {
 public:
  NodeFigure() {
    move.id = kMoveHash;
    move.SetParent(&model);
  }
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &model; }
  // Translation t, forward axis (third column) f.
  void PlaceMove(const float t[3], const float f[3]) {
    qor::math::Matrix34& m = *move.world;
    std::memset(&m, 0, sizeof m);
    for (int r = 0; r < 3; ++r) {
      m.m[r][r] = 1.0f;
      m.m[r][2] = f[r];
      m.m[r][3] = t[r];
    }
  }
  qor::node::ControlNode model;
  qor::node::ControlNode move;
};

class CastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = std::make_unique<test_support::BareActionWorld>(ActionWorldServices{});
    core::EntitySystem::Get()->ReserveEntities(64);
    link_.world = world_->get();
    // Ground: a large triangle at y = 0, facing up.
    ground_.AddTriangles({-1000, 0, -1000, 1000, 0, -1000, 0, 0, 1000}, {0, 2, 1}, 1);
    core::SetTerrainCollisionWorld(&ground_);
  }
  void TearDown() override {
    cast_.reset();
    core::SetTerrainCollisionWorld(nullptr);
    link_.world = nullptr;
    world_.reset();
  }
  // A character with the three components, placed at (1, 2, 3) facing yaw 0.5.
  static std::unique_ptr<Character> MakeCharacter(const char* name) {
    auto c = std::make_unique<Character>(name, 0);
    c->AttachMove();
    c->AttachAnimation(3, false);
    c->CreateStateMachine();
    const float at[3] = {1.0f, 2.0f, 3.0f};
    core::SetActorPosition(c.get(), at);
    core::SetActorEulerAngles(c.get(), 0.0f, 0.5f, 0.0f);
    return c;
  }
  uint32_t RegisterBorrowed(Character* c, uint32_t index, uint32_t end_state, bool alias = false) {
    return cast_->AddActorEntry(0x51, index, c, 0, end_state, alias, false, false);
  }

  app::system::testing::FakeScriptEngineLink link_;
  std::unique_ptr<test_support::BareActionWorld> world_;
  test_support::FakeCollisionMeshWorld ground_;
  std::unique_ptr<ActionCutSceneCast> cast_ = std::make_unique<ActionCutSceneCast>();
};

TEST_F(CastTest, RegisteringAKeyAgainReplacesItsBlockAndFreeIndexesRunOut) {
  Actor a("a"), b("b");
  const uint32_t key = cast_->AddActorEntry(7, 1, &a, 1, 0, false, false, false);
  EXPECT_EQ(key, CutSceneActorRegistry::Key(7, 1));
  cast_->actors().Find(key)->saved = 1;
  EXPECT_EQ(cast_->AddActorEntry(7, 1, &b, 0, 5, true, false, false), key);
  ASSERT_EQ(cast_->actors().size(), 1u);
  const CutSceneActorEntry& entry = *cast_->actors().Find(key);
  EXPECT_EQ(entry.actor, &b);
  EXPECT_EQ(entry.saved, 0) << "the saved state went with the old block";
  EXPECT_EQ(entry.alias, 1);
  EXPECT_EQ(entry.end_state_machine_type, 5u);
  EXPECT_EQ(entry.saved_altitude, kNoSavedAltitude);
  cast_->UnregisterCharacter(7, 1);
  EXPECT_EQ(cast_->actors().size(), 0u);

  std::set<uint32_t> keys;
  for (uint32_t i = 0; i < ActionCutSceneCast::kFreeIndexCount; ++i)
    keys.insert(cast_->AddActorEntryAtFreeIndex(9, &a, 0, 0, false, true, true));
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_EQ(keys.count(0), 0u);
  EXPECT_EQ(cast_->AddActorEntryAtFreeIndex(9, &a, 0, 0, false, true, true), 0u) << "the eleventh finds no index";
  cast_->EraseActorEntry(CutSceneActorRegistry::Key(9, 3));
  EXPECT_EQ(cast_->AddActorEntryAtFreeIndex(9, &b, 0, 0, false, true, true), CutSceneActorRegistry::Key(9, 3));
}

// What the start takes off a borrowed character comes back as it was; an alias is left
// alone both times.
TEST_F(CastTest, ABorrowedCharacterRoundTripsAndAnAliasIsNeverSaved) {
  auto c = MakeCharacter("borrowed");
  c->AddDisableFlags(0x100);
  c->AddSuspendFlags(0x20);
  c->AddHideFlags(0x8);
  c->move->Disable();
  c->animation->Disable();
  c->SetBodyRotation(0.1f, 0.2f, 0.3f);
  c->SetUpdateMask(5);
  auto* altitude = new app::actor::CharacterComponentForMaintainAltitude;
  ASSERT_TRUE(c->AddCharacterComponent(altitude));
  altitude->Start(12.0f);
  app::actor::ActorPhysics::Job* job = c->physics_jobs.Add(std::make_unique<app::actor::ActorPhysics::Job>(0x77));
  auto* animation = static_cast<core::EntityAnimation*>(c->animation);
  ASSERT_NE(animation->CreateAnimationSet(0, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_NE(animation->CreateAnimationSet(1, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_TRUE(animation->SelectAnimationSet(1));
  const uint32_t disable = c->ReadDisableWord(), suspend = c->ReadSuspendWord(), hide = c->ReadHideWord();

  auto alias = MakeCharacter("alias");
  alias->AddDisableFlags(0x100);
  const uint32_t key = RegisterBorrowed(c.get(), 0, 0);
  const uint32_t alias_key = RegisterBorrowed(alias.get(), 1, 0, true);

  cast_->PrepareActors();
  EXPECT_EQ(cast_->actors().Find(key)->saved, 1);
  EXPECT_EQ(c->ReadDisableWord() & 0x100u, 0u);
  EXPECT_EQ(c->ReadSuspendWord() & 0x21u, 0u);
  EXPECT_EQ(c->ReadHideWord() & 0x8u, 0u);
  EXPECT_NE(c->move->state_bits() & 1u, 0u);
  EXPECT_NE(c->state_machine->state_bits() & 1u, 0u);
  EXPECT_EQ(c->animation->state_bits() & 1u, 0u) << "the animation plays the cut";
  EXPECT_EQ(c->update_mask, ActionCutSceneCast::kCutSceneTimeScaleSource);
  EXPECT_EQ(c->body_angles[1], 0.0f);
  EXPECT_FALSE(altitude->IsActive());
  EXPECT_NE(job->disable_bits & 8u, 0u);
  EXPECT_EQ(cast_->actors().Find(alias_key)->saved, 0);
  EXPECT_NE(alias->ReadDisableWord() & 0x100u, 0u);

  // The cut scene moves it and deactivates it; the end gives everything back.
  const float elsewhere[3] = {50.0f, 0.0f, 50.0f};
  core::SetActorPosition(c.get(), elsewhere);
  c->AddDisableFlags(kCutReason);
  ASSERT_NE(animation->CreateAnimationSet(2, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_TRUE(animation->SelectAnimationSet(2));
  cast_->RestoreActors();
  EXPECT_EQ(animation->GetSet(2), nullptr) << "the cut's motion set goes";
  EXPECT_EQ(animation->current_set, 1u) << "the set it played comes back";
  EXPECT_EQ(c->ReadDisableWord(), disable);
  EXPECT_EQ(c->ReadSuspendWord(), suspend);
  EXPECT_EQ(c->ReadHideWord(), hide);
  EXPECT_NE(c->move->state_bits() & 1u, 0u);
  EXPECT_EQ(c->state_machine->state_bits() & 1u, 0u);
  EXPECT_NE(c->animation->state_bits() & 1u, 0u);
  EXPECT_EQ(c->state_machine->next_behavior, 0xE05B619Du);
  EXPECT_EQ(c->update_mask, 5u);
  EXPECT_FLOAT_EQ(c->body_angles[0], 0.1f);
  EXPECT_FLOAT_EQ(c->body_angles[2], 0.3f);
  EXPECT_FLOAT_EQ(c->position()[0], 1.0f);
  EXPECT_FLOAT_EQ(c->position()[2], 3.0f);
  EXPECT_FLOAT_EQ(c->root_angles[1], 0.5f);
  EXPECT_TRUE(altitude->IsActive());
  EXPECT_FLOAT_EQ(altitude->held_altitude, 12.0f);
  EXPECT_EQ(job->disable_bits & 8u, 0u);
  EXPECT_EQ(c->warp_request, 1);
  EXPECT_NE(alias->ReadDisableWord() & 0x100u, 0u) << "an alias is never restored";
}

// With an end state the character stands where its figure's node ended, on the ground
// found below (or above) it; without one exactly where it was saved.
TEST_F(CastTest, TheEndStatePlacesTheCharacterOnTheGroundUnderItsNode) {
  auto c = MakeCharacter("placed");
  NodeFigure figure;
  app::actor::SetActorFigure(c.get(), &figure);
  const float forward[3] = {1.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    uint32_t end_state;
    float node_y;
    bool ground;
    float y;
    float yaw;
  };
  const float kSaved = 2.0f, kFacing = 1.5707964f;
  const Case cases[] = {
      {"end state 0: the saved place", 0, 1.5f, true, kSaved, 0.5f},
      {"just above the ground: on it", 9, 1.5f, true, 0.0f, kFacing},
      {"high above the ground: the raised point", 9, 10.0f, true, 10.1f, kFacing},
      {"under the ground: found upwards", 9, -3.0f, true, 0.01f, kFacing},
      {"no ground at all: the saved place", 9, 1.5f, false, kSaved, kFacing},
  };
  uint32_t index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const float at[3] = {1.0f, kSaved, 3.0f};
    core::SetActorPosition(c.get(), at);
    core::SetActorEulerAngles(c.get(), 0.0f, 0.5f, 0.0f);
    const uint32_t key = RegisterBorrowed(c.get(), index++, k.end_state);
    cast_->PrepareActors();
    const float node[3] = {5.0f, k.node_y, 7.0f};
    figure.PlaceMove(node, forward);
    core::SetTerrainCollisionWorld(k.ground ? &ground_ : nullptr);
    cast_->RestoreActors();
    cast_->EraseActorEntry(key);
    EXPECT_NEAR(c->position()[1], k.y, 1e-4f);
    EXPECT_FLOAT_EQ(c->position()[0], k.end_state == 0 || !k.ground ? 1.0f : 5.0f);
    EXPECT_NEAR(c->root_angles[1], k.yaw, 1e-5f);
    // The move is placed with it, so its next sweep starts there.
    const auto* move = static_cast<const core::EntityMove*>(c->move);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(move->previous_position[i], c->position()[i]) << i;
  }
  core::SetTerrainCollisionWorld(&ground_);
  app::actor::SetActorFigure(c.get(), nullptr);
}

// A finished cut takes the motion sets its commands gave the actors; the actors wait,
// deactivated, for their next motion command.
TEST_F(CastTest, ReleasingACutDropsTheActorsMotionSets) {
  auto c = MakeCharacter("mover");
  auto* animation = static_cast<core::EntityAnimation*>(c->animation);
  ASSERT_NE(animation->CreateAnimationSet(0, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_NE(animation->CreateAnimationSet(2, 1, 1, nullptr, 0, nullptr, 0), nullptr);
  ASSERT_TRUE(animation->SelectAnimationSet(2));
  const uint32_t moved = RegisterBorrowed(c.get(), 0, 0);
  const uint32_t still = RegisterBorrowed(c.get(), 1, 0, true);
  const int motion_data = 0;
  cast_->actors().Find(moved)->motion_set = &motion_data;
  c->RemoveDisableFlags(1);
  CutSceneCutSequence cut;
  cast_->ReleaseCutModels(cut);
  EXPECT_EQ(cast_->actors().Find(moved)->motion_set, nullptr);
  EXPECT_EQ(animation->GetSet(2), nullptr);
  EXPECT_EQ(animation->current_set, 0u);
  EXPECT_EQ(c->ReadDisableWord(), kCutReason);
  EXPECT_EQ(cast_->actors().Find(still)->motion_set, nullptr);
}

// Seventeen instances of a model make sixteen keys (the seventeenth repeats the second's
// key) and sixteen entities; ten of them find a registry index; releasing takes them all.
TEST_F(CastTest, CutModelsHaveOneEntityPerInstanceKey) {
  const uint32_t pairs[2] = {0xABCu, 17};
  CutSceneCutSequence cut;
  cut.has_header = true;
  cut.header.model_count = 1;
  cut.header.models = reinterpret_cast<const uint8_t*>(pairs);
  zk::Layer* layer = world_->get()->layer_at(0);
  const uint32_t before = layer->object_count();

  cast_->CreateCutModels(cut);
  const std::vector<CutSceneModelEntry>* models = cast_->models_of(cut);
  ASSERT_NE(models, nullptr);
  ASSERT_EQ(models->size(), 16u);
  EXPECT_EQ(CutModelInstanceKey(0xABC, 16), CutModelInstanceKey(0xABC, 1));
  std::set<Actor*> entities;
  for (const CutSceneModelEntry& m : *models) entities.insert(m.entity);
  EXPECT_EQ(entities.size(), 16u);
  EXPECT_EQ(layer->object_count(), before + 16) << "no entity for a repeated key";
  EXPECT_TRUE(cast_->AreCutModelsLoaded(cut)) << "meshes without a shape hold nothing";

  cast_->RegisterCutModels(cut);
  uint32_t registered = 0;
  for (const CutSceneModelEntry& m : *models) {
    if (m.registry_key == 0) continue;
    ++registered;
    EXPECT_EQ(m.model_id, 0xABCu);
    EXPECT_EQ(cast_->actors().Find(m.registry_key)->model, 1);
  }
  EXPECT_EQ(registered, 10u);
  cast_->ActivateCutModels(cut);
  EXPECT_EQ(models->front().entity->ReadDisableWord(), kCutReason);

  cast_->ReleaseCutModels(cut);
  EXPECT_EQ(cast_->models_of(cut), nullptr);
  EXPECT_EQ(cast_->actors().size(), 0u);
  EXPECT_EQ(layer->object_count(), before);
}

// A created character waits until it has loaded, then joins deactivated for the cut scene;
// the end discards it. A second request for the same record makes nothing.
TEST_F(CastTest, ACreatedCharacterIsAdoptedOnceLoadedAndDiscardedAtTheEnd) {
  zk::Layer* layer = world_->get()->layer_at(0);
  const uint32_t before = layer->object_count();
  cast_->CreateCutSceneCharacter(0x51, 2, 0x900, 1);
  cast_->CreateCutSceneCharacter(0x51, 2, 0x900, 1);
  ASSERT_EQ(cast_->created().size(), 1u);
  EXPECT_EQ(layer->object_count(), before + 1);
  CutSceneCharacter* character = cast_->created().front().character;
  EXPECT_TRUE(character->HasTypeName(CutSceneCharacter::kTypeHash));
  EXPECT_TRUE(character->HasTypeName(Character::kTypeHash));
  EXPECT_TRUE(cast_->HasUnadoptedCharacter());

  character->loading_job().set_done(false);
  cast_->AdoptCreatedCharacters();
  EXPECT_FALSE(cast_->AreCreatedCharactersAdopted()) << "still loading";
  character->loading_job().set_done(true);
  cast_->AdoptCreatedCharacters();
  EXPECT_TRUE(cast_->AreCreatedCharactersAdopted());
  const uint32_t key = cast_->created().front().registry_key;
  EXPECT_EQ(key, CutSceneActorRegistry::Key(0x51, 2));
  EXPECT_EQ(cast_->actors().Find(key)->created, 1);
  EXPECT_EQ(character->ReadDisableWord(), kCutReason);
  EXPECT_EQ(character->ReadHideWord() & 1u, 0u);

  cast_->DiscardCreatedCharacters();
  EXPECT_TRUE(cast_->created().empty());
  EXPECT_EQ(cast_->actors().size(), 0u);
  EXPECT_EQ(layer->object_count(), before);
}

// Hiding the world deactivates every character of its list for the cut scene and holds the
// managers; showing and resuming undo both. Other actors are left alone.
TEST_F(CastTest, TheWorldsCharactersAreHiddenForTheCutSceneAndShownAgain) {
  auto c = MakeCharacter("walker");
  Actor prop("prop");
  world_->get()->AddCharacterId(core::AcquireActorId(c.get()));
  world_->get()->AddCharacterId(core::AcquireActorId(&prop));
  c->RemoveDisableFlags(1);
  prop.RemoveDisableFlags(1);
  HideWorldForCutScene();
  EXPECT_EQ(c->ReadDisableWord(), kCutReason);
  EXPECT_EQ(prop.ReadDisableWord(), 0u);
  EXPECT_EQ(FindWorldCharacterByProfile(c->profile_id), c.get());
  ShowWorldCharacters();
  ResumeWorldAfterCutScene();
  EXPECT_EQ(c->ReadDisableWord(), 0u);
}

}  // namespace
}  // namespace app::game::action
