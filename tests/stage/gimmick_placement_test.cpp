// Gimmick placement tables read from writer-built images: counts trusted only as far as
// the records go, fields at their offsets, spawn data placed in the zone, and the extra
// placements' ids.
#include <gtest/gtest.h>

#include "formats/gimmick_placement_writer.h"
#include "stage/gimmicks/gimmick_placement_table.h"

namespace stage_test {
namespace {

using namespace app::game;

TEST(GimmickPlacementTable, CountsAreHeldToTheRecords) {
  std::vector<formats::GimmickPlacementDesc> records(600);
  for (uint32_t i = 0; i < records.size(); ++i) records[i].placement_id = 1000 + i;
  const std::vector<uint8_t> full = formats::BuildGimmickPlacementTable(records);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool ok;
    uint32_t count;
  };
  std::vector<uint8_t> truncated(full.begin(), full.begin() + 8 + 120 * 10 + 119);
  std::vector<uint8_t> bad_magic = full;
  bad_magic[0] = 'x';
  const Case cases[] = {
      {"full", full, true, 600},
      {"truncated in record 10", truncated, true, 10},
      {"count past the records", formats::BuildGimmickPlacementTable(records, 0xFFFFFFFF), true, 600},
      {"count 0", formats::BuildGimmickPlacementTable(records, 0), false, 0},
      {"no magic", bad_magic, false, 0},
      {"header only cut", std::vector<uint8_t>(full.begin(), full.begin() + 7), false, 0},
  };
  for (const Case& c : cases) {
    GimmickPlacementTable t;
    EXPECT_EQ(ReadGimmickPlacementTable(c.image.data(), c.image.size(), &t), c.ok) << c.what;
    EXPECT_EQ(t.count, c.count) << c.what;
  }
  GimmickPlacementTable t;
  ASSERT_TRUE(ReadGimmickPlacementTable(truncated.data(), truncated.size(), &t));
  EXPECT_EQ(ReadGimmickPlacementRecord(t, 9).placement_id, 1009u);
}

TEST(GimmickPlacementTable, RecordFillsSpawnDataInTheZone) {
  formats::GimmickPlacementDesc d;
  d.placement_id = 7;
  d.type_id = 0x10;
  d.mission_gimmick_id = 0x99;
  d.position[0] = 5;
  d.bounds_min[1] = -1;
  d.bounds_max[2] = 2;
  d.required[2] = 0x300;
  d.forbidden[0] = 0x100;
  d.probability = 0.25f;
  d.game_flag_ids[1] = 0x200;
  d.reward_id = 0x15;
  d.optional = 1;
  d.variant = 2;
  const std::vector<uint8_t> image = formats::BuildGimmickPlacementTable({d});
  GimmickPlacementTable t;
  ASSERT_TRUE(ReadGimmickPlacementTable(image.data(), image.size(), &t));
  const GimmickPlacementRecord r = ReadGimmickPlacementRecord(t, 0);
  EXPECT_EQ(r.required[2], 0x300u);
  EXPECT_EQ(r.forbidden[0], 0x100u);
  EXPECT_FLOAT_EQ(r.probability, 0.25f);
  const float origin[3] = {100, 10, -50};
  app::actor::GimmickStateBlock block;
  app::actor::GimmickSpawnData s;
  const uint8_t extra[3] = {1, 2, 3};
  FillGimmickSpawnData(r, origin, extra, 3, &block, &s);
  EXPECT_EQ(s.groups, (std::vector<app::actor::GimmickStateBlock*>{&block}));
  EXPECT_EQ(s.placement_id, 7u);
  EXPECT_EQ(s.type_id, 0x10u);
  EXPECT_EQ(s.mission_gimmick_id, 0x99u);
  EXPECT_FLOAT_EQ(s.position[0], 105.0f);
  EXPECT_FLOAT_EQ(s.position[2], -50.0f);
  EXPECT_FLOAT_EQ(s.bounds_min[1], 9.0f);
  EXPECT_FLOAT_EQ(s.bounds_max[2], -48.0f);
  EXPECT_FLOAT_EQ(s.scale[1], 1.0f);
  EXPECT_EQ(s.game_flag_ids[1], 0x200u);
  EXPECT_EQ(s.reward_id, 0x15u);
  EXPECT_EQ(s.variant, 2u);
  EXPECT_EQ(s.stencil_mark, 0u) << "optional placements get no stencil mark";
  EXPECT_EQ(s.extra, extra);
  EXPECT_EQ(s.extra_size, 3u);
}

TEST(GimmickPlacementTable, ExtraIdsThatWouldRepeatAreRefused) {
  uint32_t id = 0;
  EXPECT_TRUE(MakeExtraPlacementId(1, 2, 3, 4, &id));
  EXPECT_EQ(id, 0x80000000u + (((1u * 256 + 2) * 16 + 3) * 256) + 4);
  uint32_t other = 0;
  EXPECT_FALSE(MakeExtraPlacementId(1, 2, 2, 260, &other)) << "the 256th extra on";
  EXPECT_EQ(other, id) << "it would take chunk (1, 2, 3)'s id";
  EXPECT_FALSE(MakeExtraPlacementId(0, 0, 16, 0, &other));
  EXPECT_TRUE(MakeExtraPlacementId(0, 0, 15, 255, &other));
}

}  // namespace
}  // namespace stage_test
