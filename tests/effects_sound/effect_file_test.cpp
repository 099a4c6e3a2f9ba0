#include "effects_sound/effects/effect_file.h"

#include <gtest/gtest.h>

#include <random>

#include "effect_fixture.h"

namespace app::system::test {
namespace {

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

class EffectFileTest : public EffectTest {};

TEST_F(EffectFileTest, BareOffsetTablesFollowEachOther) {
  formats::EffectFileDesc d;
  d.records = {Record(5), Record(9)};
  d.motions = {std::vector<uint8_t>(16, 0xAB)};
  const std::vector<uint8_t> image = formats::BuildEffectFile(d);
  // Effect offsets at 32 and 36, the single motion offset at 40.
  EXPECT_EQ(ReadU32(image, 32), 44u);
  EXPECT_EQ(ReadU32(image, 36), 44u + 672u);
  const uint32_t motion = ReadU32(image, 40);
  EffectFile file;
  ASSERT_TRUE(file.Load(image.data(), image.size(), nullptr));
  EXPECT_EQ(file.record_count(), 2u);
  EXPECT_EQ(file.GetMotion(0).data, image.data() + motion);
  EXPECT_EQ(file.GetMotion(-1).data, nullptr);
  EXPECT_EQ(file.GetMotion(1).data, nullptr);
}

TEST_F(EffectFileTest, WrappedFileTakesImagesFromEntriesInTableOrder) {
  formats::EffectFileDesc d;
  d.records = {Record(1)};
  d.textures = {SolidTexture(), SolidTexture()};
  d.models = {std::vector<uint8_t>(32, 1)};
  d.motions = {std::vector<uint8_t>(48, 2)};
  std::vector<uint8_t> image = formats::BuildWrappedEffectFile(d);
  qor::util::ArchiveReader reader;
  ASSERT_TRUE(reader.Attach(image.data(), image.size()));
  EffectFile file;
  ASSERT_TRUE(file.Load(image.data(), image.size(), nullptr));
  EXPECT_NE(file.GetTexture(0), nullptr);
  EXPECT_NE(file.GetTexture(1), nullptr);
  EXPECT_EQ(file.GetModel(0).data, reader.GetEntryData(3));
  EXPECT_EQ(file.GetModel(0).size, 32u);
  EXPECT_EQ(file.GetMotion(0).data, reader.GetEntryData(4));
  EXPECT_EQ(file.GetMotion(0).size, 48u);
}

TEST_F(EffectFileTest, FindRecordIsABinarySearchOverSortedIds) {
  formats::EffectFileDesc d;
  d.records = {Record(5), Record(9), Record(12), Record(0xFFFFFFF0u)};
  const std::vector<uint8_t> image = formats::BuildEffectFile(d);
  EffectFile file;
  ASSERT_TRUE(file.Load(image.data(), image.size(), nullptr));
  const struct {
    uint32_t id;
    int index;
  } cases[] = {{9, 1}, {5, 0}, {12, 2}, {0xFFFFFFF0u, 3}, {10, -1}, {0, -1}, {0xFFFFFFFFu, -1}};
  for (const auto& c : cases) {
    const EffectRecord* r = file.FindRecord(c.id);
    if (c.index < 0) {
      EXPECT_EQ(r, nullptr) << c.id;
    } else {
      EXPECT_EQ(r, file.records() + c.index) << c.id;
    }
  }
}

TEST_F(EffectFileTest, ExternalImagesFlagLoadsRecordsOnly) {
  formats::EffectFileDesc d;
  d.records = {Record(3)};
  d.textures = {SolidTexture()};
  d.models = {std::vector<uint8_t>(16, 1)};
  d.motions = {std::vector<uint8_t>(16, 2)};
  d.flags = 1;
  const std::vector<uint8_t> image = formats::BuildEffectFile(d);
  EffectFile file;
  ASSERT_TRUE(file.Load(image.data(), image.size(), nullptr));
  EXPECT_NE(file.FindRecord(3), nullptr);
  EXPECT_EQ(file.GetTexture(0), nullptr);
  EXPECT_EQ(file.GetModel(0).data, nullptr);
  EXPECT_EQ(file.GetMotion(0).data, nullptr);
}

TEST_F(EffectFileTest, RecordIndicesOutsideTheirTablesBecomeNone) {
  EffectRecordBytes r = Record(1);
  formats::SetEffectI32(r, kTexture, 1);  // one texture: index 1 names nothing
  formats::SetEffectI32(r, kModel, -7);
  formats::SetEffectI32(r, kMotion, 0);   // no motions
  formats::SetEffectI32(r, kGridColumns, 0);
  formats::SetEffectI32(r, kGridRows, -3);
  formats::SetEffectI32(r, kKind, 12);
  formats::SetEffectI32(r, kRenderKind, 0);
  EffectRecordBytes good = Record(2);
  formats::SetEffectI32(good, kTexture, 0);
  formats::SetEffectI32(good, kGridColumns, 4);
  formats::SetEffectI32(good, kRenderKind, 0);
  formats::EffectFileDesc d;
  d.records = {r, good};
  d.textures = {SolidTexture()};
  const std::vector<uint8_t> image = formats::BuildEffectFile(d);
  EffectFile file;
  ASSERT_TRUE(file.Load(image.data(), image.size(), nullptr));
  const EffectRecord& a = *file.FindRecord(1);
  EXPECT_EQ(a.texture_index, -1);
  EXPECT_EQ(a.model_index, -1);
  EXPECT_EQ(a.motion_index, -1);
  EXPECT_EQ(a.grid_columns, 1);
  EXPECT_EQ(a.grid_rows, 1);
  EXPECT_EQ(a.render_kind, -1);
  const EffectRecord& b = *file.FindRecord(2);
  EXPECT_EQ(b.texture_index, 0);
  EXPECT_EQ(b.grid_columns, 4);
  EXPECT_EQ(b.render_kind, 0);
}

TEST_F(EffectFileTest, MalformedImagesLoadNothing) {
  formats::EffectFileDesc d;
  d.records = {Record(1), Record(2)};
  d.textures = {SolidTexture()};
  d.motions = {std::vector<uint8_t>(8, 0)};
  const std::vector<uint8_t> bare = formats::BuildEffectFile(d);
  const std::vector<uint8_t> wrapped = formats::BuildWrappedEffectFile(d);
  using Patch = void (*)(std::vector<uint8_t>&);
  const struct {
    const char* name;
    bool use_wrapped;
    Patch patch;
  } cases[] = {
      {"short header", false, [](std::vector<uint8_t>& b) { b.resize(31); }},
      {"bad magic", false, [](std::vector<uint8_t>& b) { b[0] = 'x'; }},
      {"negative count", false, [](std::vector<uint8_t>& b) { PutU32(b, 16, 0xFFFFFFFFu); }},
      {"tables past the end", false, [](std::vector<uint8_t>& b) { PutU32(b, 28, 0x40000000u); }},
      {"record past the end", false, [](std::vector<uint8_t>& b) { PutU32(b, 36, uint32_t(b.size()) - 671); }},
      {"record offset negative", false, [](std::vector<uint8_t>& b) { PutU32(b, 32, 0x80000000u); }},
      {"texture offset past the end", false, [](std::vector<uint8_t>& b) { PutU32(b, 40, uint32_t(b.size())); }},
      {"texture image truncated", false, [](std::vector<uint8_t>& b) { b.resize(b.size() - 20); }},
      {"motion offset huge", false, [](std::vector<uint8_t>& b) { PutU32(b, 44, 0xFFFFFFF0u); }},
      {"archive entry count short", true, [](std::vector<uint8_t>& b) { PutU32(b, 12, 2); }},
      {"archive truncated", true, [](std::vector<uint8_t>& b) { b.resize(40); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = c.use_wrapped ? wrapped : bare;
    c.patch(image);
    EffectFile file;
    EXPECT_FALSE(file.Load(image.data(), image.size(), nullptr)) << c.name;
    EXPECT_FALSE(file.loaded()) << c.name;
    EXPECT_EQ(file.record_count(), 0u) << c.name;
  }
}

// Random byte and word changes of valid images never crash the loader or leak.
TEST_F(EffectFileTest, MutatedImagesAreHandledSafely) {
  formats::EffectFileDesc d;
  d.records = {Record(1), Record(2), Record(3)};
  d.textures = {SolidTexture()};
  d.models = {std::vector<uint8_t>(64, 7)};
  d.motions = {std::vector<uint8_t>(64, 9)};
  const std::vector<uint8_t> sources[] = {formats::BuildEffectFile(d), formats::BuildWrappedEffectFile(d)};
  std::mt19937 rng(0x5EEDu);
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> image = sources[round % 2];
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < changes; ++k) {
      // Mostly in the header and tables, where sizes and offsets live.
      const size_t limit = rng() % 4 == 0 ? image.size() : std::min<size_t>(image.size(), 96);
      const size_t at = rng() % limit;
      if (rng() % 2 == 0 || at + 4 > image.size()) {
        image[at] = static_cast<uint8_t>(rng());
      } else {
        PutU32(image, at, rng());
      }
    }
    if (rng() % 8 == 0) image.resize(rng() % image.size());
    EffectFile file;
    if (file.Load(image.data(), image.size(), nullptr)) {
      for (uint32_t i = 0; i < file.record_count(); ++i) {
        const EffectRecord& r = file.records()[i];
        file.FindRecord(r.id);
        EXPECT_LT(r.texture_index, static_cast<int32_t>(file.texture_count()));
        EXPECT_GE(r.grid_columns, 1);
        file.GetMotion(r.motion_index);
        file.GetModel(r.model_index);
      }
    }
  }
}

}  // namespace
}  // namespace app::system::test
