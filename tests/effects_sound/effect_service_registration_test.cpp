#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect_service_fixture.h"
#include "effects_sound/effects/effect_manager.h"

namespace app::system::test {
namespace {

constexpr uint32_t kGimmick = 0x87DE1FBEu;
enum : uint32_t { kEffect = 0x100, kShortSound = 0x300, kLoopSound = 0x400 };

class RegistrationTest : public EffectServiceTest {
 protected:
  std::vector<uint8_t> Bank() {
    return formats::BuildSoundBank({{{kShortSound, kShortCue, 0}, {kLoopSound, kLoopCue, 0}}, "test.awb", TestCueSheet()});
  }
  uint32_t BanksInLayer() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < layer_->BankCapacity(); ++i) n += layer_->Bank(i).in_use;
    return n;
  }
  bool HasEffect(uint32_t group) {
    EffectLookup found;
    return service_->FindEffect(&found, group, kEffect);
  }
  bool HasSound(uint32_t group) {
    SoundEventLookup found;
    return service_->FindSoundEvent(&found, group, kLoopSound, 0xFFFFFFFFu);
  }
};

TEST_F(RegistrationTest, RepeatedRegistrationsCountAndTheLastUnregistrationRemoves) {
  const zk::AssetHandle file = EffectFileAsset("effects/common.qefc", {Record(kEffect)});
  const zk::AssetHandle bank = Load("sounds/common.zksnd", Bank());
  for (int i = 0; i < 2; ++i) {
    RegisterEffects(0, kCommon, file);
    RegisterSounds(0, kCommon, bank);
  }
  EXPECT_EQ(service_->effect_file_count(), 1u);
  service_->UnregisterEffectArchive(0, kCommon);
  service_->UnregisterEffectData(0, kCommon);
  EXPECT_TRUE(HasEffect(0));
  EXPECT_TRUE(HasSound(0));
  service_->UnregisterEffectArchive(0, kCommon);
  service_->UnregisterEffectData(0, kCommon);
  EXPECT_FALSE(HasEffect(0));
  EXPECT_FALSE(HasSound(0));
  EXPECT_EQ(service_->effect_file_count(), 0u);
  EXPECT_EQ(service_->effect_group_count(), 0u);
  EXPECT_EQ(service_->sound_group_count(), 0u);
  Frame();
  EXPECT_EQ(service_->sound_bank_count(), 0u);
  EXPECT_EQ(BanksInLayer(), 0u);
  // Names or groups never registered change nothing.
  service_->UnregisterEffectArchive(3, kCommon);
  service_->UnregisterEffectData(0, kGimmick);
}

TEST_F(RegistrationTest, OneLoadedBankUnderTwoGroupsLoadsOnceAndStaysWhileEitherHoldsIt) {
  const zk::AssetHandle bank = Load("sounds/common.zksnd", Bank());
  RegisterSounds(0, kCommon, bank);
  RegisterSounds(5, kGimmick, bank);
  EXPECT_EQ(service_->sound_bank_count(), 1u);
  EXPECT_EQ(BanksInLayer(), 1u);
  service_->UnregisterEffectData(0, kCommon);
  Frame();
  EXPECT_EQ(BanksInLayer(), 1u);
  EXPECT_FALSE(HasSound(0));
  EXPECT_TRUE(HasSound(5));
  // Two names in one group: unlinking the older one keeps the newer.
  const zk::AssetHandle other = Load("sounds/other.zksnd", Bank());
  RegisterSounds(5, kCommon, other);
  service_->UnregisterEffectData(5, kGimmick);
  EXPECT_TRUE(HasSound(5));
  service_->UnregisterEffectData(5, kCommon);
  EXPECT_EQ(service_->sound_group_count(), 0u);
}

TEST_F(RegistrationTest, ASoundOnlyPlayKeepsItsBankUntilItsRecordRetires) {
  const zk::AssetHandle bank = Load("sounds/common.zksnd", Bank());
  RegisterSounds(0, kCommon, bank);
  EffectHandle h;
  service_->PlaySound2DEx(h, 0, kLoopSound);
  ASSERT_FALSE(h.null());
  service_->UnregisterEffectData(0, kCommon);
  Frame();
  ASSERT_NE(PlayerOf(h), nullptr);
  EXPECT_TRUE(PlayerOf(h)->IsPlaying());
  EXPECT_EQ(service_->sound_bank_count(), 1u);
  EXPECT_EQ(service_->pending_bank_releases(), 0u);
  EXPECT_FALSE(service_->IsSoundIdle());  // the playing cue keeps its sheet in use

  service_->Stop(h, 0.0f);
  ASSERT_TRUE(FramesUntil([&] { return service_->sound_bank_count() == 0; }, 30));
  EXPECT_EQ(BanksInLayer(), 0u);
  EXPECT_TRUE(service_->IsSoundIdle());
}

TEST_F(RegistrationTest, UnregisteringStopsTheSoundOfAnEffectAtOnce) {
  FakeListener listener;
  service_->set_sound_event_listener(&listener);
  const zk::AssetHandle file = EffectFileAsset("effects/common.qefc", {Record(kLoopSound)});
  const zk::AssetHandle bank = Load("sounds/common.zksnd", Bank());
  RegisterEffects(0, kCommon, file);
  RegisterSounds(0, kCommon, bank);
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kLoopSound, kOrigin, kNoTurn);
  Frame();
  SoundPlayer* player = PlayerOf(h);
  ASSERT_NE(player, nullptr);
  service_->UnregisterEffectData(0, kCommon);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(service_->pending_bank_releases(), 1u);
  EXPECT_FALSE(service_->IsSoundIdle());
  ASSERT_TRUE(FramesUntil([&] { return service_->IsSoundIdle(); }, 30));
  EXPECT_EQ(service_->sound_bank_count(), 0u);
  EXPECT_EQ(BanksInLayer(), 0u);
  EXPECT_TRUE(Live(h));  // the effect plays on without its sound
}

TEST_F(RegistrationTest, ReRegisteringAPendingBankKeepsIt) {
  const zk::AssetHandle bank = Load("sounds/common.zksnd", Bank());
  RegisterSounds(0, kCommon, bank);
  service_->UnregisterEffectData(0, kCommon);
  EXPECT_EQ(service_->pending_bank_releases(), 1u);
  RegisterSounds(0, kCommon, bank);
  Frame();
  EXPECT_EQ(service_->pending_bank_releases(), 0u);
  EXPECT_EQ(service_->sound_bank_count(), 1u);
  EXPECT_EQ(BanksInLayer(), 1u);
  EffectHandle h;
  EXPECT_FALSE(service_->PlaySound2D(h, 0, kShortSound).null());
}

TEST_F(RegistrationTest, AnEffectFileOutlivesItsRegistrationWhileItsEffectPlays) {
  const zk::AssetHandle file = EffectFileAsset("effects/common.qefc", {Record(kEffect)});
  RegisterEffects(0, kCommon, file);
  EffectHandle h;
  service_->PlayEffectEx(h, 0, kEffect, kOrigin, kNoTurn);
  ASSERT_FALSE(h.null());
  service_->UnregisterEffectArchive(0, kCommon);
  EXPECT_FALSE(HasEffect(0));
  EXPECT_EQ(service_->effect_file_count(), 1u);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_NE(EffectOf(h), nullptr);
  service_->Stop(h, 0.0f);
  Frame();
  EXPECT_EQ(service_->effect_file_count(), 0u);
}

TEST_F(RegistrationTest, MalformedBanksRegisterWithoutSoundsOrBank) {
  const std::vector<uint8_t> good = Bank();
  auto put = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  };
  const Case cases[] = {
      {"wrong magic", put(good, 0, 0x12345678u)},
      {"count past the image", put(good, 4, 0x40000000u)},
      {"cue sheet past the image", put(good, 8, 0x7FFFFFFFu)},
      {"descending ids", put(put(good, 12, kLoopSound), 16, kShortSound)},
      {"cut inside the tables", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"cut inside the cue sheet", std::vector<uint8_t>(good.begin(), good.end() - 4)},
  };
  // Effects of the same group still play, and a sound of a good bank plays on.
  const zk::AssetHandle file = EffectFileAsset("effects/common.qefc", {Record(kEffect)});
  RegisterEffects(6, kCommon, file);
  RegisterSounds(0, kCommon, Load("sounds/common.zksnd", good));
  EffectHandle other;
  service_->PlaySound2DEx(other, 0, kLoopSound);
  ASSERT_FALSE(other.null());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zk::AssetHandle bank = Load("sounds/bad" + std::to_string(n++) + ".zksnd", c.image);
    RegisterSounds(6, kCommon, bank);
    const auto* entry = service_->FindSoundBankEntry(reinterpret_cast<uintptr_t>(Data(bank)));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bank_id, 0xFFFFFFFFu);
    EXPECT_EQ(entry->reference.count(), 0u);
    SoundEventLookup found;
    EXPECT_FALSE(service_->FindSoundEvent(&found, 6, kLoopSound, 0xFFFFFFFFu));
    EffectHandle h;
    EXPECT_FALSE(service_->PlayEffectEx(h, 6, kEffect, kOrigin, kNoTurn).null());
    service_->UnregisterEffectData(6, kCommon);
    Frame();
  }
  EXPECT_EQ(BanksInLayer(), 1u);
  ASSERT_NE(PlayerOf(other), nullptr);
  EXPECT_TRUE(PlayerOf(other)->IsPlaying());
}

TEST_F(RegistrationTest, AnAssetThatIsNotLoadedRegistersNothing) {
  zk::AssetHandle absent = 0;
  assets_->RequestAsset(&absent, "sounds/absent.zksnd", nullptr);
  ASSERT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return !assets_->IsAssetLoading(absent); }));
  requested_.push_back(absent);
  RegisterSounds(0, kCommon, absent);
  const zk::AssetHandle never = 0x1234u;
  RegisterEffects(0, kCommon, never);
  EXPECT_EQ(service_->sound_group_count(), 0u);
  EXPECT_EQ(service_->effect_group_count(), 0u);
  EXPECT_EQ(service_->sound_bank_count(), 0u);
}

}  // namespace
}  // namespace app::system::test
