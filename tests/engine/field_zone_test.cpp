#include <gtest/gtest.h>

#include <cstring>

#include "field_fixture.h"

namespace zk::field_test {
namespace {

// 16 chunks of 10 units along x, one along y and z: the grid spans x 0..160.
FieldZoneDescription LineZone(uint32_t id = 1, uint32_t range5 = 0) {
  const int32_t centre[3] = {80, 5, 5};
  const uint32_t extent[3] = {160, 10, 10};
  const uint32_t ranges[6] = {60, 50, 40, 30, 20, range5};
  const uint16_t size[3] = {10, 10, 10};
  const uint16_t count[3] = {16, 1, 1};
  return MakeZone(id, centre, extent, ranges, size, count);
}

TEST(FieldZone, DescriptionIsReadLittleEndianAndBadZonesAreRefused) {
  uint8_t image[FieldZoneDescription::kSize] = {};
  image[12] = 0x34;
  image[13] = 0x12;  // id 0x1234
  image[16] = 0xFE;
  image[17] = image[18] = image[19] = 0xFF;  // centre x -2
  image[40] = 7;                             // range 0
  image[64] = 0x00;
  image[65] = 0x01;  // chunk size x 256
  image[70] = 3;     // chunk count x
  FieldZoneDescription d;
  ASSERT_TRUE(FieldZoneDescription::Read(image, sizeof(image), &d));
  EXPECT_EQ(d.zone_id, 0x1234u);
  EXPECT_EQ(d.centre[0], -2);
  EXPECT_EQ(d.range[0], 7u);
  EXPECT_EQ(d.chunk_size[0], 256u);
  EXPECT_EQ(d.chunk_count[0], 3u);
  EXPECT_FALSE(FieldZoneDescription::Read(image, sizeof(image) - 1, &d));

  struct Case {
    const char* what;
    void (*spoil)(FieldZoneDescription&);
  };
  const Case cases[] = {
      {"id 0", [](FieldZoneDescription& z) { z.zone_id = 0; }},
      {"chunk size 0", [](FieldZoneDescription& z) { z.chunk_size[1] = 0; }},
      {"chunk count 0", [](FieldZoneDescription& z) { z.chunk_count[2] = 0; }},
  };
  for (const Case& c : cases) {
    FieldFixture f;
    FieldZoneDescription bad = LineZone();
    c.spoil(bad);
    EXPECT_FALSE(f.field.AddZone(bad)) << c.what;
    EXPECT_TRUE(f.field.zones().empty()) << c.what;
  }
  {
    // A window of more cells than a zone may hold leaves the zone out.
    FieldFixture huge;
    FieldZoneDescription d = LineZone(9);
    for (int a = 0; a < 3; ++a) {
      d.chunk_count[a] = a == 1 ? 1 : 4097;
      d.chunk_size[a] = 1;
    }
    d.range[0] = 0xFFFFFFFFu;
    EXPECT_FALSE(huge.field.AddZone(d));
  }
  FieldFixture f;
  EXPECT_TRUE(f.field.AddZone(LineZone(5)));
  EXPECT_FALSE(f.field.AddZone(LineZone(5))) << "an existing id";
  EXPECT_EQ(f.field.zones().count(), 1u);
  EXPECT_FALSE(f.field.RemoveZone(6));
  EXPECT_TRUE(f.field.RemoveZone(5));
  EXPECT_EQ(f.field.FindZone(5), nullptr);
}

TEST(FieldZone, ClimbsOneLevelPerUpdateWaitingForEachPollAndFallsBackWhenTheFocusLeaves) {
  FieldFixture f;
  ASSERT_TRUE(f.field.AddZone(LineZone()));
  f.Focus(83, 5, 5);
  f.Run(1);  // the first update only initialises
  TestZone* z = f.zone(1);
  EXPECT_EQ(z->level(), 0);
  f.gates.zone_polls = false;
  f.Run(1);
  EXPECT_EQ(z->level(), 1);
  EXPECT_FALSE(f.field.flags() & Field::kAllStepsDone);
  f.Run(3);
  EXPECT_EQ(z->level(), 1) << "waits for its poll";
  f.gates.zone_polls = true;
  f.Run(1);  // the poll answers; the next step follows on the next update
  EXPECT_EQ(z->level(), 1);
  int expected = 1;
  for (int i = 0; i < 3; ++i) {
    f.Run(1);
    EXPECT_EQ(z->level(), ++expected);
  }
  f.Run(2);
  EXPECT_EQ(z->level(), 4);
  EXPECT_EQ(z->enters, 4);
  EXPECT_TRUE(f.field.flags() & Field::kAllStepsDone);

  f.Focus(500, 5, 5);  // outside the zone's bounds
  f.Run(1);
  EXPECT_EQ(z->level(), 3);
  f.Run(5);
  EXPECT_EQ(z->level(), 2);
}

TEST(FieldZone, SmallFocusMovesChangeNothing) {
  FieldFixture f;
  ASSERT_TRUE(f.field.AddZone(LineZone()));
  f.Focus(83, 5, 5);
  f.Run(12);
  const uint32_t hash = f.field.focus_hash();
  TestZone* z = f.zone(1);
  f.Focus(83.005f, 5.005f, 4.995f);
  EXPECT_FALSE(f.field.flags() & Field::kFocusChanged);
  EXPECT_EQ(f.field.focus_hash(), hash);
  f.Run(1);
  EXPECT_FLOAT_EQ(z->focus()[0], 83.0f);

  f.Focus(83.02f, 5, 5);
  EXPECT_TRUE(f.field.flags() & Field::kFocusChanged);
  EXPECT_NE(f.field.focus_hash(), hash);
  f.Run(1);
  EXPECT_FLOAT_EQ(z->focus()[0], 83.02f);
  EXPECT_FLOAT_EQ(z->previous_focus()[0], 83.0f);
}

TEST(FieldZone, RangesGiveLevelsWithHysteresisAtLevelThree) {
  FieldFixture f;
  ASSERT_TRUE(f.field.AddZone(LineZone()));
  f.Focus(83, 5, 5);
  f.Run(20);
  // Range 5 = 0: only the cell under the focus reaches 4; range 4 cells 6..10 reach 3;
  // the ring of range 3 (5 and 11) was reached from outside and stays at 2. Chunks
  // exist only where range 1 has been.
  const int at_83[16] = {-1, -1, -1, 1, 2, 2, 3, 3, 4, 3, 3, 2, 2, 1, -1, -1};
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(f.chunk_level(1, x), at_83[x]) << "cell " << x;

  f.Focus(93, 5, 5);
  f.Run(20);
  // Cell 6 left range 4 but stays inside range 3: it keeps 3. Cell 12 came from outside: 2.
  const int at_93[16] = {-1, -1, -1, 1, 1, 2, 3, 3, 3, 4, 3, 3, 2, 2, 1, -1};
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(f.chunk_level(1, x), at_93[x]) << "cell " << x;
}

TEST(FieldZone, AMovingWindowKeepsItsSurvivingChunks) {
  FieldFixture f;
  ASSERT_TRUE(f.field.AddZone(LineZone()));
  f.Focus(83, 5, 5);
  f.Run(20);
  FieldChunk* kept = f.chunk(1, 8, 0, 0);
  ASSERT_NE(kept, nullptr);
  f.Focus(103, 5, 5);  // window 2..14 -> 4..15 (clamped)
  f.Run(1);
  EXPECT_EQ(f.chunk(1, 8, 0, 0), kept) << "a surviving chunk keeps its cell";
  EXPECT_EQ(kept->cell()[0], 8u);
  EXPECT_EQ(f.chunk(1, 3, 0, 0), nullptr);

}

TEST(FieldZone, AJumpWhoseWindowMissesTheOldOneAdoptsTheNewWindow) {
  FieldFixture f;
  const int32_t centre[3] = {80, 5, 5};
  const uint32_t extent[3] = {160, 10, 10};
  const uint32_t ranges[6] = {30, 25, 20, 15, 10, 0};  // a window of 7 cells
  const uint16_t size[3] = {10, 10, 10};
  const uint16_t count[3] = {16, 1, 1};
  ASSERT_TRUE(f.field.AddZone(MakeZone(1, centre, extent, ranges, size, count)));
  f.Focus(133, 5, 5);
  f.Run(20);
  EXPECT_EQ(f.chunk_level(1, 13), 4);
  EXPECT_EQ(f.zone(1)->range_slot(0).box.min[0], 10u);
  f.Focus(3, 5, 5);
  f.Run(20);
  const FieldCellBox& window = f.zone(1)->range_slot(0).box;
  EXPECT_EQ(window.min[0], 0u);
  EXPECT_EQ(window.max[0], 3u);
  EXPECT_EQ(f.chunk_level(1, 0), 4);
  EXPECT_EQ(f.chunk_level(1, 1), 3);
  for (uint32_t x = 0; x < 3; ++x) {
    FieldChunk* c = f.chunk(1, x, 0, 0);
    ASSERT_NE(c, nullptr) << x;
    EXPECT_EQ(c->cell()[0], x);
  }
  EXPECT_EQ(f.gates.chunks_created - f.gates.chunks_destroyed, 3);
}

TEST(FieldZone, AWindowAsLargeAsTheZoneNeverDestroysChunksByMoving) {
  FieldFixture f;
  const int32_t centre[3] = {20, 5, 5};
  const uint32_t extent[3] = {40, 10, 10};
  const uint32_t ranges[6] = {100, 100, 40, 30, 20, 0};
  const uint16_t size[3] = {10, 10, 10};
  const uint16_t count[3] = {4, 1, 1};
  ASSERT_TRUE(f.field.AddZone(MakeZone(1, centre, extent, ranges, size, count)));
  f.Focus(5, 5, 5);
  f.Run(10);
  for (float x : {15.0f, 25.0f, 35.0f, 5.0f}) {
    f.Focus(x, 5, 5);
    f.Run(3);
    EXPECT_EQ(f.gates.chunks_destroyed, 0);
  }
  EXPECT_EQ(f.gates.chunks_created, 4);
}

TEST(FieldZone, HeldZonesDropToTwoAndAreSkippedByFindZoneAt) {
  FieldFixture f;
  ASSERT_TRUE(f.field.AddZone(LineZone()));
  f.Focus(83, 5, 5);
  f.Run(12);
  TestZone* z = f.zone(1);
  const float p[3] = {83, 5, 5};
  EXPECT_EQ(f.field.FindZoneAt(p, p), z);
  z->set_hold_requested(true);
  EXPECT_EQ(f.field.FindZoneAt(p, p), nullptr);
  f.Run(6);
  EXPECT_EQ(z->level(), 2);
  z->set_hold_requested(false);
  f.Run(6);
  EXPECT_EQ(z->level(), 4);
}

TEST(FieldZone, RetainZonesRemovesTheUnlistedAndNotificationsReachEveryChunk) {
  FieldFixture f;
  for (uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(f.field.AddZone(LineZone(id)));
  f.Focus(83, 5, 5);
  f.Run(12);
  int chunks = 0;
  f.zone(1)->ForEachChunk([&](FieldChunk*) { ++chunks; });
  ASSERT_GT(chunks, 0);
  int one = 1;
  f.field.NotifyChunks(&one);
  EXPECT_EQ(f.gates.notified, 3 * chunks) << "the same chunks in each of three equal zones";
  f.field.NotifyChunksRemoval(&one);
  EXPECT_EQ(f.gates.notified, 0);
  EXPECT_FALSE(f.field.IsAnyChunkBusy());
  f.gates.busy = true;
  EXPECT_TRUE(f.field.IsAnyChunkBusy());

  const uint32_t keep[2] = {3, 1};
  EXPECT_TRUE(f.field.RetainZones(keep, 2));
  EXPECT_EQ(f.field.FindZone(2), nullptr);
  EXPECT_NE(f.field.FindZone(1), nullptr);
  EXPECT_FALSE(f.field.RetainZones(keep, 2));
  EXPECT_TRUE(f.field.RemoveAllZones());
  EXPECT_TRUE(f.field.zones().empty());
  EXPECT_EQ(f.gates.chunks_created, f.gates.chunks_destroyed);
}

}  // namespace
}  // namespace zk::field_test
