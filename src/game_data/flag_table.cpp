#include "game_data/flag_table.h"

#include <algorithm>

#include "runtime/archive/archive_reader.h"
#include "runtime/archive/byte_order.h"
#include "runtime/name_hash.h"

namespace app::system {

namespace {

constexpr uint32_t kHashMultiplier = 0x9E3779B1u;

}  // namespace

uint32_t FlagTable::IndexedRecordKey() {
  static const uint32_t key = qor::util::NameHash("indexed_flags");
  return key;
}

bool FlagTable::Build(const qor::util::ArchiveReader& file) {
  if (ready()) return false;
  struct Flag {
    uint32_t id;
    uint32_t achievement;
  };
  std::vector<Flag> flags;
  const uint32_t indexed_key = IndexedRecordKey();
  for (uint32_t i = 0; i < file.GetEntryCount(); ++i) {
    const uint32_t key = file.GetEntryKey(i);
    uint32_t size = 0;
    const void* data = file.GetEntryData(i, &size);
    if (key == indexed_key) {
      for (uint32_t k = 0; k < kIndexedCount && uint64_t{k} * 4 + 4 <= size; ++k) {
        indexed_[k] = qor::util::LoadU32(static_cast<const uint8_t*>(data) + k * 4);
      }
      continue;
    }
    if (key == 0) continue;
    flags.push_back({key, data != nullptr && size >= 4 ? qor::util::LoadU32(data) : 0u});
  }
  std::stable_sort(flags.begin(), flags.end(), [](const Flag& a, const Flag& b) { return a.id < b.id; });
  flags.erase(std::unique(flags.begin(), flags.end(), [](const Flag& a, const Flag& b) { return a.id == b.id; }),
              flags.end());

  ids_.resize(flags.size());
  achievements_.resize(flags.size());
  for (size_t i = 0; i < flags.size(); ++i) {
    ids_[i] = flags[i].id;
    achievements_[i] = flags[i].achievement;
  }
  // At most half full, so probes stay short.
  uint32_t bits = 4;
  while ((uint64_t{1} << bits) < uint64_t{ids_.size()} * 2) ++bits;
  shift_ = 32 - bits;
  slots_.assign(size_t{1} << bits, 0);
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t i = 0; i < ids_.size(); ++i) {
    uint32_t slot = (ids_[i] * kHashMultiplier) >> shift_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = i + 1;
  }
  const size_t words = (ids_.size() + 31) / 32;
  words_ = std::make_unique<std::atomic<uint32_t>[]>(words == 0 ? 1 : words);
  for (size_t i = 0; i < (words == 0 ? 1 : words); ++i) words_[i].store(0, std::memory_order_relaxed);
  ready_.store(true, std::memory_order_release);
  return true;
}

int32_t FlagTable::IndexOf(uint32_t id) const {
  if (id == 0 || !ready()) return -1;
  const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
  for (uint32_t slot = (id * kHashMultiplier) >> shift_;; slot = (slot + 1) & mask) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return -1;
    if (ids_[entry - 1] == id) return static_cast<int32_t>(entry - 1);
  }
}

bool FlagTable::IsSet(uint32_t id) const {
  const int32_t index = IndexOf(id);
  if (index < 0) return false;
  return (words_[index >> 5].load(std::memory_order_acquire) >> (index & 31) & 1u) != 0;
}

bool FlagTable::Change(uint32_t id, bool set) {
  const int32_t index = IndexOf(id);
  if (index < 0) return false;
  const uint32_t bit = 1u << (index & 31);
  std::atomic<uint32_t>& word = words_[index >> 5];
  const uint32_t before = set ? word.fetch_or(bit, std::memory_order_acq_rel)
                              : word.fetch_and(~bit, std::memory_order_acq_rel);
  const bool changed = ((before & bit) != 0) != set;
  if (changed) counter_.fetch_add(1, std::memory_order_acq_rel);
  return changed;
}

bool FlagTable::Set(uint32_t id) { return Change(id, true); }
bool FlagTable::Clear(uint32_t id) { return Change(id, false); }

uint32_t FlagTable::AchievementOf(uint32_t id) const {
  const int32_t index = IndexOf(id);
  return index < 0 ? 0 : achievements_[index];
}

}  // namespace app::system
