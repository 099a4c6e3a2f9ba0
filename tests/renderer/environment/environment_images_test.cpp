#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "formats/environment_image_writer.h"
#include "renderer/environment/environment_fixture.h"
#include "renderer/environment/light_set.h"
#include "renderer/support/renderer_fixture.h"

namespace mirra {
namespace {

using environment_testing::kIdentity34;
using environment_testing::RunCommands;

class EnvironmentImages : public renderer_testing::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    environment_testing::StartVolumes();
  }
  void ReleaseResources() override {
    for (LightSetBlock b = LightSetBlock::kVolumetricFogTexture; static_cast<uint32_t>(b) < kLightSetBlockCount;
         b = static_cast<LightSetBlock>(static_cast<uint32_t>(b) + 1))
      RegisterLightSetBlockSink(b, nullptr);
    environment_testing::StopVolumes();
  }

  std::vector<PostProcessVolume*> Linked() {
    RunCommands();
    std::vector<PostProcessVolume*> out;
    for (PostProcessVolume* v = PostProcessVolumes().head; v != nullptr; v = v->next()) out.push_back(v);
    return out;
  }

  // Two textures, three volumes: all sections; grading of the second texture and fog E;
  // no sections.
  static formats::PostProcessVolumeFileDesc ThreeVolumes(uint32_t file_id = 0xC0FFEE, uint32_t first_texture = 0x51) {
    formats::PostProcessVolumeFileDesc d;
    d.file_id = file_id;
    d.textures = {formats::BuildLookupTexture(first_texture), formats::BuildLookupTexture(first_texture + 1)};
    d.volumes.resize(3);
    formats::VolumeRecordDesc& a = d.volumes[0];
    a.id = 10;
    a.flags = 0x7F;
    a.priority = 7;
    a.fade_time = 0.25f;
    a.half_extents[0] = 2.0f;
    a.exposure.mode = 1;
    a.exposure.indices[1] = 9;
    a.exposure.exposure_value = 12.5f;
    a.exposure.bloom = 0;
    a.exposure.second_tone_map = 1;
    a.grading_index = 0;
    a.fog_c = 0.3f;
    a.fog_d[5] = 0.6f;
    for (int i = 0; i < 8; ++i) a.fog_e[i] = static_cast<float>(i + 1);
    a.fog_e_enabled = 1;
    a.light_direction[0] = 1.0f;
    a.light_direction[1] = 0.0f;
    a.dof[3] = 4.5f;
    formats::VolumeRecordDesc& b = d.volumes[1];
    b.id = 11;
    b.flags = kSectionGrading | kSectionFogE;
    b.grading_index = 1;
    b.placement[3] = 5.0f;
    b.exposure.automatic[0] = 99.0f;  // not flagged: not written
    d.volumes[2].id = 12;
    return d;
  }
};

TEST_F(EnvironmentImages, AVolumeFileRoundTripsThroughTheWriter) {
  const formats::PostProcessVolumeFileDesc d = ThreeVolumes();
  const std::vector<uint8_t> image = formats::WritePostProcessVolumeFile(d);
  float chunk[12];
  std::memcpy(chunk, kIdentity34, sizeof chunk);
  chunk[3] = 100.0f;
  chunk[11] = -50.0f;
  EXPECT_EQ(AddPostProcessVolumesFromFile(image.data(), image.size(), chunk), 0xC0FFEEu);
  const std::vector<PostProcessVolume*> v = Linked();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(TextureCache().count(), 2u);

  const PostProcessParameters& a = v[0]->parameters;
  EXPECT_EQ(v[0]->id, 10u);
  EXPECT_EQ(v[0]->group_id, 0xC0FFEEu);
  EXPECT_EQ(v[0]->priority, 7u);
  EXPECT_EQ(v[0]->fade_time, 0.25f);
  EXPECT_EQ(a.flags, 0x7Fu);
  EXPECT_EQ(a.exposure.exposure_mode, 1);
  EXPECT_EQ(a.exposure.iso_index, 9);
  EXPECT_EQ(a.exposure.exposure_value, 12.5f);
  EXPECT_EQ(a.exposure.bloom, 0);
  EXPECT_EQ(a.exposure.second_tone_map, 1);
  EXPECT_EQ(a.exposure.bloom_values[2], 1.0f);
  EXPECT_EQ(a.exposure.tone_map_operator, 4);  // not in the record: the default
  ASSERT_NE(a.grading.reference_a, nullptr);
  EXPECT_EQ(a.grading.reference_a->texture_id, 0x51u);
  EXPECT_EQ(a.grading.enabled, 1);
  EXPECT_EQ(a.fog_c.value, 0.3f);
  EXPECT_EQ(a.fog_d.values[5], 0.6f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.fog_e.values[i], static_cast<float>(i + 1));
  EXPECT_EQ(a.light_direction.direction[0], 1.0f);
  EXPECT_EQ(a.depth_of_field.values[3], 4.5f);
  // Placement: the chunk's translation under the record's; bounds and radius follow.
  EXPECT_EQ(v[0]->placement[3], 100.0f);
  EXPECT_EQ(v[0]->world_min[0], 98.0f);
  EXPECT_EQ(v[0]->world_max[2], -49.0f);
  EXPECT_FLOAT_EQ(v[0]->squared_radius, 4.0f + 1.0f + 1.0f);

  EXPECT_EQ(v[1]->parameters.flags, kSectionGrading | kSectionFogE);
  EXPECT_EQ(v[1]->parameters.grading.reference_a->texture_id, 0x52u);
  EXPECT_EQ(v[1]->parameters.exposure.automatic[0], 1.0f);
  EXPECT_EQ(v[1]->placement[3], 105.0f);
  EXPECT_EQ(v[2]->parameters.flags, 0u);

  // Removing the file's volumes drops the last references and empties the cache.
  RemovePostProcessVolumesById(0xC0FFEE);
  EXPECT_TRUE(Linked().empty());
  EXPECT_EQ(TextureCache().count(), 0u);
}

TEST_F(EnvironmentImages, MalformedVolumeFilesAddNothingButReturnTheirId) {
  const formats::PostProcessVolumeFileDesc d = ThreeVolumes();
  const std::vector<uint8_t> good = formats::WritePostProcessVolumeFile(d);
  const std::vector<uint64_t> records = formats::PostProcessVolumeRecordOffsets(d);
  auto put32 = [](std::vector<uint8_t> b, uint64_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"cut in the last section", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"cut in a texture", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"volume count past the records", put32(good, 8, 4)},
      {"volume count near 2^32", put32(good, 8, 0xFFFFFFFFu)},
      {"texture count past the entries", put32(good, 12, 0x10000)},
      {"texture size past the image", put32(good, 16, 0xFFFFFFF0u)},
      {"texture not a qtex image", put32(good, 24 + 4, 0xFFFF)},
      {"flags naming more sections than follow", put32(good, records[2] + 72, 0x7F)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddPostProcessVolumesFromFile(c.image.data(), c.image.size(), kIdentity34), 0xC0FFEEu) << c.what;
    EXPECT_TRUE(Linked().empty()) << c.what;
    EXPECT_EQ(TextureCache().count(), 0u) << c.what;
  }
  EXPECT_EQ(AddPostProcessVolumesFromFile(good.data(), 12, kIdentity34), 0u);  // no whole header

  // A grading index outside the texture list leaves that volume's grading off.
  const std::vector<uint8_t> bad_index = put32(good, records[1] + 76 + 4, 2);
  EXPECT_EQ(AddPostProcessVolumesFromFile(bad_index.data(), bad_index.size(), kIdentity34), 0xC0FFEEu);
  const std::vector<PostProcessVolume*> v = Linked();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1]->parameters.grading.enabled, 0);
  EXPECT_EQ(v[1]->parameters.grading.reference_a, nullptr);
}

TEST_F(EnvironmentImages, MutatedVolumeFilesNeverReadOutsideTheImage) {
  const std::vector<uint8_t> good = formats::WritePostProcessVolumeFile(ThreeVolumes());
  std::mt19937 random(33);
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) image[random() % image.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    if (random() % 3 == 0) image.resize(random() % image.size());
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> exact(image);
    AddPostProcessVolumesFromFile(exact.data(), exact.size(), kIdentity34);
    if (!Linked().empty()) ++accepted;
    environment_testing::ClearVolumes();
  }
  // Most single-bit damage leaves a readable file: a reader refusing everything fails here.
  EXPECT_GT(accepted, 80) << accepted;
  RemovePostProcessVolumesById(0);
  Submit();
}

std::vector<std::pair<LightSetBlock, std::vector<uint8_t>>>& Received() {
  static std::vector<std::pair<LightSetBlock, std::vector<uint8_t>>> received;
  return received;
}

void Receive(LightSetBlock b, const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  Received().emplace_back(b, std::vector<uint8_t>(p, p + size));
}

formats::LightSetFileDesc SampleLightSet() {
  formats::LightSetFileDesc d;
  formats::EnvironmentRecordDesc& e = d.environment;
  e.switches_a = 0x80 | 0x40 | 0x10 | 0x02;  // grading, cel line, occlusion, exposure
  e.switches_b = 0x08 | 0x02;                // fog C and E
  e.tone_map_operator = 2;
  e.mode = 0;
  e.automatic[1] = 0.07f;
  e.bloom[0] = 3.5f;
  e.fog_d[0] = 0.25f;
  for (int i = 0; i < 8; ++i) e.fog_e[i] = 10.0f + static_cast<float>(i);
  e.atmosphere[1] = 0.75f;
  e.atmosphere_pair[0] = 2.0f;
  e.atmosphere_third = 3.0f;
  e.fog_c = 0.125f;
  e.grading = formats::BuildLookupTexture(0x61);
  e.blocks[1] = {1, 2, 3};
  e.blocks[9] = {9};
  const float light[7] = {0.0f, 0.0f, -2.0f, 1.0f, 0.5f, 0.25f, 1234.0f};
  std::memcpy(d.global_light, light, sizeof light);
  d.sky = true;
  d.sky_intensity = 0.8f;
  for (int i = 0; i < 5 * 3; ++i) d.sky_entries.push_back(static_cast<float>(i));
  d.sky_image = formats::BuildLookupTexture(0x62);
  return d;
}

TEST_F(EnvironmentImages, TheLightSetFillsTheStageBaseTheBlockSinksAndTheSky) {
  Received().clear();
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture0, Receive);
  RegisterLightSetBlockSink(LightSetBlock::kOceanTexture4, Receive);
  RegisterLightSetBlockSink(LightSetBlock::kProjectedShadow, Receive);  // absent in the file
  const std::vector<uint8_t> image = formats::WriteLightSetFile(SampleLightSet());
  ApplyLightSet(image.data(), image.size());
  const EnvironmentParameters& base = PostProcessVolumes().stage_base;
  EXPECT_EQ(base.exposure.enabled, 1);
  EXPECT_EQ(base.exposure.bloom, 0);
  EXPECT_EQ(base.reflections.enabled, 0);
  EXPECT_EQ(base.ambient_occlusion.enabled, 1);
  EXPECT_EQ(base.ambient_occlusion.second, 0);
  EXPECT_EQ(base.cel_line.enabled, 1);
  EXPECT_EQ(base.grading.enabled, 1);
  ASSERT_NE(base.grading.reference_a, nullptr);
  EXPECT_EQ(base.grading.reference_a->texture_id, 0x61u);
  EXPECT_EQ(base.fog.c.enabled, 1);
  EXPECT_EQ(base.fog.d.enabled, 0);
  EXPECT_EQ(base.fog.e.enabled, 1);
  EXPECT_EQ(base.atmosphere.enabled, 0);
  EXPECT_EQ(base.exposure.tone_map_operator, 2);
  EXPECT_EQ(base.exposure.automatic[1], 0.07f);
  EXPECT_EQ(base.exposure.bloom_values[0], 3.5f);
  EXPECT_EQ(base.fog.d.values[0], 0.25f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(base.fog.e.values[i], 10.0f + static_cast<float>(i));
  EXPECT_EQ(base.atmosphere.values[1], 0.75f);
  EXPECT_EQ(base.atmosphere.pair[0], 2.0f);
  EXPECT_EQ(base.atmosphere.third, 3.0f);
  EXPECT_EQ(base.atmosphere.light_set_applied, 1u);
  EXPECT_EQ(base.fog.c.value, 0.125f);
  EXPECT_EQ(base.global_light.intensity, 1234.0f);
  EXPECT_EQ(base.reflections.sky_lighting_intensity, 0.8f);
  EXPECT_EQ(PostProcessVolumes().reset_request, 1);

  ASSERT_EQ(Received().size(), 2u);
  EXPECT_EQ(Received()[0].first, LightSetBlock::kCloudTexture0);
  EXPECT_EQ(Received()[0].second, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Received()[1].first, LightSetBlock::kOceanTexture4);

  const SkyLighting& sky = SkyLightingState();
  EXPECT_EQ(sky.present, 1);
  EXPECT_EQ(sky.prepared, 0);
  EXPECT_EQ(sky.vectors[3][2], 11.0f);  // the fifth entry is not a coefficient
  EXPECT_EQ(sky.texture.image_value0, 0x62u);

  RunCommands();  // the queued global light: normalised into the sun record
  EXPECT_EQ(Sun().direction[2], -1.0f);
  EXPECT_EQ(Sun().intensity, 1234.0f);
}

TEST_F(EnvironmentImages, MalformedLightSetRecordsAndBlocksAreSkipped) {
  const formats::LightSetFileDesc d = SampleLightSet();
  const std::vector<uint8_t> good = formats::WriteLightSetFile(d);
  const formats::LightSetLayout l = formats::LightSetFileLayout(d);
  auto put32 = [](std::vector<uint8_t> b, uint64_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const uint64_t grading_size_at = l.environment + 120;
  const uint64_t first_block_at = grading_size_at + 4 + d.environment.grading.size();
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool environment, grading, global_light, sky;
    size_t blocks;
  } cases[] = {
      {"environment offset past the image", put32(good, 4, 0xFFFFFF00u), false, false, true, true, 0},
      {"grading size past the image", put32(good, grading_size_at, 0x7FFFFFFF), true, false, true, true, 0},
      {"grading not a qtex image", put32(good, grading_size_at + 4 + 4, 0xFFFFFF), true, false, true, true, 2},
      {"a block size past the image", put32(good, first_block_at + 4 + 3, 0xFFFFFFF0u), true, true, true, true, 0},
      {"global light past the image", put32(good, 8, static_cast<uint32_t>(good.size() - 27)), true, true, false, true, 2},
      {"sky count past the image", put32(good, l.sky + 16, 0x40000000), true, true, true, false, 2},
      {"sky offset past the image", put32(good, 12, 0xFFFFFFF0u), true, true, true, false, 2},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16), false, false, false, false, 0},
  };
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture0, Receive);
  RegisterLightSetBlockSink(LightSetBlock::kOceanTexture4, Receive);
  for (const Case& c : cases) {
    Received().clear();
    SkyLightingState().present = 0;
    ApplyLightSet(c.image.data(), c.image.size());
    RunCommands();
    const EnvironmentParameters& base = PostProcessVolumes().stage_base;
    EXPECT_EQ(base.fog.c.value == 0.125f, c.environment) << c.what;
    EXPECT_EQ(base.grading.reference_a != nullptr, c.grading) << c.what;
    EXPECT_EQ(base.global_light.intensity == 1234.0f, c.global_light) << c.what;
    EXPECT_EQ(SkyLightingState().present == 1, c.sky) << c.what;
    EXPECT_EQ(Received().size(), c.blocks) << c.what;
  }
  ApplyLightSet(nullptr, 0);
  EXPECT_EQ(PostProcessVolumes().stage_base.fog.c.value, 1.0f);
}

TEST_F(EnvironmentImages, MutatedLightSetsNeverReadOutsideTheImage) {
  RegisterLightSetBlockSink(LightSetBlock::kCloudTexture0, Receive);
  const std::vector<uint8_t> good = formats::WriteLightSetFile(SampleLightSet());
  std::mt19937 random(34);
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) image[random() % image.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    if (random() % 3 == 0) image.resize(random() % image.size());
    std::vector<uint8_t> exact(image);
    Received().clear();
    SkyLightingState().present = 0;
    ApplyLightSet(exact.data(), exact.size());
    RunCommands();
    if (!Received().empty() || SkyLightingState().present == 1) ++accepted;
  }
  EXPECT_GT(accepted, 100) << accepted;
  PostProcessVolumes().stage_base.Reset();
  Submit();
}

// Stage threads parse their chunks' files at once: each texture is made once, every
// volume holds its reference, and the cache ends empty once all are removed.
TEST_F(EnvironmentImages, FourThreadsParsingAtOnceShareTheCache) {
  std::vector<std::vector<uint8_t>> images;
  for (uint32_t i = 0; i < 4; ++i) {
    // Files 0 and 1 share texture 0x90; 2 and 3 have their own pairs.
    const uint32_t first = i < 2 ? 0x90 + i : 0xA0 + 2 * i;
    images.push_back(formats::WritePostProcessVolumeFile(ThreeVolumes(0x100 + i, first)));
  }
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < 4; ++i) {
    threads.emplace_back([&images, i] {
      for (int round = 0; round < 3; ++round)
        AddPostProcessVolumesFromFile(images[i].data(), images[i].size(), kIdentity34);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Linked().size(), 36u);
  EXPECT_EQ(TextureCache().count(), 7u);  // 0x90, 0x91, 0x92, 0xA4, 0xA5, 0xA6, 0xA7
  {
    qor::async::ScopedCriticalSection hold(TextureCache().lock());
    // Volume 0 of each file grades with its first texture, volume 1 with its second.
    EXPECT_EQ(TextureCache().Find(0x91)->references.load(), 3u + 3u);
    EXPECT_EQ(TextureCache().Find(0xA4)->references.load(), 3u);
  }
  std::vector<std::thread> removers;
  for (uint32_t i = 0; i < 4; ++i) removers.emplace_back([i] { RemovePostProcessVolumesById(0x100 + i); });
  for (std::thread& t : removers) t.join();
  EXPECT_TRUE(Linked().empty());
  EXPECT_EQ(TextureCache().count(), 0u);
}

}  // namespace
}  // namespace mirra
