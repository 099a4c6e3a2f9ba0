// The database's accessory records: performance records of held and worn accessories
// and the accessory screen's preview cache.
#include <algorithm>
#include <cmath>

#include "game_data/database.h"

namespace app::system {

namespace {
using Scope = qor::async::ScopedCriticalSection;
constexpr uint32_t kPerformancePairs = 5;
constexpr uint32_t kRanks = 5;
}  // namespace

ParamView DatabaseItems::GetAccessoryRecord(uint32_t entry) const {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  if (entry >= inv.count || entry >= UserDataForItemInventory::kCapacity) return {};
  return GetAccessoryPerformanceParam(inv.entries[entry].item_id);
}

uint32_t DatabaseItems::GetEquippedAccessories(ParamView out[3]) const {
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

int32_t DatabaseItems::SumValuesForRank(ParamView performance, uint32_t rank) {
  if (rank >= kRanks) return 0;
  int64_t sum = 0;
  for (uint32_t p = 0; p < kPerformancePairs; ++p) {
    const uint64_t at = uint64_t{p} * 8;
    if (!performance.Covers(at, 8)) break;
    if (performance.U32(at) & (1u << rank)) sum += static_cast<int32_t>(performance.U32(at + 4));
  }
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

uint32_t DatabaseItems::CopiesInSlots(const uint32_t slots[3], uint32_t entry) {
  uint32_t n = 0;
  for (uint32_t s = 0; s < 3; ++s) n += slots[s] == entry ? 1 : 0;
  return n;
}

void DatabaseItems::PlaceAccessory(uint32_t slots[3], uint32_t entry, uint32_t held, uint32_t slot) {
  if (slots[slot] == entry) return;
  if (CopiesInSlots(slots, entry) >= held) {
    for (uint32_t s = 0; s < 3; ++s)
      if (slots[s] == entry) {
        slots[s] = UserDataForItemInventory::kNotEquipped;
        break;
      }
  }
  slots[slot] = entry;
}

void DatabaseItems::ShiftSlotsForRemoval(uint32_t slots[3], uint32_t index) {
  for (uint32_t s = 0; s < 3; ++s) {
    uint32_t& e = slots[s];
    if (e == UserDataForItemInventory::kNotEquipped) continue;
    if (e == index) e = UserDataForItemInventory::kNotEquipped;
    else if (e > index) --e;
  }
}

void DatabaseItems::TrimSlots(uint32_t slots[3], uint32_t index, uint32_t held) {
  for (int s = 2; s >= 0 && CopiesInSlots(slots, index) > held; --s)
    if (slots[s] == index) slots[s] = UserDataForItemInventory::kNotEquipped;
}

void DatabaseItems::ComputeAccessoryValuesLocked(const uint32_t slots[3], uint32_t which) {
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  AccessoryPreview& cache = *accessory_preview_;
  int64_t sums[kAccessoryStatusKinds] = {};
  for (uint32_t s = 0; s < 3; ++s) {
    if (slots[s] >= inv.count) continue;
    const ParamView record = GetAccessoryPerformanceParam(inv.entries[slots[s]].item_id);
    for (uint32_t k = 0; k < kAccessoryStatusKinds; ++k) sums[k] += SumValuesForRank(record, k);
  }
  const auto percent = [](double bonus) {
    const double v = std::round(100.0 + bonus);
    return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
  };
  for (uint32_t k = 0; k < kAccessoryStatusKinds; ++k) {
    const double bonus = static_cast<double>(sums[k]);
    cache.effect[which][k] = percent(bonus);
    cache.status[which][k] = percent(bonus + static_cast<double>(cache.player_bonus[k]));
  }
}

bool DatabaseItems::BuildAccessoryPreviewCache() {
  PlayerStatusSource* source = player_source_.load(std::memory_order_acquire);
  if (source == nullptr) return false;
  float bonus[kAccessoryStatusKinds] = {};
  source->GetStatusBonuses(bonus);
  auto cache = std::make_unique<AccessoryPreview>();
  for (uint32_t k = 0; k < kAccessoryStatusKinds; ++k) cache->player_bonus[k] = std::isfinite(bonus[k]) ? bonus[k] : 0.0f;
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  for (uint32_t s = 0; s < 3; ++s)
    cache->slots[s] = inv.equipped[s] < inv.count ? inv.equipped[s] : UserDataForItemInventory::kNotEquipped;
  accessory_preview_ = std::move(cache);
  ComputeAccessoryValuesLocked(accessory_preview_->slots, 0);
  ComputeAccessoryValuesLocked(accessory_preview_->slots, 1);
  return true;
}

void DatabaseItems::ReleaseAccessoryPreviewCache() {
  Scope scope(lock_);
  accessory_preview_.reset();
}

bool DatabaseItems::HasAccessoryPreviewCache() const {
  Scope scope(lock_);
  return accessory_preview_ != nullptr;
}

void DatabaseItems::EquipAccessory(uint32_t entry, uint32_t slot) {
  Scope scope(lock_);
  const UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  if (accessory_preview_ == nullptr || slot >= 3 || entry >= inv.count) return;
  if ((GetItemParam(inv.entries[entry].item_id).category() & kItemCategoryAccessory) == 0) return;
  PlaceAccessory(accessory_preview_->slots, entry, inv.entries[entry].count, slot);
  ComputeAccessoryValuesLocked(accessory_preview_->slots, 1);
}

void DatabaseItems::UnequipAccessory(uint32_t slot) {
  Scope scope(lock_);
  if (accessory_preview_ == nullptr || slot >= 3) return;
  accessory_preview_->slots[slot] = UserDataForItemInventory::kNotEquipped;
  ComputeAccessoryValuesLocked(accessory_preview_->slots, 1);
}

void DatabaseItems::ApplyAccessoryPreview() {
  Scope scope(lock_);
  if (accessory_preview_ == nullptr) return;
  UserDataForItemInventory& inv = save_data_.slot_data().inventory;
  std::copy(accessory_preview_->slots, accessory_preview_->slots + 3, inv.equipped);
  std::copy(&accessory_preview_->status[1][0], &accessory_preview_->status[1][0] + kAccessoryStatusKinds,
            &accessory_preview_->status[0][0]);
  std::copy(&accessory_preview_->effect[1][0], &accessory_preview_->effect[1][0] + kAccessoryStatusKinds,
            &accessory_preview_->effect[0][0]);
  InventoryChangedLocked();
}

uint32_t DatabaseItems::GetAccessoryPreviewSlot(uint32_t slot) const {
  Scope scope(lock_);
  return accessory_preview_ != nullptr && slot < 3 ? accessory_preview_->slots[slot]
                                                   : UserDataForItemInventory::kNotEquipped;
}

int32_t DatabaseItems::PreviewValue(bool effect, uint32_t which, uint32_t k) const {
  Scope scope(lock_);
  if (accessory_preview_ == nullptr || k >= kAccessoryStatusKinds) return 0;
  return effect ? accessory_preview_->effect[which][k] : accessory_preview_->status[which][k];
}

int32_t DatabaseItems::GetAccessoryStatusValue(uint32_t k) const { return PreviewValue(false, 0, k); }
int32_t DatabaseItems::GetAccessoryEffectValue(uint32_t k) const { return PreviewValue(true, 0, k); }
int32_t DatabaseItems::GetAccessoryPreviewStatusValue(uint32_t k) const { return PreviewValue(false, 1, k); }
int32_t DatabaseItems::GetAccessoryPreviewEffectValue(uint32_t k) const { return PreviewValue(true, 1, k); }

}  // namespace app::system
