#include <gtest/gtest.h>

#include <cmath>

#include "attack_object_fixture.h"
#include "engine/assets/asset_manager.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/core/entity_state_machine.h"
#include "runtime/name_hash.h"

namespace app::actor::testing {
namespace {

TEST_F(AttackObjectTest, WithoutAContainerEverythingAnswersGoneOrNothing) {
  EXPECT_FALSE(PollAttackObjectStateMachine());
  EXPECT_EQ(GetAttackObjectValueByHandle(0), kAttackObjectGone);
  EXPECT_EQ(FindAttackObjectNode({1, 0}), nullptr);
  EXPECT_FALSE(DiscardAttackObject({1, 0}));
  Actor owner("owner", false);
  EXPECT_TRUE(Request(owner).null());  // no spawner installed
}

TEST_F(AttackObjectTest, LoadsThroughTheAssetManagerAndUnloadReleasesIt) {
  LoadMachine();
  ASSERT_NE(GetAttackObjectContainer(), nullptr);
  EXPECT_TRUE(container().machine_loaded());
  EXPECT_NE(container().machine_data(), nullptr);
  EXPECT_FALSE(PollAttackObjectStateMachine());  // already loaded
  EXPECT_EQ(GetAttackSpawner(), GetAttackObjectContainer());
  const zk::AssetHandle asset = container().machine_handle();
  EXPECT_EQ(asset, qor::util::NameHash("param/attack_object.estm"));

  Actor owner("owner", false);
  EXPECT_FALSE(Request(owner).null());
  UnloadAttackObjectStateMachine();
  EXPECT_EQ(GetAttackObjectContainer(), nullptr);
  EXPECT_EQ(GetAttackSpawner(), nullptr);
  EXPECT_TRUE(Request(owner).null());
  engine_->Frame();  // the asset update deletes released assets
  EXPECT_EQ(zk::AssetManager::Instance()->GetAssetData(asset, false), nullptr);
}

TEST_F(AttackObjectTest, AFailedOrMalformedLoadRefusesEverySpawn) {
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}}) {
    SCOPED_TRACE(bytes.size());
    MakeDisc(bytes);
    LoadMachine();
    ASSERT_NE(GetAttackObjectContainer(), nullptr);
    EXPECT_TRUE(container().machine_loaded());
    EXPECT_EQ(container().machine_data(), nullptr);
    EXPECT_FALSE(PollAttackObjectStateMachine());
    Actor owner("owner", false);
    EXPECT_TRUE(Request(owner).null());
  }
}

TEST_F(AttackObjectTest, HandlesGoStaleWhenTheirSlotIsReusedOrOutOfRange) {
  LoadMachine();
  Actor owner("owner", false);
  const AttackHandle first = Request(owner);
  ASSERT_FALSE(first.null());
  EXPECT_EQ(first.serial, 1u);
  EXPECT_EQ(GetAttackObjectValueByHandle(first.word()), 0.0f);
  ASSERT_TRUE(DiscardAttackObject(first));
  Tick();
  const AttackHandle second = Request(owner);
  ASSERT_EQ(second.index, first.index);  // the slot is reused with a new serial
  EXPECT_NE(second.serial, first.serial);
  EXPECT_EQ(GetAttackObjectValueByHandle(first.word()), kAttackObjectGone);
  EXPECT_EQ(FindAttackObjectNode(first), nullptr);
  EXPECT_NE(FindAttackObjectNode(second), nullptr);
  for (const AttackHandle bad : {AttackHandle{second.serial, 1024}, AttackHandle{second.serial, 0xFFFFFFFFu},
                                 AttackHandle{second.serial, 0x7FFFFFFFu}, AttackHandle{0, second.index}}) {
    EXPECT_EQ(GetAttackObjectValueByHandle(bad.word()), kAttackObjectGone);
    EXPECT_EQ(FindAttackObjectNode(bad), nullptr);
    EXPECT_FALSE(SetAttackObjectFlags(bad, 1));
    EXPECT_FALSE(DiscardAttackObject(bad));
  }
}

TEST_F(AttackObjectTest, AFullTableRefusesTheNextSpawnUntilOneIsReleased) {
  LoadMachine();
  Actor owner("owner", false);
  std::vector<AttackHandle> handles;
  for (uint32_t i = 0; i < kAttackObjectCapacity; ++i) {
    handles.push_back(Request(owner));
    ASSERT_FALSE(handles.back().null()) << i;
  }
  EXPECT_TRUE(Request(owner).null());
  for (const AttackHandle h : handles) EXPECT_NE(FindAttackObjectNode(h), nullptr);  // none was reused
  ASSERT_TRUE(SetAttackObjectFlags(handles[300], AttackObject::kFlagRelease));
  EXPECT_TRUE(Request(owner).null());  // still there until the tick
  Tick();
  const AttackHandle late = Request(owner);
  ASSERT_FALSE(late.null());
  EXPECT_EQ(late.index, handles[300].index);
}

TEST_F(AttackObjectTest, ReleaseAndDiscardRemoveAtTheNextTickOtherFlagsDoNot) {
  LoadMachine();
  Actor owner("owner", false);
  const AttackHandle released = Request(owner);
  const AttackHandle discarded = Request(owner);
  const AttackHandle flagged = Request(owner);
  Tick();
  AttackObject::ManageNode* node = FindAttackObjectNode(released);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->object, nullptr);
  ASSERT_TRUE(SetAttackObjectFlags(released, AttackObject::kFlagRelease));
  ASSERT_TRUE(DiscardAttackObject(discarded));
  ASSERT_TRUE(SetAttackObjectFlags(flagged, 0x30));
  EXPECT_NE(FindAttackObjectNode(released), nullptr);  // until the tick
  Tick();
  EXPECT_EQ(GetAttackObjectAge(released), kAttackObjectGone);
  EXPECT_EQ(GetAttackObjectAge(discarded), kAttackObjectGone);
  EXPECT_EQ(FindAttackObjectNode(discarded), nullptr);
  EXPECT_NEAR(GetAttackObjectAge(flagged), 2 * kStep, 1e-6);
  EXPECT_EQ(FindAttackObjectNode(flagged)->flags, 0x30u);
  // The node found before stays readable until the tick after its removal.
  EXPECT_NEAR(node->age, kStep, 1e-6);
  EXPECT_TRUE(node->object->detached());
  Tick();
  EXPECT_EQ(container().live_count(), 1u);
}

TEST_F(AttackObjectTest, TheTickMakesTheActorWhichKeepsTheSpawnAndRunsTheSharedMachine) {
  LoadMachine();
  Actor owner("owner", false);
  ActorStatus owner_status(&owner, 0, 5);
  owner.status = &owner_status;
  owner.team_mask = 0x4;
  owner_status.SetCollisionSides(0x10000, 0x20003);
  const AttackHandle handle = Request(owner, 42, 0);
  AttackObject::ManageNode* node = FindAttackObjectNode(handle);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->object, nullptr);  // made by the tick
  EXPECT_EQ(node->group_key, 0x4u);  // the owner's team
  EXPECT_EQ(node->attack_id, 42u);
  Tick();
  AttackObject* object = node->object;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->handle(), handle);
  EXPECT_FLOAT_EQ(object->position()[0], 1.0f);
  EXPECT_FLOAT_EQ(object->position()[2], 3.0f);
  EXPECT_FLOAT_EQ(object->root_angles[1], 0.5f);
  ASSERT_NE(object->status, nullptr);
  EXPECT_TRUE(object->status->IsKind(AttackObjectStatus::kKind));
  EXPECT_EQ(object->attack_status().owner_actor_id, node->owner_id);
  EXPECT_EQ(object->attack_status().owner_status, &owner_status);
  EXPECT_EQ(object->attack_status().collision_kind_bits, 0x10000u) << "the owner's sides";
  EXPECT_EQ(object->attack_status().collision_opposed_sides, 0x20003u);
  EXPECT_EQ(object->attack_status().param.attack_id, 42u);
  for (const char* name : {"app::actor::AttackObject", "app::actor::Actor", "core::Entity"})
    EXPECT_TRUE(object->HasTypeName(qor::util::NameHash(name))) << name;
  EXPECT_FALSE(object->HasTypeName(qor::util::NameHash("app::actor::Character")));
  EXPECT_EQ(object->ReadDisableWord(), 0u);  // activated

  // The machine releases the object once it is half a second old.
  ASSERT_NE(object->state_machine, nullptr);
  for (int i = 0; i < 3; ++i) {
    object->state_machine->Update(~uint64_t{0});
    object->state_machine->BehaviorStep();
  }
  EXPECT_EQ(node->flags & AttackObject::kFlagRelease, 0u);
  Tick(0.5f);
  for (int i = 0; i < 3; ++i) {
    object->state_machine->Update(~uint64_t{0});
    object->state_machine->BehaviorStep();
  }
  EXPECT_EQ(node->flags & AttackObject::kFlagRelease, AttackObject::kFlagRelease);
  Tick();
  EXPECT_EQ(FindAttackObjectNode(handle), nullptr);
}

TEST_F(AttackObjectTest, GroupTimeScalesAgeOnlyTheirGroups) {
  LoadMachine();
  Actor enemy("enemy", false);
  PlayerLikeOwner player;
  const AttackHandle from_enemy = Request(enemy);
  const AttackHandle from_player = Request(player);
  EXPECT_EQ(FindAttackObjectNode(from_enemy)->time_scale_group, kAttackObjectGroupEnvironment);
  EXPECT_EQ(FindAttackObjectNode(from_player)->time_scale_group, kAttackObjectGroupPlayer);
  SetAttackObjectsTimeScale(0xC04, 0.25f);
  Tick(1.0f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_enemy), 0.25f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_player), 1.0f);
  EXPECT_FLOAT_EQ(FindAttackObjectNode(from_enemy)->object->GetTimeScale(), 0.25f);
  SetAttackObjectsTimeScale(0x100, 2.0f);
  const AttackHandle later = Request(enemy);  // later spawns take their group's scale
  Tick(1.0f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_enemy), 0.5f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_player), 3.0f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(later), 0.25f);
  SetAttackObjectsTimeScale(0xD04, 1.0f);
  Tick(1.0f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_enemy), 1.5f);
  EXPECT_FLOAT_EQ(GetAttackObjectAge(from_player), 4.0f);
}

TEST_F(AttackObjectTest, OwnerWideFlagsAndDiscardsPickTheirObjects) {
  LoadMachine();
  Actor a("a", false), b("b", false);
  const AttackHandle a_shot = Request(a, 1, 0x77);
  const AttackHandle a_other_group = Request(a, 2, 0x88);
  const AttackHandle b_shot = Request(b, 1, 0x77);
  EXPECT_EQ(SetAttackObjectFlagsOf(core::AcquireActorId(&a), 0x77, 0x8), 1u);
  EXPECT_EQ(FindAttackObjectNode(a_shot)->flags, 0x8u);
  EXPECT_EQ(FindAttackObjectNode(a_other_group)->flags, 0u);
  EXPECT_EQ(FindAttackObjectNode(b_shot)->flags, 0u);

  EXPECT_EQ(DiscardAttackObjectsOf(core::AcquireActorId(&a), 2, 0), 1u);  // by attack id
  const AttackHandle a_third = Request(a, 3, 0x77);
  Tick();
  EXPECT_EQ(FindAttackObjectNode(a_other_group), nullptr);
  EXPECT_NE(FindAttackObjectNode(a_shot), nullptr);
  EXPECT_EQ(DiscardAttackObjectsOf(core::AcquireActorId(&a), 0, 1), 2u);  // attack id 0: all
  EXPECT_EQ(FindAttackObjectNode(a_third)->flags, 1u);
  Tick();
  EXPECT_EQ(FindAttackObjectNode(a_shot), nullptr);
  EXPECT_EQ(FindAttackObjectNode(a_third), nullptr);
  EXPECT_NE(FindAttackObjectNode(b_shot), nullptr);
  ReleaseAllAttackObjects();
  EXPECT_EQ(FindAttackObjectNode(b_shot), nullptr);
  EXPECT_EQ(container().live_count(), 0u);
}

TEST_F(AttackObjectTest, AVisitorSeesTheNodeAndCannotReenter) {
  LoadMachine();
  Actor owner("owner", false);
  const AttackHandle handle = Request(owner);
  const AttackHandle other = Request(owner);
  Tick();
  int visits = 0;
  EXPECT_TRUE(VisitAttackObject(handle, [&](AttackObject::ManageNode& node) {
    ++visits;
    EXPECT_EQ(node.handle, handle);
    EXPECT_NE(node.object, nullptr);
    EXPECT_TRUE(Request(owner).null());
    EXPECT_FALSE(DiscardAttackObject(other));
    EXPECT_FALSE(SetAttackObjectFlags(other, 1));
    EXPECT_FALSE(VisitAttackObject(other, [&](AttackObject::ManageNode&) { ++visits; }));
  }));
  EXPECT_EQ(visits, 1);
  EXPECT_NE(FindAttackObjectNode(other), nullptr);
  EXPECT_TRUE(DiscardAttackObject(other));  // allowed again after the visit
  EXPECT_FALSE(VisitAttackObject(AttackHandle{}, [&](AttackObject::ManageNode&) { ++visits; }));
  EXPECT_EQ(visits, 1);
}

class FakeStageTicker : public zk::TickProxy {
 public:
  FakeStageTicker() : zk::TickProxy("World(Stage)", 2) {}
  void Tick(const zk::TickArgument&) override {}
};

TEST_F(AttackObjectTest, TheTickerRunsInPhaseTwoAfterTheStage) {
  LoadMachine();
  auto* stage = new FakeStageTicker();
  engine_->Add(stage);
  zk::Layer* layer = zk::EngineLayer::Get()->game_layer();
  AttackObjectTicker* ticker = AttachAttackObjectTicker(layer);
  ASSERT_NE(ticker, nullptr);
  EXPECT_EQ(ticker->phase(), 2u);
  EXPECT_EQ(ticker->layer(), layer);
  ASSERT_EQ(ticker->prerequisites().count(), 1u);
  EXPECT_EQ(ticker->prerequisites()[0], stage);
  Actor owner("owner", false);
  const AttackHandle handle = Request(owner);
  engine_->Frame();
  engine_->Frame();
  EXPECT_NEAR(GetAttackObjectAge(handle), 2 * game_data_test::EngineOverDisc::kStep, 1e-6);
}

TEST(AttackObjectManifest, BadStatementsAreReportedByLine) {
  std::vector<uint8_t> out;
  std::string error;
  for (const char* text : {"", "state 0\n", "state 2\nstate 1\n", "argument a\nstate 1\nenter 2 a x\n",
                           "argument a\nstate 1\nnext 1 1 b x\n", "argument a\nstate 1\nenter 1 a x f32 nope\n",
                           "stat 1\n"}) {
    EXPECT_FALSE(formats::CompileEstmManifest(text, &out, &error)) << text;
  }
  ASSERT_TRUE(formats::CompileEstmManifest(kShortLivedMachine, &out, &error)) << error;
  core::EstmImage image;
  ASSERT_TRUE(image.Load(out.data(), out.size()));
  EXPECT_EQ(image.state_count(), 2u);
  EXPECT_EQ(image.initial_state(), 1u);
}

}  // namespace
}  // namespace app::actor::testing

namespace app::actor::testing {
namespace {

// The running program's frame: the entity framework's "Entity" ticker runs the object's
// machine, which releases it once it is half a second old; the attack-object ticker ages
// and removes it.
TEST_F(AttackObjectTest, InTheEnginesFrameTheSharedMachineEndsTheObject) {
  LoadMachine();
  core::EntitySystem::SetInstance(nullptr);
  system_.reset();
  ASSERT_NE(core::SetUpEntityFramework(), nullptr);
  core::EntitySystem::Get()->SetTimeScale(1.0f);
  AttachAttackObjectTicker(zk::EngineLayer::Get()->game_layer());
  Actor owner("owner", false);
  const AttackHandle handle = Request(owner);
  int frames = 0;
  while (FindAttackObjectNode(handle) != nullptr && frames < 600) {
    engine_->Frame();
    ++frames;
  }
  EXPECT_EQ(FindAttackObjectNode(handle), nullptr);
  // Half a second of 1/60 s frames, plus the frames of making, releasing and removing.
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 36);
  UnloadAttackObjectStateMachine();
  core::TearDownEntityFramework();
}

}  // namespace
}  // namespace app::actor::testing
