#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game_data/user_data_sections.h"
#include "runtime/name_hash.h"

namespace game_data_test {
namespace {

using namespace app::system;

std::unique_ptr<SlotUserData> FullSlot() {
  auto slot = std::make_unique<SlotUserData>();
  slot->general.costume_id = 0xC0FFEE;
  slot->general.retire_position[1] = 12.5f;
  slot->general.play_time_ms = 0x123456789ull;
  slot->inventory.count = UserDataForItemInventory::kCapacity;
  for (uint32_t i = 0; i < slot->inventory.count; ++i) slot->inventory.entries[i] = {1000 + i, i % 99};
  slot->inventory.equipped[1] = 7;
  slot->mission.marker_area = 3;
  slot->mission.cleared_count = UserDataForMission::kClearedCapacity;
  for (uint32_t i = 0; i < slot->mission.cleared_count; ++i) slot->mission.cleared[i] = i * 3;
  slot->mission.challenge_count = UserDataForMission::kChallengeCapacity;
  slot->mission.challenges[31].best[4] = {77, 0x7E90C00};
  slot->mission.completed_count = UserDataForMission::kCompletedCapacity;
  for (uint32_t i = 0; i < slot->mission.completed_count; ++i) slot->mission.completed[i] = i + 10;
  slot->music.playlist_count = UserDataForMusicPlayer::kPlaylistCapacity;
  slot->music.playlist[63] = 0xABC;
  slot->ability.learned_count = UserDataForCharacterAbility::kLearnedCapacity;
  for (uint32_t i = 0; i < slot->ability.learned_count; ++i) slot->ability.learned[i] = i;
  slot->party.exploration_stamp = -5;
  slot->play_log.values[63] = 9;
  slot->play_log.first_id_count = UserDataForPlayLog::kIdListCapacity;
  slot->play_log.first_ids[127] = 0x51;
  slot->play_log.second_id_count = UserDataForPlayLog::kIdListCapacity;
  slot->play_log.second_ids[0] = 0x52;
  slot->records.flags.assign(2048, 7);
  slot->records.flags[2047] = 0x1234;
  slot->records.record_count = UserDataForGameRecord::kRecordCapacity;
  slot->records.records[511] = {4, 0x55, 1};
  return slot;
}

bool SameBytes(const SlotUserData& a, const SlotUserData& b) {
  std::vector<uint8_t> x(kSlotBlockCapacity), y(kSlotBlockCapacity);
  const uint32_t nx = WriteSlotUserData(a, x.data(), kSlotBlockCapacity);
  const uint32_t ny = WriteSlotUserData(b, y.data(), kSlotBlockCapacity);
  return nx == ny && std::memcmp(x.data(), y.data(), nx) == 0;
}

TEST(UserDataSections, FullSlotAndSystemBlockRoundTrip) {
  const auto slot = FullSlot();
  std::vector<uint8_t> bytes(kSlotBlockCapacity);
  const uint32_t used = WriteSlotUserData(*slot, bytes.data(), kSlotBlockCapacity);
  ASSERT_NE(used, 0u) << "every list at capacity fits one slot block";
  auto back = std::make_unique<SlotUserData>();
  EXPECT_EQ(ReadSlotUserData(*back, bytes.data(), used), SectionReadResult::kOk);
  EXPECT_TRUE(SameBytes(*slot, *back));
  EXPECT_EQ(back->records.records[511].id, 0x55u);
  EXPECT_EQ(back->general.play_time_ms, 0x123456789ull);
  EXPECT_EQ(WriteSlotUserData(*slot, bytes.data(), used - 1), 0u) << "a block too small writes nothing";

  SystemUserData sys;
  sys.header.agreement = 1;
  sys.header.slot(3, 29) = {-2, 5, 6, 7, kSaveFormatVersion};
  sys.system.AssignActionKey(2, 0, 99);
  sys.system.gamma = 17;
  std::vector<uint8_t> block(kSystemBlockCapacity);
  const uint32_t n = WriteSystemUserData(sys, block.data(), kSystemBlockCapacity);
  ASSERT_NE(n, 0u);
  SystemUserData sys_back;
  EXPECT_EQ(ReadSystemUserData(sys_back, block.data(), n), SectionReadResult::kOk);
  EXPECT_EQ(sys_back.header.slot(3, 29).save_time, -2);
  EXPECT_EQ(sys_back.header.agreement, 1u);
  EXPECT_EQ(sys_back.system.action_keys[2][0], 99u);
  EXPECT_EQ(sys_back.system.gamma, 17u);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of the section with this name in a slot image, and its size.
size_t FindSection(const std::vector<uint8_t>& b, uint32_t used, const char* name, uint32_t* size) {
  const uint32_t tag = qor::util::NameHash(name);
  size_t at = 0;
  while (at + 8 <= used) {
    uint32_t t, n;
    std::memcpy(&t, &b[at], 4);
    std::memcpy(&n, &b[at + 4], 4);
    if (t == tag) {
      *size = n;
      return at;
    }
    at += 8 + n;
  }
  return SIZE_MAX;
}

TEST(UserDataSections, AMissionSectionWithoutTheCompletionSetReadsAsNoneCompleted) {
  auto slot = FullSlot();
  slot->mission.completed_count = 0;
  std::vector<uint8_t> b(kSlotBlockCapacity);
  uint32_t n = WriteSlotUserData(*slot, b.data(), kSlotBlockCapacity);
  uint32_t size = 0;
  const size_t m = FindSection(b, n, "UserDataForMission", &size);
  ASSERT_NE(m, SIZE_MAX);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(m + 8 + size - 4), b.begin() + static_cast<std::ptrdiff_t>(m + 8 + size));
  Put32(b, m + 4, size - 4);
  n -= 4;
  auto back = std::make_unique<SlotUserData>();
  back->mission.completed_count = 3;
  EXPECT_EQ(ReadSlotUserData(*back, b.data(), n), SectionReadResult::kOk);
  EXPECT_EQ(back->mission.completed_count, 0u);
  EXPECT_EQ(back->mission.cleared_count, UserDataForMission::kClearedCapacity);
  EXPECT_TRUE(SameBytes(*slot, *back));
}

// A play log written before the id lists existed holds the values alone.
TEST(UserDataSections, APlayLogWithoutTheIdListsReadsAsEmptyListsAndABadCountIsDamage) {
  auto slot = FullSlot();
  slot->play_log.first_id_count = slot->play_log.second_id_count = 0;
  std::vector<uint8_t> b(kSlotBlockCapacity);
  uint32_t n = WriteSlotUserData(*slot, b.data(), kSlotBlockCapacity);
  uint32_t size = 0;
  const size_t at = FindSection(b, n, "UserDataForPlayLog", &size);
  ASSERT_NE(at, SIZE_MAX);
  ASSERT_EQ(size, (UserDataForPlayLog::kValueCount + 2) * 4);
  std::vector<uint8_t> bad = b;
  Put32(bad, at + 8 + UserDataForPlayLog::kValueCount * 4, UserDataForPlayLog::kIdListCapacity + 1);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 8 + size - 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
  Put32(b, at + 4, size - 8);
  auto back = std::make_unique<SlotUserData>();
  back->play_log.first_id_count = 4;
  EXPECT_EQ(ReadSlotUserData(*back, b.data(), n - 8), SectionReadResult::kOk);
  EXPECT_EQ(back->play_log.first_id_count, 0u);
  EXPECT_EQ(back->play_log.values[63], 9u);
  EXPECT_TRUE(SameBytes(*slot, *back));
  EXPECT_EQ(ReadSlotUserData(*back, bad.data(), n), SectionReadResult::kDamaged);
}

TEST(UserDataSections, MalformedSectionsKeepDefaultsOthersAreTaken) {
  const auto slot = FullSlot();
  std::vector<uint8_t> image(kSlotBlockCapacity);
  const uint32_t used = WriteSlotUserData(*slot, image.data(), kSlotBlockCapacity);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&, uint32_t&);
  };
  const Case cases[] = {
      {"count above capacity", [](std::vector<uint8_t>& b, uint32_t& n) {
         uint32_t size = 0;
         Put32(b, FindSection(b, n, "UserDataForMusicPlayer", &size) + 16, 65);
       }},
      {"count past the section", [](std::vector<uint8_t>& b, uint32_t& n) {
         uint32_t size = 0;
         const size_t at = FindSection(b, n, "UserDataForMusicPlayer", &size);
         Put32(b, at + 16, 63);  // one id fewer than the bytes hold: trailing bytes
       }},
      {"unsorted list", [](std::vector<uint8_t>& b, uint32_t& n) {
         uint32_t size = 0;
         const size_t at = FindSection(b, n, "UserDataForMusicPlayer", &size);
         (void)at;
         const size_t m = FindSection(b, n, "UserDataForMission", &size);
         Put32(b, m + 8 + 16, 0xFFFFFFFF);  // first cleared id above the next
       }},
      {"unsorted completion set", [](std::vector<uint8_t>& b, uint32_t& n) {
         uint32_t size = 0;
         const size_t m = FindSection(b, n, "UserDataForMission", &size);
         Put32(b, m + 8 + size - 4, 0);  // the last completed code below the one before
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = image;
    uint32_t n = used;
    c.spoil(b, n);
    auto back = std::make_unique<SlotUserData>();
    EXPECT_EQ(ReadSlotUserData(*back, b.data(), n), SectionReadResult::kDamaged) << c.what;
    EXPECT_EQ(back->general.costume_id, 0xC0FFEEu) << c.what << ": an intact section is taken";
    EXPECT_EQ(back->records.records[511].id, 0x55u) << c.what;
  }

  // A head whose size runs past the block, and an equipped slot naming no entry.
  std::vector<uint8_t> b = image;
  uint32_t size = 0;
  Put32(b, FindSection(b, used, "UserDataForPlayLog", &size) + 4, used);
  auto back = std::make_unique<SlotUserData>();
  EXPECT_EQ(ReadSlotUserData(*back, b.data(), used), SectionReadResult::kDamaged);
  EXPECT_EQ(back->play_log.values[63], 0u);
  EXPECT_EQ(back->inventory.count, UserDataForItemInventory::kCapacity);

  SlotUserData small;
  small.inventory.count = 2;
  small.inventory.equipped[0] = 2;
  std::vector<uint8_t> s(kSlotBlockCapacity);
  const uint32_t sn = WriteSlotUserData(small, s.data(), kSlotBlockCapacity);
  auto small_back = std::make_unique<SlotUserData>();
  EXPECT_EQ(ReadSlotUserData(*small_back, s.data(), sn), SectionReadResult::kDamaged);
  EXPECT_EQ(small_back->inventory.count, 0u);

  // Unknown tags are skipped; an empty block is an all-default slot.
  std::vector<uint8_t> unknown = {1, 2, 3, 4, 4, 0, 0, 0, 9, 9, 9, 9};
  EXPECT_EQ(ReadSlotUserData(*small_back, unknown.data(), unknown.size()), SectionReadResult::kOk);
  EXPECT_EQ(ReadSlotUserData(*small_back, nullptr, 0), SectionReadResult::kOk);
  EXPECT_EQ(ReadSlotUserData(*small_back, unknown.data(), 5), SectionReadResult::kDamaged);
}

// Fixed-seed mutations of a full slot and of block 0: the readers must never read
// past the image, whatever its bytes say.
TEST(UserDataSections, MutatedImagesAreReadSafely) {
  const auto slot = FullSlot();
  std::vector<uint8_t> image(kSlotBlockCapacity);
  const uint32_t used = WriteSlotUserData(*slot, image.data(), kSlotBlockCapacity);
  SystemUserData sys;
  std::vector<uint8_t> sys_image(kSystemBlockCapacity);
  const uint32_t sys_used = WriteSystemUserData(sys, sys_image.data(), kSystemBlockCapacity);
  uint32_t seed = 0x2545F491u;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  auto back = std::make_unique<SlotUserData>();
  int accepted[2] = {0, 0};
  for (int round = 0; round < 300; ++round) {
    const bool slot_round = round % 2 == 0;
    std::vector<uint8_t> b(slot_round ? image.begin() : sys_image.begin(),
                           (slot_round ? image.begin() + used : sys_image.begin() + sys_used));
    for (int k = 0; k < 1 + static_cast<int>(next() % 6); ++k) {
      const size_t at = next() % b.size();
      b[at] = static_cast<uint8_t>(next() >> 24);
    }
    const size_t cut = (next() % 4 == 0) ? next() % b.size() : b.size();
    std::vector<uint8_t> exact(b.begin(), b.begin() + cut);  // ASan sees any overrun
    const SectionReadResult result = slot_round ? ReadSlotUserData(*back, exact.data(), exact.size())
                                                : ReadSystemUserData(sys, exact.data(), exact.size());
    if (result == SectionReadResult::kOk) ++accepted[slot_round ? 0 : 1];
  }
  // Damage inside a section's values still reads: a reader refusing everything fails here.
  EXPECT_GT(accepted[0], 30) << "slot " << accepted[0];
  EXPECT_GT(accepted[1], 50) << "system " << accepted[1];
}

TEST(UserDataForSystemKeys, AssignSwapsWithinTheRowOnly) {
  UserDataForSystem s;
  const uint32_t w = s.action_keys[2][0], a = s.action_keys[2][2];
  const uint32_t pad_other = s.action_keys[0][9];
  EXPECT_FALSE(s.AssignActionKey(2, 0, w)) << "its own code changes nothing";
  EXPECT_TRUE(s.AssignActionKey(2, 0, a));
  EXPECT_EQ(s.action_keys[2][0], a);
  EXPECT_EQ(s.action_keys[2][2], w) << "the other slot takes the old code";
  EXPECT_TRUE(s.AssignActionKey(2, 0, 0));
  EXPECT_EQ(s.action_keys[2][0], 0u);
  EXPECT_EQ(s.action_keys[2][2], w) << "clearing touches only the slot";
  EXPECT_TRUE(s.AssignMenuKey(0, 15, s.menu_keys[0][4]));
  EXPECT_EQ(s.menu_keys[0][4], 0x8000u);
  EXPECT_TRUE(s.AssignPhotoKey(1, 19, 0x1));
  EXPECT_FALSE(s.AssignPhotoKey(3, 0, 1)) << "no such device";
  EXPECT_FALSE(s.AssignPhotoKey(0, 20, 1)) << "no such slot";
  EXPECT_EQ(s.action_keys[0][9], pad_other);
  s.ResetActionKeys();
  s.ResetMenuKeys();
  s.ResetPhotoKeys();
  EXPECT_EQ(s.action_keys[2][0], 17u);
  EXPECT_EQ(s.action_keys[1][11], 0x1u);
  EXPECT_EQ(s.photo_keys[2][19], 1u);
  EXPECT_EQ(s.menu_keys[0][4], 0x2u);

  const uint32_t reverse[][2] = {{1, 1}, {2, 2}, {3, 3}, {7, 0}, {0, 0}};
  for (const auto& r : reverse) {
    s.SetCameraReverseMode(r[0]);
    EXPECT_EQ(s.GetCameraReverseMode(), r[1]);
  }
  s.edited = false;
  s.SetCameraReverseMode(0);
  EXPECT_FALSE(s.edited);
  s.SetMinimapDisplayType(2);
  EXPECT_EQ(s.GetMinimapDisplayType(), 2u);
  EXPECT_EQ(s.changed_options, 2u);
  s.SetMinimapDisplayType(1);
  EXPECT_EQ(s.changed_options, 3u);
  EXPECT_TRUE(s.edited);

  s.edited = false;
  s.SetGammaLevel(s.gamma);
  s.SetHdrEnable(true);  // already on
  EXPECT_FALSE(s.edited);
  EXPECT_FALSE(s.gamma_changed);
  EXPECT_EQ(s.changed_options, 3u);
  s.SetHdrEnable(false);
  EXPECT_FALSE(s.IsHdrEnabled());
  EXPECT_EQ(s.changed_options, 3u | UserDataForSystem::kHdrOff);
  s.SetGammaLevel(3);
  EXPECT_TRUE(s.gamma_changed);
  EXPECT_TRUE(s.edited);
}

TEST(UserDataForGeneralPurpose, TutorialRestrictionMapsKindsToInputBits) {
  UserDataForGeneralPurpose g;
  g.tutorial_input_restriction = 0xFFFFFFFFu;
  g.SetTutorialInputRestriction(0x3FFFF);
  EXPECT_EQ(g.tutorial_input_restriction, 0u) << "everything allowed";
  g.SetTutorialInputRestriction(0);
  EXPECT_EQ(g.tutorial_input_restriction, 0x3FFFFu) << "the 18 kinds cover bits 0-17 once each";
  const uint32_t kinds[][2] = {{2, 14}, {3, 13}, {6, 2}, {9, 11}, {14, 7}, {17, 17}};
  for (const auto& k : kinds) {
    g.SetTutorialInputRestriction(0x3FFFF & ~(1u << k[0]));
    EXPECT_EQ(g.tutorial_input_restriction, 1u << k[1]) << "kind " << k[0];
  }
}

}  // namespace
}  // namespace game_data_test
