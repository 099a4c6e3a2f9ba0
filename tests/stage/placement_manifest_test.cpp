// The sample data's placement and gimmick manifests: enemy groups, move routes and gimmick
// machines land in the files of the chunk that holds them, and bad statements are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/core/estm_image.h"
#include "formats/gimmick_set_writer.h"
#include "formats/stage_placement_writer.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace stage_test {
namespace {

const formats::StageFile* FindFile(const std::vector<formats::StageFile>& files, const std::string& suffix,
                                   const std::string& dir_part) {
  for (const formats::StageFile& f : files)
    if (f.path.find(dir_part) != std::string::npos && f.path.size() >= suffix.size() &&
        f.path.compare(f.path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return &f;
  return nullptr;
}

TEST(PlacementManifest, EnemyGroupsAndRoutesGoToTheChunkThatHoldsThem) {
  const char* text =
      "stage 0x5\nchunks 2 1 1\nchunk_size 128 64 128\nmission 0\nnavmesh_tiles 0\n"
      "enemy_group 0x91 40 0 -12 10 30\n"
      "enemy 0x91 1 43 0 -12 0.5 0x9101 86\n"
      "route 0x9101 43 0 -12 37 0 -12\n";
  formats::StagePlacementDesc desc;
  std::string error;
  ASSERT_TRUE(formats::ParseStagePlacementManifest(text, &desc, &error)) << error;
  const std::vector<formats::StageFile> files = formats::BuildStagePlacementFiles(desc);
  // Chunk x 1 spans 0..128 of the 256-wide stage centred on the origin.
  std::vector<const formats::StageFile*> enemies, routes;
  for (const formats::StageFile& f : files) {
    if (f.path.find("_enemy.enlc") != std::string::npos) enemies.push_back(&f);
    if (f.path.find("_move_route.mrlc") != std::string::npos) routes.push_back(&f);
  }
  ASSERT_EQ(enemies.size(), 2u);
  ASSERT_EQ(routes.size(), 2u);
  formats::EnemyGroupSpec group;
  group.id = 0x91;
  group.centre[0] = 40, group.centre[2] = -12;
  group.activation[0] = 10, group.deactivation[0] = 30;
  group.members[0].character_id = 1;
  group.members[0].position[0] = 43, group.members[0].position[2] = -12;
  group.members[0].yaw = 0.5f;
  group.members[0].route_id = 0x9101;
  group.members[0].calm_graph = group.members[0].pursuit_graph = 86;
  EXPECT_EQ(std::string(enemies[0]->bytes.begin(), enemies[0]->bytes.end()).rfind("enemies of ", 0), 0u)
      << "the west chunk has none";
  EXPECT_EQ(enemies[1]->bytes, formats::BuildEnlc({group}));
  const formats::MoveRouteSpec route{0x9101, false, {{43, 0, -12, 0}, {37, 0, -12, 0}}};
  EXPECT_EQ(routes[1]->bytes, formats::BuildMrlc({route}));
  EXPECT_EQ(std::string(routes[0]->bytes.begin(), routes[0]->bytes.end()).rfind("routes of ", 0), 0u);

  const char* bad[] = {
      "enemy 0x91 1 0 0 0 0 0 86\n",                            // no such group
      "enemy_group 0x91 0 0 0 10 30\n",                         // a group without members
      "enemy_group 0x91 0 0 0 10 5\nenemy 0x91 1 0 0 0 0 0 86\n",  // leaves before it comes
      "enemy_group 0x91 0 0 0 10 30\nenemy 0x91 0 0 0 0 0 0 86\n",  // no character
      "route 0x9101 1 0 1\n",                                   // one point
      "route 0x9101 1 0 1 2 0\n",                               // a cut point
  };
  for (const char* b : bad) {
    formats::StagePlacementDesc ignored;
    EXPECT_FALSE(formats::ParseStagePlacementManifest(b, &ignored, &error)) << b;
  }
}

TEST(PlacementManifest, AGimmickActionTakesTheStatesAndTransitionsGiven) {
  const char* text =
      "stage 1\nchunks 1 1 1\naction 0x26\n"
      "state 0x26 1 SetAccessParams 0 f:3 f:0 0\nstate 0x26 2 StartAccessLock\nstate 0x26 3 TakeReward\n"
      "next 0x26 1 2 interaction:requested\nnext 0x26 2 3 IsAccessLockComplete\naction 0x27\n";
  formats::GimmickSetDesc desc;
  std::string error;
  ASSERT_TRUE(formats::ParseGimmickSetManifest(text, &desc, &error)) << error;
  std::vector<formats::StageFile> files = formats::BuildGimmickSetFiles(desc);
  struct Case {
    const char* dir;
    uint32_t states, arguments;
  } cases[] = {{"00000026", 3, 2}, {"00000027", 1, 0}};
  for (const Case& c : cases) {
    auto* file = const_cast<formats::StageFile*>(FindFile(files, "action.qarc", c.dir));
    ASSERT_NE(file, nullptr) << c.dir;
    qor::util::ArchiveReader archive;
    ASSERT_TRUE(archive.Open(file->bytes.data(), file->bytes.size()));
    uint32_t size = 0;
    void* machine = archive.FindByKey(3, &size);
    ASSERT_NE(machine, nullptr);
    core::EstmImage image;
    ASSERT_TRUE(image.Load(machine, size)) << c.dir;
    EXPECT_EQ(image.state_count(), c.states) << c.dir;
    EXPECT_EQ(image.initial_state(), 1u) << c.dir;
    EXPECT_EQ(image.argument_count(), c.arguments) << c.dir;
    if (c.arguments != 0) {
      // The commands' category, then the first condition's own one.
      EXPECT_EQ(image.Argument(0), qor::util::NameHash("gimmick"));
      EXPECT_EQ(image.Argument(1), qor::util::NameHash("interaction"));
      const uint8_t* transition = core::estm::Transitions(image.Record(0));
      ASSERT_EQ(core::estm::ConditionCount(transition), 1u);
      const uint8_t* condition = transition + core::kEstmTransitionHead;
      EXPECT_EQ(core::estm::ConditionHash(condition), qor::util::NameHash("requested"));
      EXPECT_EQ(core::estm::ConditionArgument(condition), 1);
      transition = core::estm::Transitions(image.Record(1));
      EXPECT_EQ(core::estm::ConditionArgument(transition + core::kEstmTransitionHead), 0) << "a gimmick condition";
    }
  }
  const char* bad[] = {
      "state 0x26 1\n",                                          // no such action
      "action 0x26\nstate 0x26 2\nstate 0x26 1\n",               // ids descend
      "action 0x26\nstate 0x26 1\nnext 0x26 1 2 IsBroken\n",     // no state 2
      "action 0x26\nstate 0x26 1 TakeReward f:x\n",              // a bad word
      "action 0x26\nstate 0x26 1\nstate 0x26 2\nnext 0x26 1 2 :requested\n",  // no category
      "action 0x26\nstate 0x26 1\nstate 0x26 2\nnext 0x26 1 2 interaction:\n",  // no condition
  };
  for (const char* b : bad) {
    formats::GimmickSetDesc ignored;
    EXPECT_FALSE(formats::ParseGimmickSetManifest(b, &ignored, &error)) << b;
  }
}

}  // namespace
}  // namespace stage_test
