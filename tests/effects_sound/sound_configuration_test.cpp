#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "effects_sound/startup/sound_configuration.h"
#include "formats/sound_configuration_writer.h"
#include "../support/scratch_folder.h"
#include "host/kit/audio/testing.h"
#include "mkdisc/disc_builder.h"
#include "runtime/name_hash.h"
#include "sound_fixture.h"

namespace app::system {
namespace {

formats::SoundPoolDesc Pool(uint32_t id, const char* codec, uint32_t voices, bool streaming = false) {
  return {id, qor::util::NameHash(codec), voices, 2, 48000, streaming};
}

std::vector<uint8_t> Project() {
  return formats::BuildKitProject({test::kCategoryIds, {1, 4, 10, 12}, {"KUV_DSPDefault"}, 0, 4});
}

TEST(SoundConfiguration, PoolsBecomeTheLayerSettings) {
  const std::vector<uint8_t> project = Project();
  const auto image = formats::BuildSoundConfiguration(
      {Pool(0xAB, "HCA", 16), Pool(2, "ADX", 8, true), Pool(0x1234ABCD, "HCA-MX", 4)}, project);
  SoundStartupSettings s;
  ASSERT_TRUE(ReadSoundConfiguration(image.data(), image.size(), 60.0f, &s));
  EXPECT_EQ(s.layer.server_frequency, 120.0f);
  EXPECT_EQ(s.layer.max_virtual_voices, 56u);
  EXPECT_EQ(s.layer.hca_mx_in_use, 1);
  EXPECT_EQ(s.layer.project_file_id, 0xFFFFFFFFu);
  EXPECT_EQ(s.layer.project_data_size, project.size());
  ASSERT_NE(s.layer.project_data, nullptr);
  EXPECT_EQ(std::memcmp(s.layer.project_data, project.data(), project.size()), 0);
  EXPECT_EQ(s.layer.bank_capacity, 64u);
  ASSERT_EQ(s.layer.category_count, 1);
  EXPECT_EQ(s.layer.categories[0], 0xFFFF);
  ASSERT_EQ(s.layer.pool_count, 3);
  const uint32_t kinds[] = {kSoundCodecHca, kSoundCodecAdx, kSoundCodecHcaMx};
  const char* names[] = {"000000ab", "00000002", "1234abcd"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.layer.pools[i].codec_kind, kinds[i]);
    EXPECT_STREQ(s.layer.pools[i].name, names[i]);
    EXPECT_EQ(s.layer.pools[i].streaming, i == 1 ? 1 : 0);
    EXPECT_EQ(s.layer.pools[i].max_sampling_rate, 48000u);
  }
  ASSERT_TRUE(ReadSoundConfiguration(image.data(), image.size(), 30.0f, &s));
  EXPECT_EQ(s.layer.server_frequency, 60.0f);
}

TEST(SoundConfiguration, CodecHashesAreTheNameHashes) {
  EXPECT_EQ(qor::util::NameHash("ADX"), kCodecHashAdx);
  EXPECT_EQ(qor::util::NameHash("HCA"), kCodecHashHca);
  EXPECT_EQ(qor::util::NameHash("HCA-MX"), kCodecHashHcaMx);
}

TEST(SoundConfiguration, MalformedImagesStartSilent) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  const Case cases[] = {
      {"wrong magic", [](auto& b) { b[0] ^= 1; }},
      {"too short for the trailer", [](auto& b) { b.resize(8 + 48 + 4); }},
      {"negative pool count", [&](auto& b) { put(b, 4, 0xFFFFFFFFu); }},
      {"pool count past the end", [&](auto& b) { put(b, 4, 0x10000000u); }},
      {"one pool more than stored", [&](auto& b) { put(b, 4, 3); }},
      {"project offset past the end", [&](auto& b) { put(b, 8 + 48 + 4, static_cast<uint32_t>(b.size() + 1)); }},
      {"project size past the end", [&](auto& b) { put(b, 8 + 48, static_cast<uint32_t>(b.size())); }},
      {"offset and size wrap", [&](auto& b) { put(b, 8 + 48, 0xFFFFFFF0u); put(b, 8 + 48 + 4, 0x20); }},
      {"second pool's codec unknown", [&](auto& b) { put(b, 8 + 24 + 4, 0x12345678u); }},
      {"pool of 257 voices", [&](auto& b) { put(b, 8 + 8, 257); }},
  };
  const std::vector<uint8_t> project = Project();
  for (const Case& c : cases) {
    std::vector<uint8_t> image = formats::BuildSoundConfiguration({Pool(1, "HCA", 4), Pool(2, "ADX", 4)}, project);
    c.damage(image);
    std::vector<uint8_t> exact(image.begin(), image.end());
    SoundStartupSettings s;
    EXPECT_FALSE(ReadSoundConfiguration(exact.data(), exact.size(), 60.0f, &s)) << c.name;
    EXPECT_TRUE(s.pools.empty()) << c.name;
  }
  SoundStartupSettings s;
  EXPECT_FALSE(ReadSoundConfiguration(nullptr, 64, 60.0f, &s));
  EXPECT_EQ(StartSoundLayer(nullptr, 0, 60.0f, qor::memory::GlobalAllocator()), nullptr);
}

class SoundStartup : public test::SoundLayerTest {};

TEST_F(SoundStartup, ValidImagesCreateTheLayerAndBadOnesNothing) {
  const std::vector<uint8_t> project = Project();
  const auto none = formats::BuildSoundConfiguration({}, project);
  SoundStartupSettings s;
  ASSERT_TRUE(ReadSoundConfiguration(none.data(), none.size(), 30.0f, &s));
  EXPECT_EQ(s.layer.max_virtual_voices, 0u);
  EXPECT_EQ(s.layer.pool_count, 0);
  SoundLayer* layer = StartSoundLayer(none.data(), none.size(), 30.0f, qor::memory::GlobalAllocator());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(SoundLayer::Get(), layer);
  SoundLayer::Destroy();

  const auto two = formats::BuildSoundConfiguration({Pool(1, "HCA", 3), Pool(2, "ADX", 2, true)}, project);
  ASSERT_NE(StartSoundLayer(two.data(), two.size(), 60.0f, qor::memory::GlobalAllocator()), nullptr);
  EXPECT_EQ(host::kit::audio::testing::GetKitInfo().voice_pools, 2u);
  EXPECT_EQ(host::kit::audio::testing::GetCategoryVolume(test::kCategoryIds[0]), 1.0f)
      << "the project came from the image";
  SoundLayer::Destroy();

  auto bad = two;
  bad[8 + 24 + 4] ^= 0xFF;  // the second pool's codec
  EXPECT_EQ(StartSoundLayer(bad.data(), bad.size(), 60.0f, qor::memory::GlobalAllocator()), nullptr);
  EXPECT_EQ(SoundLayer::Get(), nullptr);
}

// The sample disc's configuration lies in "sounds" and starts the layer with its two pools.
TEST_F(SoundStartup, TheSampleDiscConfigurationStartsTheLayer) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error))
      << error;
  test_support::ScratchFolder disc;
  ASSERT_TRUE(mkdisc::WriteDisc(files, disc.path(), &error)) << error;
  const std::vector<uint8_t> image = test_support::ScratchFolder::Read(disc / "sounds/project.zksndcnf");
  SoundStartupSettings s;
  ASSERT_TRUE(ReadSoundConfiguration(image.data(), image.size(), 60.0f, &s));
  EXPECT_EQ(s.layer.pool_count, 2);
  ASSERT_NE(StartSoundLayer(image.data(), image.size(), 60.0f, qor::memory::GlobalAllocator()), nullptr);
  EXPECT_EQ(host::kit::audio::testing::GetKitInfo().voice_pools, 2u);
}

TEST(SoundConfigurationText, CompilesPoolsAndTheProject) {
  const auto load = [](const std::string& file, std::vector<uint8_t>* out, std::string* error, void*) {
    if (file != "p.txt") {
      *error = "no " + file;
      return false;
    }
    *out = {1, 2, 3};
    return true;
  };
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(formats::CompileSoundConfiguration("# pools\npool 0a HCA 6 2 48000\npool 1b ADX 2 2 44100 stream\n"
                                                 "project p.txt\n",
                                                 load, nullptr, &image, &error))
      << error;
  SoundStartupSettings s;
  ASSERT_TRUE(ReadSoundConfiguration(image.data(), image.size(), 60.0f, &s));
  ASSERT_EQ(s.layer.pool_count, 2);
  EXPECT_STREQ(s.layer.pools[1].name, "0000001b");
  EXPECT_EQ(s.layer.pools[1].max_sampling_rate, 44100u);
  EXPECT_EQ(s.layer.pools[1].streaming, 1);
  EXPECT_EQ(s.layer.project_data_size, 3u);
  for (const char* bad : {"pool 1 MP3 2 2 48000\nproject p.txt\n", "pool 1 HCA 2\nproject p.txt\n",
                          "pool 1 HCA 2 2 48000\n", "project q.txt\n", "voices 3\n"}) {
    EXPECT_FALSE(formats::CompileSoundConfiguration(bad, load, nullptr, &image, &error)) << bad;
  }
}

}  // namespace
}  // namespace app::system
