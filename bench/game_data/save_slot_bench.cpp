// Serialising one save slot as a save does it (sections, scramble, CRC) against
// copying the same number of bytes and taking zlib's CRC-32 of them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game_data/user_data_sections.h"
#include "platform/save_file_worker.h"
#include "runtime/io/scramble_words.h"
#include "runtime/name_hash.h"

namespace {

using namespace app::system;

// A slot with every list at capacity: about the largest block a save writes.
std::unique_ptr<SlotUserData> FullSlot() {
  auto slot = std::make_unique<SlotUserData>();
  slot->inventory.count = UserDataForItemInventory::kCapacity;
  for (uint32_t i = 0; i < slot->inventory.count; ++i) slot->inventory.entries[i] = {i * 7 + 1, i};
  slot->mission.cleared_count = UserDataForMission::kClearedCapacity;
  for (uint32_t i = 0; i < slot->mission.cleared_count; ++i) slot->mission.cleared[i] = i;
  slot->mission.challenge_count = UserDataForMission::kChallengeCapacity;
  slot->music.playlist_count = UserDataForMusicPlayer::kPlaylistCapacity;
  slot->ability.learned_count = UserDataForCharacterAbility::kLearnedCapacity;
  // 2048 set flags: with every other list full, about as much as one block holds.
  slot->records.flags.resize(2048);
  for (uint32_t i = 0; i < slot->records.flags.size(); ++i) slot->records.flags[i] = i * 2654435761u;
  slot->records.record_count = UserDataForGameRecord::kRecordCapacity;
  return slot;
}

void BM_SerialiseSlot(benchmark::State& state) {
  const auto slot = FullSlot();
  std::vector<uint8_t> block(kSlotBlockCapacity + qor::system::kSaveBlockHeaderBytes);
  uint32_t used = 0;
  for (auto _ : state) {
    used = WriteSlotUserData(*slot, block.data() + 8, kSlotBlockCapacity);
    const uint32_t crc = qor::util::NameHashBytes(block.data() + 8, used);
    std::memcpy(block.data(), &used, 4);
    std::memcpy(block.data() + 4, &crc, 4);
    qor::util::ScrambleWords(block.data(), used + 8u, qor::system::kSaveScrambleKey);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * used);
}
BENCHMARK(BM_SerialiseSlot);

void BM_SerialiseSlot_MemcpyCrc32(benchmark::State& state) {
  const auto slot = FullSlot();
  std::vector<uint8_t> image(kSlotBlockCapacity);
  const uint32_t used = WriteSlotUserData(*slot, image.data(), kSlotBlockCapacity);
  std::vector<uint8_t> block(kSlotBlockCapacity + 8);
  for (auto _ : state) {
    std::memcpy(block.data() + 8, image.data(), used);
    const uLong crc = crc32(0L, block.data() + 8, used);
    std::memcpy(block.data() + 4, &crc, 4);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * used);
}
BENCHMARK(BM_SerialiseSlot_MemcpyCrc32);

}  // namespace
