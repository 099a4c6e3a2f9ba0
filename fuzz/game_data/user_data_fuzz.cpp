// Save blocks through the section reads a load makes: block 0 (header and system) or a
// slot's eight sections. Whatever a read accepts or keeps stays inside each section's
// capacity and order, and writes out and reads back as itself.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "game_data/user_data_sections.h"
#include "support/fuzz_check.h"

namespace {

using namespace app::system;

void CheckSlot(const SlotUserData& d) {
  FUZZ_CHECK(d.inventory.count <= UserDataForItemInventory::kCapacity);
  for (uint32_t e : d.inventory.equipped) FUZZ_CHECK(e == UserDataForItemInventory::kNotEquipped || e < d.inventory.count);
  FUZZ_CHECK(d.mission.cleared_count <= UserDataForMission::kClearedCapacity);
  FUZZ_CHECK(std::is_sorted(d.mission.cleared, d.mission.cleared + d.mission.cleared_count));
  FUZZ_CHECK(d.mission.challenge_count <= UserDataForMission::kChallengeCapacity);
  FUZZ_CHECK(d.music.playlist_count <= UserDataForMusicPlayer::kPlaylistCapacity);
  FUZZ_CHECK(d.ability.learned_count <= UserDataForCharacterAbility::kLearnedCapacity);
  FUZZ_CHECK(std::is_sorted(d.ability.learned, d.ability.learned + d.ability.learned_count));
  FUZZ_CHECK(d.records.flags.size() <= kSlotBlockCapacity / 4);
  FUZZ_CHECK(d.records.record_count <= UserDataForGameRecord::kRecordCapacity);
}

// Writes `data`, reads the bytes into fresh defaults, and writes those: both reads and
// both writes agree.
template <class Data, class Write, class Read>
void RoundTrip(const Data& data, uint32_t capacity, Write write, Read read) {
  std::vector<uint8_t> first(capacity), second(capacity);
  const uint32_t n = write(data, first.data(), capacity);
  FUZZ_CHECK(n != 0);
  auto back = std::make_unique<Data>();
  FUZZ_CHECK(read(*back, first.data(), n) == SectionReadResult::kOk);
  FUZZ_CHECK(write(*back, second.data(), capacity) == n);
  FUZZ_CHECK(std::memcmp(first.data(), second.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool slot = (data[0] & 1) != 0;
  fuzz::ExactCopy block(data + 1, size - 1);
  if (slot) {
    auto d = std::make_unique<SlotUserData>();
    ReadSlotUserData(*d, block.get(), block.size());
    CheckSlot(*d);
    RoundTrip(*d, kSlotBlockCapacity, WriteSlotUserData, ReadSlotUserData);
  } else {
    auto d = std::make_unique<SystemUserData>();
    ReadSystemUserData(*d, block.get(), block.size());
    for (uint32_t v : d->system.volumes) FUZZ_CHECK(v <= 10);
    RoundTrip(*d, kSystemBlockCapacity, WriteSystemUserData, ReadSystemUserData);
  }
  return 0;
}
