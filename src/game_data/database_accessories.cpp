// The database's accessory records: performance records of held and worn accessories.
#include "game_data/database.h"

namespace app::system {

namespace {
using Scope = qor::async::ScopedCriticalSection;
constexpr uint32_t kPerformancePairs = 5;
constexpr uint32_t kRanks = 5;
}  // namespace

ParamView Database::GetAccessoryRecord(uint32_t entry) const {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  if (entry >= inv.count || entry >= UserDataForItemInventory::kCapacity) return {};
  return GetAccessoryPerformanceParam(inv.entries[entry].item_id);
}

uint32_t Database::GetEquippedAccessories(ParamView out[3]) const {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  uint32_t worn = 0;
  for (uint32_t s = 0; s < 3; ++s) {
    const uint32_t e = inv.equipped[s];
    out[s] = e < inv.count ? GetAccessoryPerformanceParam(inv.entries[e].item_id) : ParamView();
    worn += out[s] ? 1 : 0;
  }
  return worn;
}

int32_t Database::SumValuesForRank(ParamView performance, uint32_t rank) {
  if (rank >= kRanks) return 0;
  int32_t sum = 0;
  for (uint32_t p = 0; p < kPerformancePairs; ++p) {
    const uint64_t at = uint64_t{p} * 8;
    if (!performance.Covers(at, 8)) break;
    if (performance.U32(at) & (1u << rank)) sum += static_cast<int32_t>(performance.U32(at + 4));
  }
  return sum;
}

}  // namespace app::system
