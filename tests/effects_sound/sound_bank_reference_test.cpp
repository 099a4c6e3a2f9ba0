#include "effects_sound/service/sound_bank_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "formats/sound_bank_writer.h"
#include "mkdisc/disc_builder.h"
#include "sound_fixture.h"

namespace app::system::test {
namespace {

void PutU32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) { std::memcpy(b.data() + at, &v, sizeof v); }

class SoundBankReferenceTest : public SoundLayerTest {
 protected:
  std::vector<uint8_t> Bank(std::vector<formats::SoundBankSound> sounds) {
    return formats::BuildSoundBank({std::move(sounds), "test.awb", sheet_});
  }
};

TEST_F(SoundBankReferenceTest, FindsSoundsByBinarySearchAndLoadsTheSheet) {
  ASSERT_NE(Make(), nullptr);
  // The writer sorts the ids; cue and pool stay with their sound.
  const std::vector<uint8_t> image = Bank({{0x300, kLoopCue, 1}, {0x100, kShortCue, 0}, {0x200, kBlockCue, 0}});
  SoundBankReference ref;
  ASSERT_TRUE(ref.Read(image.data(), image.size()));
  EXPECT_EQ(ref.count(), 3u);
  EXPECT_STREQ(ref.wave_bank_name(), "test.awb");
  EXPECT_EQ(ref.Find(0x100), 0);
  EXPECT_EQ(ref.Find(0x300), 2);
  EXPECT_EQ(ref.CueAt(2), uint32_t{kLoopCue});
  EXPECT_EQ(ref.PoolAt(2), 1u);
  for (uint32_t absent : {0u, 0x150u, 0x400u, 0xFFFFFFFFu}) EXPECT_EQ(ref.Find(absent), -1) << absent;
  EXPECT_EQ(ref.CueAt(3), 0xFFFFFFFFu);

  const uint32_t bank = ref.LoadCueSheet(layer_);
  ASSERT_NE(bank, 0xFFFFFFFFu);
  const int64_t i = ref.Find(0x100);
  const SoundPlayerId id = layer_->Play(bank, ref.CueAt(static_cast<uint32_t>(i)), ref.PoolAt(static_cast<uint32_t>(i)));
  Step(17);
  ASSERT_NE(layer_->FindPlayer(id), nullptr);
  EXPECT_TRUE(layer_->FindPlayer(id)->IsPlaying());
}

TEST_F(SoundBankReferenceTest, NoSoundsStillLoadsTheSheet) {
  ASSERT_NE(Make(), nullptr);
  const std::vector<uint8_t> image = Bank({});
  SoundBankReference ref;
  ASSERT_TRUE(ref.Read(image.data(), image.size()));
  EXPECT_EQ(ref.count(), 0u);
  EXPECT_EQ(ref.Find(0), -1);
  EXPECT_NE(ref.LoadCueSheet(layer_), 0xFFFFFFFFu);
}

TEST_F(SoundBankReferenceTest, MalformedImagesGiveAnEmptyReference) {
  ASSERT_NE(Make(), nullptr);
  const std::vector<uint8_t> good = Bank({{1, kShortCue, 0}, {2, kLoopCue, 0}});
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] ^= 1; }},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(15); }},
      {"tables past the end", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0x20000000u); }},
      {"count overflowing 32 bits", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0xFFFFFFFFu); }},
      {"sheet offset past the end", [](std::vector<uint8_t>& b) { PutU32(b, 12 + 12 * 2, 0xFFFFFFF0u); }},
      {"sheet size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 8, 0xFFFFFFFFu); }},
      {"name without NUL", [](std::vector<uint8_t>& b) { b.resize(16 + 12 * 2 + 3); PutU32(b, 8, 0); PutU32(b, 36, 0); }},
      {"ids out of order", [](std::vector<uint8_t>& b) { PutU32(b, 12, 5); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    c.spoil(image);
    SoundBankReference ref;
    EXPECT_FALSE(ref.Read(image.data(), image.size())) << c.name;
    EXPECT_EQ(ref.count(), 0u) << c.name;
    EXPECT_EQ(ref.Find(1), -1) << c.name;
    EXPECT_EQ(ref.LoadCueSheet(layer_), 0xFFFFFFFFu) << c.name;
  }
}

TEST_F(SoundBankReferenceTest, MutatedImagesAreReadOrRefusedSafely) {
  ASSERT_NE(Make(), nullptr);
  const std::vector<uint8_t> good = Bank({{1, kShortCue, 0}, {2, kLoopCue, 1}, {9, kBlockCue, 0}});
  uint32_t state = 0x5EED;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> image = good;
    const uint32_t edits = next() % 4 + 1;
    for (uint32_t e = 0; e < edits; ++e) image[(next() >> 8) % image.size()] = static_cast<uint8_t>(next() >> 16);
    if (next() % 4 == 0) image.resize((next() >> 8) % image.size());
    SoundBankReference ref;
    if (!ref.Read(image.data(), image.size())) continue;
    // Whatever was accepted lies inside the image.
    const auto* begin = reinterpret_cast<const char*>(image.data());
    const auto* sheet = static_cast<const char*>(ref.cue_sheet());
    ASSERT_GE(sheet, begin);
    ASSERT_LE(sheet + ref.cue_sheet_size(), begin + image.size());
    ASSERT_LT(ref.wave_bank_name() + std::strlen(ref.wave_bank_name()), begin + image.size());
    for (uint32_t i = 0; i < ref.count(); ++i) EXPECT_EQ(ref.Find(ref.SoundIdAt(i)) >= 0, true);
    const uint32_t bank = ref.LoadCueSheet(layer_);
    if (bank != 0xFFFFFFFFu) layer_->ReleaseBank(bank);
  }
}

TEST_F(SoundBankReferenceTest, SampleDiscBankPlaysItsTone) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  ASSERT_TRUE(mkdisc::ReadManifest(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &files, &error)) << error;
  std::vector<uint8_t> image;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == "sounds/c03b3496.zksnd") image = f.bytes;
    if (f.path == "sounds/system.awb") {
      std::filesystem::create_directories(folder_ / "sounds");
      ASSERT_TRUE(test_support::ScratchFolder::Write(folder_ / "sounds/system.awb", f.bytes));
    }
  }
  ASSERT_FALSE(image.empty());
  ASSERT_NE(Make(), nullptr);
  SoundBankReference ref;
  ASSERT_TRUE(ref.Read(image.data(), image.size()));
  EXPECT_STREQ(ref.wave_bank_name(), "sounds/system.awb");
  const uint32_t bank = ref.LoadCueSheet(layer_);
  ASSERT_NE(bank, 0xFFFFFFFFu);
  const int64_t i = ref.Find(0x64);
  ASSERT_GE(i, 0);
  layer_->Play(bank, ref.CueAt(static_cast<uint32_t>(i)), ref.PoolAt(static_cast<uint32_t>(i)));
  kit::testing::TakeMemorySamples();
  for (int f = 0; f < 10; ++f) Step(17);
  const std::vector<float> mixed = kit::testing::TakeMemorySamples();
  EXPECT_GT(kit::testing::Rms(mixed.data(), mixed.size()), 0.01);
  layer_->StopBankPlayers(bank);
  layer_->ReleaseBank(bank);
}

}  // namespace
}  // namespace app::system::test
