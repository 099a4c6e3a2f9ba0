// The gimmick actor over a database with type and reward records: what its type record
// makes of it, loading paced by its group, and the commands, conditions and damage
// status its state machine drives.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "actors/collision_world/actor_cling_collision.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "collision/collision_checker.h"
#include "engine/commands/render_command_queue.h"
#include "entity/core/entity_figure_mesh.h"
#include "entity/core/entity_state_machine.h"
#include "formats/shape_writer.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/static_mesh_component.h"
#include "characters/character_links.h"
#include "formats/estm_writer.h"
#include "formats/gimmick_set_writer.h"
#include "formats/param_set_writer.h"
#include "formats/qarc_writer.h"
#include "formats/stage_writer.h"
#include "game_data/database.h"
#include "stage/gimmicks/gimmick_components.h"
#include "game_data/game_records_disc.h"
#include "game_data/param_table_index.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_queries.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_map.h"
#include "entity/core/entity_system.h"
#include "entity/core/entity_operations.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

namespace stage_test {
namespace {

using app::actor::Gimmick;
using app::actor::GimmickCategory::kGimmick;
using app::actor::GimmickSpawnData;
using qor::util::NameHashConst;

// {figure, action, hit points, reward, actor parameter} u32, then collisionSetA,
// collisionSetB, interactionKind, typeFlagB.
constexpr const char* kGimmickTypes =
    "record 0x10\nu32 0x100 0x200 100 0x15 0\nu8 1 1 1 1\n"
    "record 0x11\nu32 0x110 0 0 0 0\nu8 1 0 3 0\n"
    "record 0x12\nu32 0x120 0x220\n"  // too short for the fields: no record
    // The sample reward box's type: action 0x26 of the sample data, with type flag B.
    "record 0x16\nu32 0x160 0x26 0 0x15 0\nu8 1 1 1 1\n";

using GroupBlock = app::actor::GimmickStateBlock;

class Missions : public app::game::action::MissionLink {
 public:
  void OnGimmickAccessed(uint32_t id, uint32_t count) override { calls.push_back({id, count}); }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};

class GimmickTest : public game_data_test::GameRecordsTest {
 protected:
  void WriteExtraTables() override { WriteTable("stage_gimmick_base_param", kGimmickTypes); }
  void SetUp() override {
    GameRecordsTest::SetUp();
    db_->LoadParamTable(app::system::kStageGimmickBaseParam);
    ASSERT_TRUE(WaitTables({app::system::kStageGimmickBaseParam}));
    app::actor::SetGimmickDatabase(db_.get());
  }
  void TearDown() override {
    gimmicks_.clear();
    app::actor::SetGimmickDatabase(nullptr);
    app::game::action::SetMissionLink(nullptr);
    GameRecordsTest::TearDown();
  }
  Gimmick* Make(uint32_t type, uint8_t variant = 0, GroupBlock* group = nullptr) {
    GimmickSpawnData d;
    d.placement_id = 40 + static_cast<uint32_t>(gimmicks_.size());
    d.type_id = type;
    d.mission_gimmick_id = 0x5150;
    d.variant = variant;
    d.game_flag_ids[0] = 0x100;
    d.game_flag_ids[2] = 0x200;
    if (group != nullptr) d.groups = {group, group};
    gimmicks_.push_back(std::make_unique<Gimmick>(d));
    return gimmicks_.back().get();
  }
  template <typename T>
  static bool Command(Gimmick* g, uint32_t name, const T& args) {
    return g->ExecuteCommand(kGimmick, name, &args);
  }
  static bool Command(Gimmick* g, uint32_t name) { return g->ExecuteCommand(kGimmick, name, nullptr); }
  // Runs the loading job frame by frame until its step moves on (its files arrive or are
  // found missing).
  bool Advance(Gimmick* g) {
    const uint32_t before = g->load_step;
    return FrameUntil([&] {
      g->RunGimmickLoadStep();
      return g->load_step != before;
    });
  }
  template <typename T>
  static bool Condition(Gimmick* g, uint32_t name, const T& args) {
    return g->TestCondition(kGimmick, name, &args, sizeof(T));
  }

  std::deque<GroupBlock> groups_;  // outlive the gimmicks
  std::vector<std::unique_ptr<Gimmick>> gimmicks_;
};

#pragma pack(push, 1)
struct FlagArgs {
  uint32_t index;
  uint8_t value;
};
struct RatioArgs {
  uint32_t op;
  float threshold;
};
struct AccessArgs {
  uint32_t kind;
  float range;
  float angle;
  uint8_t flag;
};
#pragma pack(pop)

TEST_F(GimmickTest, TypeRecordDecidesFilesStatusAndReward) {
  struct Case {
    uint32_t type;
    uint8_t variant;
    uint32_t figure, action, reward;
    bool status;
    uint8_t variant_kept, interaction;
  };
  const Case cases[] = {
      {0x10, 1, 0x100, 0x200, 0x15, true, 1, 2},  // interaction kind 1 becomes 2 off variant 0
      {0x10, 0, 0x100, 0x200, 0x15, true, 0, 1},
      {0x11, 9, 0x110, 0, 0, false, 2, 3},     // an out-of-range variant is taken as 2
      {0x12, 0, 0x12, 0, 0, false, 0, 0},      // a short record counts as none
      {0x99, 0, 0x99, 0, 0, false, 0, 0},      // no record: the type id names the files
  };
  for (const Case& c : cases) {
    Gimmick* g = Make(c.type, c.variant);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(g->figure_id, c.figure);
    EXPECT_EQ(g->action_id, c.action);
    EXPECT_EQ(g->reward_id, c.reward);
    EXPECT_EQ(g->gimmick_status() != nullptr, c.status);
    EXPECT_EQ(g->variant, c.variant_kept);
    EXPECT_EQ(g->interaction_kind, c.interaction);
    if (c.status) {
      EXPECT_EQ(g->gimmick_status()->hit_points.current, 100);
    }
    EXPECT_NE(g->ReadDisableWord() & core::kReasonOutOfRange, 0u);
    EXPECT_FALSE(g->collisions_enabled());
    EXPECT_EQ(g->update_mask, 4u) << "its time-scale source";
  }
}

TEST_F(GimmickTest, LoadStepsWaitForTheirGroupsLevel) {
  GroupBlock& group = groups_.emplace_back();
  Gimmick* g = Make(0x10, 0, &group);
  ASSERT_EQ(group.member_count, 1u) << "each block joined once";
  EXPECT_EQ(group.min_step, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g->RunGimmickLoadStep());
  EXPECT_EQ(g->load_step, 0u);
  group.SetRequestedState(1);
  ASSERT_TRUE(Advance(g));
  EXPECT_EQ(g->load_step, 1u) << "no collision archive";
  EXPECT_TRUE(g->collisions_enabled());
  EXPECT_EQ(g->terrain_collision_count(), 0u);
  group.SetRequestedState(3);
  ASSERT_TRUE(Advance(g));
  EXPECT_EQ(g->load_step, 3u) << "no figure: on to the action step, which waits for level 4";
  for (int i = 0; i < 3; ++i) g->RunGimmickLoadStep();
  EXPECT_EQ(g->load_step, 3u);
  EXPECT_EQ(g->loaded, 0u);
  group.SetRequestedState(4);
  ASSERT_TRUE(Advance(g));
  EXPECT_EQ(g->loaded, 1u);
  EXPECT_EQ(g->ReadDisableWord() & core::kReasonNotActivated, 0u);
  EXPECT_EQ(group.ack_count, 0u) << "state 4 is acknowledged once step 4 is reported";
  EXPECT_EQ(group.min_step, 3);
  EXPECT_TRUE(g->RunGimmickLoadStep());
  EXPECT_EQ(group.member_count, 0u);
  EXPECT_EQ(group.ack_count, 0u);
  EXPECT_EQ(group.slowest, nullptr);
}

// Type 0x11 has no action archive, and no figure archive is on the disc: nothing is
// shown or run, so the gimmick is never placed nor activated; its collisions are on.
TEST_F(GimmickTest, WithoutFigureAndActionItIsNeverLoaded) {
  GroupBlock& group = groups_.emplace_back();
  group.SetRequestedState(4);
  Gimmick* g = Make(0x11, 0, &group);
  while (g->load_step < 4) ASSERT_TRUE(Advance(g)) << "step " << g->load_step;
  EXPECT_EQ(g->loaded, 0u);
  EXPECT_NE(g->ReadDisableWord() & core::kReasonNotActivated, 0u);
  EXPECT_TRUE(g->collisions_enabled());
  EXPECT_TRUE(g->RunGimmickLoadStep());
  EXPECT_EQ(group.member_count, 0u);
}

TEST_F(GimmickTest, ArchivesGiveCollisionsAStateMachineAndSettings) {
  zk::CollisionChecker::Create(qor::memory::GlobalAllocator());
  ASSERT_TRUE(app::actor::CreateCollisionMeshWorlds());
  core::EntitySystem system(qor::memory::GlobalAllocator());
  ASSERT_TRUE(system.ReserveEntities(16));
  core::EntitySystem::SetInstance(&system);
  // Type 0x10: collisions of figure 0x100 (entries 0 and 3, and a cling surface), no
  // figure, action archive 0x200 with a state machine and settings.
  formats::QarcWriter collisions;
  for (uint32_t e = 0; e < 8; ++e) {
    collisions.Add(e, e, e == 0 || e == 3 ? formats::BuildCollisionSquare(0, 0, 4) : std::vector<uint8_t>{});
  }
  std::vector<uint8_t> cling = {0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> square = formats::BuildCollisionSquare(0, 0, 4);
  cling.insert(cling.end(), square.begin(), square.end());
  collisions.Add(8, 8, cling);
  ASSERT_TRUE(disc_.Write("stage/gimmick_figure/00000100/collision.qarc", collisions.Build()));
  formats::EstmMachine machine;
  machine.initial = 1;
  machine.states = {formats::EstmState{1}};
  formats::ParamSetBlock settings;
  settings.entries = {{NameHashConst("AccessLockSetting"), formats::ParamWords({0x3F800000u, 0x40000000u, 0x40400000u}), {}},
                      {NameHashConst("EnemyStyleSetting"), {}, {}},
                      {NameHashConst("ClingFlagSetting"), {}, {}},
                      {NameHashConst("TurretSetting"), formats::ParamWords({0, 0}), {}}};  // short: ignored
  formats::QarcWriter action;
  action.Add(3, 3, formats::BuildEstm(machine));
  action.Add(4, 4, formats::BuildParamSet(settings));
  ASSERT_TRUE(disc_.Write("stage/gimmick_action/00000200/action.qarc", action.Build()));
  {
    GroupBlock& group = groups_.emplace_back();
    group.SetRequestedState(4);
    Gimmick* g = Make(0x10, 1, &group);
    while (g->load_step < 4) ASSERT_TRUE(Advance(g)) << "step " << g->load_step;
    EXPECT_EQ(g->terrain_collision_count(), 2u);
    ASSERT_NE(g->cling_collision(), nullptr);
    EXPECT_EQ(g->cling_collision()->data().not_climbable, 0) << "collision set A";
    EXPECT_EQ(g->cling_collision()->data().flag_id, 0x200u) << "ClingFlagSetting: game flag id 2";
    EXPECT_EQ(app::actor::GetClingCollisionWorld()->item_count(), 1u);
    EXPECT_TRUE(g->collisions_enabled());
    EXPECT_EQ(app::actor::GetTerrainCollisionWorld()->item_count(), 2u);
    EXPECT_EQ(g->location.changed, 1);
    EXPECT_FLOAT_EQ(g->location.max[0] - g->location.min[0], 4.0f) << "the collisions' box";
    EXPECT_EQ(g->gimmick_figure(), nullptr) << "no figure archive";
    ASSERT_NE(g->state_machine, nullptr);
    EXPECT_NE(g->state_machine->FindPlayer(Gimmick::kStateMachineId), nullptr);
    // The time-scale source 4: the machine runs only while the run mask holds class 4 (a
    // scene pause that stops the stage's objects clears it).
    EXPECT_FALSE(g->state_machine->update_task.Runnable(~uint64_t{4}));
    EXPECT_FALSE(g->state_machine->behavior_task.Runnable(~uint64_t{4}));
    EXPECT_TRUE(g->state_machine->behavior_task.Runnable(4));
    ASSERT_NE(g->access_lock(), nullptr);
    EXPECT_FLOAT_EQ(g->access_lock()->required_time, 2.0f) << "variant 1";
    EXPECT_EQ(g->enemy_flag, 1);
    EXPECT_EQ(g->turret(), nullptr);
    EXPECT_EQ(g->loaded, 1);
    EXPECT_TRUE(g->RunGimmickLoadStep());
    g->OnHide();
    EXPECT_FALSE(g->collisions_enabled());
    gimmicks_.clear();
  }
  EXPECT_EQ(app::actor::GetTerrainCollisionWorld()->item_count(), 0u) << "the collisions leave with the gimmick";
  EXPECT_EQ(app::actor::GetClingCollisionWorld()->item_count(), 0u);
  app::actor::DestroyCollisionMeshWorlds();
  zk::CollisionChecker::UpdateGlobal();
  zk::CollisionChecker::Destroy();
  core::EntitySystem::SetInstance(nullptr);
}

// The figure's mesh carries the gimmick draw settings, its resolver and stencil mark from
// the start, is asked for its coarsest then its finest level, and is told its draw
// category (by render command) once loaded and on every DrawCategorySetting; a gimmick
// without an action archive takes no category and its hierarchy stays out of the tray.
TEST_F(GimmickTest, TheFigureCarriesItsDrawSettingsStencilMarkAndCategory) {
  core::EntitySystem system(qor::memory::GlobalAllocator());
  ASSERT_TRUE(system.ReserveEntities(16));
  core::EntitySystem::SetInstance(&system);
  auto& queue = mirra::RenderCommandQueue::Instance();
  formats::ShapeDesc shape;
  const float box[6] = {-1, 0, -1, 1, 2, 1};
  std::copy(box, box + 6, shape.box);
  shape.levels = {{10.0f, 0, {}, {}}, {20.0f, 0, {}, {}}};  // levels without geometry or textures
  for (const char* path : {"stage/gimmick_figure/00000100/figure.qarc", "stage/gimmick_figure/00000110/figure.qarc"}) {
    formats::QarcWriter figure;
    figure.Add(0, 0, formats::BuildShapeArchive(shape));
    ASSERT_TRUE(disc_.Write(path, figure.Build()));
  }
  GroupBlock& group = groups_.emplace_back();
  group.SetRequestedState(4);
  auto spawn = [&](uint32_t type, uint8_t stencil) {
    GimmickSpawnData d;
    d.placement_id = 60 + type;
    d.type_id = type;
    d.stencil_mark = stencil;
    d.groups = {&group};
    gimmicks_.push_back(std::make_unique<Gimmick>(d));
    return gimmicks_.back().get();
  };
  auto load_to = [&](Gimmick* g, uint32_t step) {
    return FrameUntil([&] {
      if (g->gimmick_figure() != nullptr) g->gimmick_figure()->mesh()->Update(0.0f);
      g->RunGimmickLoadStep();
      return g->load_step >= step;
    });
  };
  auto block = [](Gimmick* g) -> qor::gfxt::MeshRenderingInfo& {
    return static_cast<qor::gfxt::StaticMeshComponent*>(g->gimmick_figure()->mesh()->shape()->mesh_object)
        ->rendering_info();
  };
  using Info = qor::gfxt::MeshRenderingInfo;

  Gimmick* g = spawn(0x10, 1);
  EXPECT_TRUE(g->IsMovable());
  ASSERT_TRUE(FrameUntil([&] {
    g->RunGimmickLoadStep();
    return g->gimmick_figure() != nullptr;
  }));
  zk::Mesh* mesh = g->gimmick_figure()->mesh();
  EXPECT_EQ(mesh->textures_per_step, 255);
  EXPECT_EQ(mesh->priority, 2u);
  EXPECT_EQ(mesh->scene_mask, 4);
  EXPECT_EQ(mesh->target_level, 1) << "the default detail: the coarsest level";
  EXPECT_EQ(mesh->path_builder, &app::actor::ResolveGimmickFigurePath);
  EXPECT_EQ(mesh->draw_flags(), zk::Mesh::kDrawFlagStencilMark);
  queue.ExecuteAll();
  EXPECT_EQ(block(g).render_flags, Info::kRenderFlagStencilMark);
  ASSERT_TRUE(load_to(g, 2));
  queue.ExecuteAll();
  EXPECT_EQ(block(g).data.separate_depth_stencil, Gimmick::kDefaultDrawCategory);
  EXPECT_EQ(block(g).render_flags, Info::kRenderFlagStencilMark | Info::kRenderFlagSeparateDepth);
  ASSERT_TRUE(load_to(g, 3));
  EXPECT_EQ(mesh->target_level, 0) << "full detail asked for and served";
  EXPECT_EQ(mesh->shape()->loaded_level, 0);

  struct Case {
    const char* name;
    uint8_t category;
    uint8_t flags;
  } cases[] = {{"Enemy", 160, Info::kRenderFlagSeparateDepth},
               {"NotACategory", 160, Info::kRenderFlagSeparateDepth},
               {"None", 0, 0},
               {"Mob", 192, Info::kRenderFlagSeparateDepth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t name = qor::util::NameHash(c.name);
    block(g).data.separate_depth_stencil = 1;  // so that a command that never came shows
    g->OnParamMessage(NameHashConst("DrawCategorySetting"), &name, sizeof name);
    EXPECT_EQ(g->GetDrawCategory(), c.category);
    queue.ExecuteAll();
    EXPECT_EQ(block(g).data.separate_depth_stencil, c.category);
    EXPECT_EQ(block(g).render_flags, Info::kRenderFlagStencilMark | c.flags);
  }

  char path[256];
  app::actor::ResolveGimmickFigurePath(path, sizeof path, 0, 3, mesh);
  EXPECT_STREQ(path, "stage/gimmick_figure/00000100/figure_03.qmesh");
  app::actor::ResolveGimmickFigurePath(path, sizeof path, 1, 0xAB, mesh);
  EXPECT_STREQ(path, "textures/stage/000000ab.qtex");

  // No action archive: loaded after its figure, no category handed over, no stencil mark,
  // and its hierarchy ticker is static: enabling the entity does not queue it.
  Gimmick* still = spawn(0x11, 0);
  EXPECT_FALSE(still->IsMovable());
  ASSERT_TRUE(load_to(still, 2));
  EXPECT_EQ(still->loaded, 1);
  queue.ExecuteAll();
  EXPECT_EQ(block(still).render_flags, 0);
  EXPECT_EQ(block(still).data.separate_depth_stencil, 0);
  g->RemoveDisableFlags(0xFFFF);
  still->RemoveDisableFlags(0xFFFF);
  EXPECT_EQ(g->hierarchy_ticker->queued, 1);
  EXPECT_EQ(still->hierarchy_ticker->queued, 0);

  gimmicks_.clear();
  queue.ExecuteAll();
  core::EntitySystem::SetInstance(nullptr);
}

// The sample reward box's machine as the sample data builds it: the box stays closed until
// the player's interaction asks for it, then its access lock runs, and it opens once when
// the lock completes (half a second of game frames).
TEST_F(GimmickTest, TheSampleRewardBoxOpensThroughItsAccessLockOnARequest) {
  core::EntitySystem system(qor::memory::GlobalAllocator());
  ASSERT_TRUE(system.ReserveEntities(16));
  core::EntitySystem::SetInstance(&system);
  std::ifstream in(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/stage/sample.gimmicks");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  formats::GimmickSetDesc desc;
  std::string error;
  ASSERT_TRUE(formats::ParseGimmickSetManifest(text, &desc, &error)) << error;
  bool written = false;
  for (const formats::StageFile& file : formats::BuildGimmickSetFiles(desc)) {
    if (file.path != "stage/gimmick_action/00000026/action.qarc") continue;
    ASSERT_TRUE(disc_.Write(file.path, file.bytes));
    written = true;
  }
  ASSERT_TRUE(written) << "the sample has the box's action";
  {
    GroupBlock& group = groups_.emplace_back();
    group.SetRequestedState(4);
    Gimmick* box = Make(0x16, 0, &group);
    while (box->load_step < 4) ASSERT_TRUE(Advance(box)) << "step " << box->load_step;
    ASSERT_NE(box->state_machine, nullptr);
    ASSERT_NE(box->access_lock(), nullptr);
    auto* action = box->FindComponent<app::actor::ActorComponentForStandardAction>();
    ASSERT_NE(action, nullptr);
    app::actor::SetGameFrameTime(0.1f);
    const auto frame = [box] {
      box->state_machine->Update(~uint64_t{0});
      box->state_machine->BehaviorStep();
      const auto* player = box->state_machine->current_player;
      return player != nullptr ? player->CurrentStateId() : 0u;
    };
    for (int i = 0; i < 30; ++i) ASSERT_EQ(frame(), 1u) << "closed without a request, frame " << i;
    EXPECT_FLOAT_EQ(box->access_range, 3.0f);
    EXPECT_EQ(box->access_lock()->active, 0);
    action->flag_word |= app::actor::ActorComponentForStandardAction::kFlagRequest;
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(box->access_lock()->active, 1);
    EXPECT_EQ(action->flag_word & app::actor::ActorComponentForStandardAction::kFlagRequest, 0u)
        << "the lock took the request";
    EXPECT_EQ(box->reward_taken, 0u);
    int frames = 1;
    while (frame() != 3u && frames < 20) ++frames;
    EXPECT_GE(frames, 5) << "the lock's half second";
    EXPECT_LE(frames, 7);
    EXPECT_EQ(box->reward_taken, 1u);
    EXPECT_EQ(db_->GetPlayLogStat(14), 1u) << "one reward taken";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(db_->GetPlayLogStat(14), 1u) << "opened once";
    app::actor::SetGameFrameTime(0.0f);
    gimmicks_.clear();
  }
  core::EntitySystem::SetInstance(nullptr);
}

TEST_F(GimmickTest, TakeRewardGrantsOnceAndRemembersIt) {
  Gimmick* g = Make(0x10);
  const uint32_t money = db_->GetMoney();
  const uint32_t ores = db_->GetItemCount(game_data_test::kOre);
  EXPECT_TRUE(Command(g, NameHashConst("TakeReward")));
  const uint32_t money_once = db_->GetMoney();
  const uint32_t ores_once = db_->GetItemCount(game_data_test::kOre);
  EXPECT_TRUE(money_once != money || ores_once != ores) << "reward 0x15 gives money or ore";
  EXPECT_EQ(g->reward_taken, 1u);
  EXPECT_TRUE(Command(g, NameHashConst("TakeReward")));
  EXPECT_EQ(db_->GetMoney(), money_once);
  EXPECT_EQ(db_->GetItemCount(game_data_test::kOre), ores_once);
  EXPECT_EQ(db_->GetPlayLogStat(14), 2u) << "the type counts every take";
}

TEST_F(GimmickTest, GameFlagsByIndex) {
  Gimmick* g = Make(0x11);
  EXPECT_TRUE(Command(g, NameHashConst("SetGameFlag"), FlagArgs{0, 1}));
  EXPECT_TRUE(db_->IsGameFlagSet(0x100));
  EXPECT_TRUE(Condition(g, NameHashConst("IsGameFlag"), FlagArgs{0, 1}));
  EXPECT_FALSE(Condition(g, NameHashConst("IsGameFlag"), FlagArgs{2, 1}));
  // Index 1 and indices past the three ids name flag 0: nothing is set, "unset" holds.
  for (uint32_t index : {1u, 3u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(Command(g, NameHashConst("SetGameFlag"), FlagArgs{index, 1}));
    EXPECT_TRUE(Condition(g, NameHashConst("IsGameFlag"), FlagArgs{index, 0}));
    EXPECT_FALSE(Condition(g, NameHashConst("IsGameFlag"), FlagArgs{index, 1}));
  }
  EXPECT_TRUE(Command(g, NameHashConst("SetGameFlag"), FlagArgs{0, 0}));
  EXPECT_FALSE(db_->IsGameFlagSet(0x100));
}

TEST_F(GimmickTest, AccessParamsAndAccess) {
  Missions missions;
  app::game::action::SetMissionLink(&missions);
  Gimmick* g = Make(0x11);
  EXPECT_EQ(g->access_cos_angle, FLT_MAX);
  Command(g, NameHashConst("SetAccessParams"), AccessArgs{NameHashConst("AccessKind4"), 2.5f, 1.0f, 1});
  EXPECT_EQ(g->access_type, 4u);
  EXPECT_FLOAT_EQ(g->access_range, 2.5f);
  EXPECT_FLOAT_EQ(g->access_cos_angle, std::cos(1.0f));
  EXPECT_EQ(g->ignore_facing, 1u);
  Command(g, NameHashConst("SetAccessParams"), AccessArgs{NameHashConst("Other"), 0.0f, 0.0f, 0});
  EXPECT_EQ(g->access_type, 0u);
  EXPECT_FLOAT_EQ(g->access_range, 5.0f);
  EXPECT_EQ(g->access_cos_angle, FLT_MAX);
  EXPECT_TRUE(Command(g, NameHashConst("Access")));
  ASSERT_EQ(missions.calls.size(), 1u);
  EXPECT_EQ(missions.calls[0], (std::pair<uint32_t, uint32_t>{0x5150, 1}));
}

TEST_F(GimmickTest, HiddenAndBrokenCollisionsStayOffUntilRestored) {
  GroupBlock& group = groups_.emplace_back();
  group.SetRequestedState(1);
  Gimmick* g = Make(0x10, 0, &group);
  ASSERT_TRUE(Advance(g));
  ASSERT_TRUE(g->collisions_enabled());
  g->OnHide();
  EXPECT_TRUE(Command(g, NameHashConst("Break"), uint8_t{0}));
  g->OnShow();
  EXPECT_FALSE(g->collisions_enabled());
  EXPECT_EQ(g->broken, 1u);
  EXPECT_EQ(g->collision_off_reasons(), app::actor::Actor::kCollisionOffBroken) << "the actor's reason 4";
  Command(g, NameHashConst("SetCollision"), uint16_t{0});  // off by command (2), world collision too
  EXPECT_EQ(g->collision_off_reasons(), 6u);
  Command(g, NameHashConst("Restore"));
  EXPECT_TRUE(g->collisions_enabled());
  EXPECT_EQ(g->broken, 0u);
  EXPECT_EQ(g->collision_off_reasons(), 0u) << "reasons 2 and 4 cleared";
  // Break keeping the world collision leaves it on.
  Command(g, NameHashConst("Break"), uint8_t{1});
  EXPECT_TRUE(g->collisions_enabled());
}

TEST_F(GimmickTest, StatusTakesHitsOncePerFrame) {
  Gimmick* g = Make(0x10);
  app::actor::GimmickStatus* s = g->gimmick_status();
  ASSERT_NE(s, nullptr);
  s->owner_id = 77;
  app::actor::AttackCollisionParam other;
  other.damage = 30;
  other.target_actor_id = 78;
  EXPECT_FALSE(s->AcceptHit(nullptr, &other, nullptr)) << "aimed at another actor";
  EXPECT_FALSE(s->AcceptHit(s, &other, nullptr)) << "its own attack";
  app::actor::AttackCollisionParam hit;
  hit.damage = 30;
  hit.hit_scale = 1.5f;
  EXPECT_TRUE(s->AcceptHit(nullptr, &hit, nullptr));
  EXPECT_TRUE(s->AcceptHit(nullptr, &hit, nullptr));
  EXPECT_EQ(s->hit_points.current, 100) << "damage waits for the commit";
  s->CommitHits();
  EXPECT_EQ(s->result().hit, 1u);
  EXPECT_EQ(s->hit_points.current, 10);
  EXPECT_TRUE(Condition(g, NameHashConst("HitPointRatio"), RatioArgs{NameHashConst("LESS"), 0.2f}));
  EXPECT_FALSE(Condition(g, NameHashConst("HitPointRatio"), RatioArgs{NameHashConst("GREATER"), 0.2f}));
  EXPECT_FALSE(Condition(g, NameHashConst("HitPointRatio"), RatioArgs{NameHashConst("SOME"), 0.2f}));
  EXPECT_FALSE(g->TestCondition(kGimmick, NameHashConst("IsBroken"), nullptr, 0));
  hit.damage = 1000000;
  s->AcceptHit(nullptr, &hit, nullptr);
  s->CommitHits();
  EXPECT_TRUE(g->TestCondition(kGimmick, NameHashConst("IsBroken"), nullptr, 0));
  s->CommitHits();
  EXPECT_EQ(s->result().hit, 0u) << "no hit the next frame";
  Command(g, NameHashConst("Restore"));
  EXPECT_EQ(s->hit_points.current, 100);
  // Without a status neither condition holds.
  Gimmick* plain = Make(0x11);
  EXPECT_FALSE(plain->TestCondition(kGimmick, NameHashConst("IsBroken"), nullptr, 0));
  EXPECT_FALSE(Condition(plain, NameHashConst("HitPointRatio"), RatioArgs{NameHashConst("LESS"), 2.0f}));
}

TEST_F(GimmickTest, DrawCategorySettingKeepsUnlistedNames) {
  Gimmick* g = Make(0x10);
  EXPECT_EQ(g->GetDrawCategory(), 224u);
  const uint32_t enemy = NameHashConst("Enemy");
  g->OnParamMessage(NameHashConst("DrawCategorySetting"), &enemy, 4);
  EXPECT_EQ(g->GetDrawCategory(), 160u);
  const uint32_t other = NameHashConst("Elsewhere");
  g->OnParamMessage(NameHashConst("DrawCategorySetting"), &other, 4);
  EXPECT_EQ(g->GetDrawCategory(), 160u);
}

TEST_F(GimmickTest, TwoChunksShareOneGimmickAndTakeTheirBlocksBack) {
  app::game::GimmickMap map(nullptr, qor::memory::GlobalAllocator(), 64);
  GroupBlock& a = groups_.emplace_back();
  GroupBlock& b = groups_.emplace_back();
  GroupBlock& c = groups_.emplace_back();
  GimmickSpawnData d;
  d.placement_id = 9;
  d.type_id = 0x11;
  d.groups = {&a};
  ASSERT_TRUE(map.Register(1, 9, d, 1));
  d.groups = {&b};
  ASSERT_TRUE(map.Register(1, 9, d, 1));  // merged while still pending
  EXPECT_EQ(map.Generate(256), 0u);
  EXPECT_EQ(a.member_count, 1u);
  EXPECT_EQ(b.member_count, 1u);
  d.groups = {&c};
  ASSERT_TRUE(map.Register(1, 9, d, 1));  // merged into the live gimmick
  EXPECT_EQ(c.member_count, 1u);
  EXPECT_EQ(c.min_step, 0);
  Gimmick* live = nullptr;
  map.WithSpawned(9, [&](Gimmick* g) { live = g; });
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->asset_group.size(), 3u);
  app::game::UnregisterGimmick(&map, 9, &a);
  app::game::UnregisterGimmick(&map, 9, &c);
  map.DrainRemovals();
  EXPECT_TRUE(map.Contains(9));
  EXPECT_EQ(a.member_count, 0u);
  EXPECT_EQ(c.member_count, 0u);
  EXPECT_EQ(c.min_step, 4) << "the gimmick was c's slowest";
  EXPECT_EQ(live->asset_group.size(), 1u);
  app::game::UnregisterGimmick(&map, 9, &b);
  map.DrainRemovals();
  EXPECT_FALSE(map.Contains(9));
  EXPECT_EQ(b.member_count, 0u);
  EXPECT_EQ(app::game::FindGimmickActorId(&map, 9), 0u);
}

TEST_F(GimmickTest, InteractableQueryListsAndChoosesTheNearestAllowed) {
  core::EntitySystem system(nullptr);
  core::EntitySystem::SetInstance(&system);
  auto place = [&](uint32_t type, float x, float z) {
    Gimmick* g = Make(type);
    const float p[3] = {x, 0.0f, z};
    core::SetActorPosition(g, p);
    g->RemoveDisableFlags(core::kReasonNotActivated | core::kReasonOutOfRange);
    return g;
  };
  Gimmick* ahead = place(0x11, 0.0f, 3.0f);   // kind 3, straight ahead
  Gimmick* behind = place(0x11, 0.0f, -1.0f);  // nearer, but behind the facing
  Gimmick* far = place(0x10, 0.0f, 8.0f);     // kind 1, beyond its access range
  Command(far, NameHashConst("SetAccessParams"), AccessArgs{0, 4.0f, 0.0f, 0});
  Gimmick* off = place(0x11, 0.0f, 1.0f);
  off->interaction_enable = 0;
  Gimmick* outside = place(0x11, 0.0f, 200.0f);
  Gimmick* const list[] = {behind, far, ahead, off, outside};
  const float origin[3] = {0, 0, 0};
  const float facing[3] = {0, 0, 1};
  app::game::InteractableGimmickRecord records[40];
  uint32_t count = 0;
  qor::memory::LinearAllocator scratch;
  const uint32_t best =
      app::game::FindInteractableGimmicks(list, 5, records, 40, &count, origin, 100.0f, 0.5f, facing, &scratch);
  EXPECT_EQ(best, core::AcquireActorId(ahead));
  ASSERT_EQ(count, 3u) << "enabled and within the radius";
  EXPECT_FLOAT_EQ(records[0].d2, 1.0f) << "nearest first";
  EXPECT_FLOAT_EQ(records[1].position[2], 3.0f);
  EXPECT_EQ(records[2].kind, 1u);
  EXPECT_EQ(app::game::FindInteractableGimmicks(list, 5, records, 2, &count, origin, 100.0f, 0.5f, facing, &scratch),
            core::AcquireActorId(ahead));
  ASSERT_EQ(count, 2u) << "the capacity keeps the nearest";
  EXPECT_FLOAT_EQ(records[1].d2, 9.0f);
  // Standing on a gimmick takes it whatever the facing; a taken reward is not listed.
  const float on_behind[3] = {0.0f, 0.0f, -1.0f};
  const float away[3] = {0, 0, -1};
  behind->reward_taken = 1;
  EXPECT_EQ(app::game::FindInteractableGimmicks(list, 5, records, 40, &count, on_behind, 100.0f, 0.5f, away, &scratch),
            core::AcquireActorId(behind));
  EXPECT_EQ(count, 2u);
  // By action id: only the type with action archive 0x200, within the sphere and capacity.
  Gimmick* found[2] = {};
  EXPECT_EQ(app::game::FindGimmicksByActionId(list, 5, found, 2, origin, 10.0f, 0x200), 1u);
  EXPECT_EQ(found[0], far);
  EXPECT_EQ(app::game::FindGimmicksByActionId(list, 5, found, 2, origin, 5.0f, 0x200), 0u);
  EXPECT_EQ(app::game::FindGimmicksByActionId(list, 5, found, 2, origin, 100.0f, 0), 2u) << "capacity 2 of 4";
  // The behaviours' finder: a piece's group is its placement variant; no field finds none.
  app::game::StageGimmickFinder finder(nullptr);
  app::actor::Actor* picked[2] = {};
  EXPECT_EQ(finder.FindGimmicksByActionId(0x200, origin, 100.0f, picked, 2), 0u);
  far->variant = 1;
  far->broken = 1;
  EXPECT_EQ(finder.GetGimmickGroup(far), 1);
  EXPECT_TRUE(finder.IsGimmickBroken(far));
  EXPECT_FALSE(finder.IsGimmickBroken(ahead));
  app::actor::Actor plain("plain", false);
  EXPECT_EQ(finder.GetGimmickGroup(&plain), 0);
  EXPECT_FALSE(finder.IsGimmickBroken(&plain));
  gimmicks_.clear();
  core::EntitySystem::SetInstance(nullptr);
}

}  // namespace
}  // namespace stage_test
