#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "effects_sound/placement/sound_placement_file.h"
#include "formats/sound_placement_writer.h"

namespace core {
namespace {

formats::SoundPlacementRecordDesc Record(uint8_t type, uint32_t id) {
  formats::SoundPlacementRecordDesc r;
  r.shape_type = type;
  r.id = id;
  r.desc[0] = static_cast<uint8_t>(id);  // marks the description
  const size_t floats[] = {11, 15, 16};
  for (size_t i = 0; i < floats[type]; ++i) r.parameters.push_back(static_cast<float>(id * 100 + i));
  return r;
}

std::vector<uint8_t> Sample() {
  return formats::BuildSoundPlacement({{26, 0xDEADBEEF}, {Record(0, 3), Record(1, 7), Record(2, 9)}});
}

TEST(SoundPlacementFile, ReadsBanksAndEachShapeWithItsSize) {
  const std::vector<uint8_t> bytes = Sample();
  ASSERT_EQ(bytes.size(), 12u + 8 + 88 + 104 + 108);
  SoundPlacementImage image;
  ASSERT_TRUE(ParseSoundPlacementImage(bytes.data(), bytes.size(), &image));
  EXPECT_EQ(image.bank_ids, (std::vector<uint32_t>{26, 0xDEADBEEF}));
  ASSERT_EQ(image.records.size(), 3u);
  const uint32_t kinds[] = {1, 2, 3};
  const uint32_t ids[] = {3, 7, 9};
  for (size_t i = 0; i < 3; ++i) {
    const SoundCollisionRecord& r = image.records[i];
    EXPECT_EQ(r.shape_kind, kinds[i]);
    EXPECT_EQ(r.id, ids[i]);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(r.desc)[0], ids[i]);
    float first;
    std::memcpy(&first, r.parameters, 4);
    EXPECT_EQ(first, static_cast<float>(ids[i] * 100));
  }
  // The box's last parameter ends the file.
  float margin;
  std::memcpy(&margin, static_cast<const uint8_t*>(image.records[2].parameters) + 60, 4);
  EXPECT_EQ(margin, 915.0f);
}

TEST(SoundPlacementFile, EmptyTablesAreValid) {
  SoundPlacementImage image;
  const auto banks_only = formats::BuildSoundPlacement({{1, 2}, {}});
  ASSERT_TRUE(ParseSoundPlacementImage(banks_only.data(), banks_only.size(), &image));
  EXPECT_EQ(image.bank_ids.size(), 2u);
  EXPECT_TRUE(image.records.empty());
  const auto records_only = formats::BuildSoundPlacement({{}, {Record(2, 1)}});
  ASSERT_TRUE(ParseSoundPlacementImage(records_only.data(), records_only.size(), &image));
  EXPECT_TRUE(image.bank_ids.empty());
  EXPECT_EQ(image.records.size(), 1u);
}

TEST(SoundPlacementFile, MalformedImagesAreRejected) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"wrong magic", [](auto& b) { b[0] = 'x'; }},
      {"wrong version", [](auto& b) { b[4] = 2; }},
      {"header cut", [](auto& b) { b.resize(11); }},
      {"bank table past the end", [](auto& b) { b[8] = 0xFF, b[9] = 0xFF; }},
      {"more records than stored", [](auto& b) { b[10] = 4; }},
      {"last record cut by one byte", [](auto& b) { b.pop_back(); }},
      {"unknown shape type", [](auto& b) { b[12 + 8 + 88] = 3; }},
      {"ids not ascending", [](auto& b) { b[12 + 8 + 88 + 4] = 3; }},
      {"id repeated", [](auto& b) { b[12 + 8 + 88 + 104 + 4] = 7; }},
      {"shape type changed to a longer one", [](auto& b) { b[12 + 8] = 2; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Sample();
    c.damage(bytes);
    SoundPlacementImage image;
    image.bank_ids = {99};
    EXPECT_FALSE(ParseSoundPlacementImage(bytes.data(), bytes.size(), &image)) << c.name;
    EXPECT_TRUE(image.bank_ids.empty() && image.records.empty()) << c.name;
  }
  SoundPlacementImage image;
  EXPECT_FALSE(ParseSoundPlacementImage(nullptr, 100, &image));
}

// Random damage never reads outside the image (the sanitizers watch each read) and every
// accepted record lies wholly inside it.
TEST(SoundPlacementFile, MutatedImagesStayInsideTheirBytes) {
  const std::vector<uint8_t> base = Sample();
  std::mt19937 random(0x5eed);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    // An exact-size heap copy lets the address sanitizer see a read past the end.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    SoundPlacementImage image;
    if (!ParseSoundPlacementImage(exact.data(), exact.size(), &image)) continue;
    for (const SoundCollisionRecord& r : image.records) {
      const auto* end = static_cast<const uint8_t*>(r.parameters) + (SoundPlacementRecordSize(
                                                                         static_cast<uint8_t>(r.shape_kind - 1)) -
                                                                     kSoundPlacementRecordHead);
      ASSERT_LE(end, exact.data() + exact.size());
    }
  }
}

// The text source of the sample disc's placements compiles to areas the reader takes:
// the description carries the sound, the parameter block the shape, and the bounds
// enclose the shape.
TEST(SoundPlacementFile, CompiledSourcesReadBackAndBadOnesNameTheirLine) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(formats::CompileSoundPlacement("# chunk\nbank 0x1a\n"
                                             "point 2 sound 0x64 at 1 2 3 radius 4 6 volume 0.5\n"
                                             "box 5 sound 0xc8 group 3 pitch -100 at 0 0 0 half 3 4 12 margin 2\n",
                                             &bytes, &error))
      << error;
  SoundPlacementImage image;
  ASSERT_TRUE(ParseSoundPlacementImage(bytes.data(), bytes.size(), &image));
  EXPECT_EQ(image.bank_ids, std::vector<uint32_t>{26});
  ASSERT_EQ(image.records.size(), 2u);
  const SoundCollisionRecord& point = image.records[0];
  EXPECT_EQ(point.shape_kind, 1u);
  EXPECT_EQ(point.id, 2u);
  EXPECT_EQ(point.desc->kind, SoundCollisionDesc::kSound);
  EXPECT_EQ(point.desc->sound.sound_id, 0x64u);
  EXPECT_FLOAT_EQ(point.desc->sound.volume, 0.5f);
  SoundCollisionPointParams p;
  std::memcpy(&p, point.parameters, sizeof(p));
  EXPECT_FLOAT_EQ(p.header.position[2], 3.0f);
  EXPECT_FLOAT_EQ(p.header.bounds_min[0], -5.0f);
  EXPECT_FLOAT_EQ(p.header.bounds_max[1], 8.0f);
  EXPECT_FLOAT_EQ(p.outer_radius, 6.0f);
  const SoundCollisionRecord& box = image.records[1];
  EXPECT_EQ(box.shape_kind, 3u);
  EXPECT_EQ(box.desc->group, 3u);
  EXPECT_EQ(box.desc->sound.pitch, -100);
  EXPECT_FLOAT_EQ(box.desc->sound.volume, 1.0f);
  SoundCollisionBoxParams b;
  std::memcpy(&b, box.parameters, sizeof(b));
  EXPECT_FLOAT_EQ(b.half_extents[2], 12.0f);
  EXPECT_FLOAT_EQ(b.margin, 2.0f);
  EXPECT_FLOAT_EQ(b.header.bounds_max[0], 15.0f);  // |(3, 4, 12)| + 2

  const char* bad[] = {
      "bank\n",                                           // no id
      "point 2 sound 1 at 0 0 0\n",                       // no radius
      "box 2 sound 1 at 0 0 0 radius 1 2\n",              // a point's field
      "point 2 sound 1 at 0 0 radius 1 2\n",              // too few values
      "box 2 sound 1 at 0 0 0 half 1 1 x\n",              // not a number
      "point 4 sound 1 at 0 0 0 radius 1 2\npoint 4 sound 1 at 0 0 0 radius 1 2\n",  // ids repeat
      "line 1 sound 1\n",
  };
  for (const char* text : bad) {
    error.clear();
    EXPECT_FALSE(formats::CompileSoundPlacement(text, &bytes, &error)) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << text << ": " << error;
  }
}

}  // namespace
}  // namespace core
