#include "stage/gimmicks/gimmick_load_group.h"

#include <algorithm>

namespace app::actor {

void GimmickLoadGroup::Assign(const std::vector<GimmickStateBlock*>& blocks) {
  std::vector<GimmickStateBlock*> sorted;
  for (GimmickStateBlock* b : blocks) {
    if (b != nullptr) sorted.push_back(b);
  }
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  entries_.clear();
  for (GimmickStateBlock* b : sorted) entries_.push_back({b});
}

void GimmickLoadGroup::JoinEntry(Entry& e, const Gimmick* g) {
  e.block->member_count += 1;
  if (e.block->min_step > 0) {
    e.block->min_step = 0;
    e.block->slowest = g;
  }
}

void GimmickLoadGroup::Join(const Gimmick* g) {
  for (Entry& e : entries_) JoinEntry(e, g);
}

void GimmickLoadGroup::AddBlock(GimmickStateBlock* block, const Gimmick* g, bool joined) {
  if (block == nullptr || HasBlock(block)) return;
  auto at = std::lower_bound(entries_.begin(), entries_.end(), block,
                             [](const Entry& e, const GimmickStateBlock* b) { return e.block < b; });
  at = entries_.insert(at, Entry{block});
  if (joined) JoinEntry(*at, g);
}

void GimmickLoadGroup::RemoveBlock(GimmickStateBlock* block, const Gimmick* g, bool joined) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->block != block) continue;
    if (joined) LeaveEntry(*it, g);
    entries_.erase(it);
    return;
  }
}

bool GimmickLoadGroup::HasBlock(const GimmickStateBlock* block) const {
  for (const Entry& e : entries_) {
    if (e.block == block) return true;
  }
  return false;
}

void GimmickLoadGroup::ReportStep(const Gimmick* g, uint32_t step) {
  const int32_t s = static_cast<int32_t>(std::min<uint32_t>(step, 4));
  for (Entry& e : entries_) {
    GimmickStateBlock& b = *e.block;
    if (e.acknowledged_generation == static_cast<int32_t>(b.generation)) continue;
    const bool acknowledged = s >= b.requested_state;
    if (acknowledged) b.ack_count += 1;
    if (s < b.min_step) b.slowest = g;
    if (b.slowest == g) b.min_step = s;
    if (acknowledged) e.acknowledged_generation = static_cast<int32_t>(b.generation);
  }
}

bool GimmickLoadGroup::Allows(uint32_t level) const {
  for (const Entry& e : entries_) {
    if (e.block->requested_state >= static_cast<int32_t>(level)) return true;
  }
  return false;
}

void GimmickLoadGroup::LeaveEntry(Entry& e, const Gimmick* g) {
  GimmickStateBlock& b = *e.block;
  if (e.acknowledged_generation == static_cast<int32_t>(b.generation) && b.ack_count > 0) b.ack_count -= 1;
  if (b.member_count > 0) b.member_count -= 1;
  if (b.slowest == g) {
    b.min_step = 4;
    b.slowest = nullptr;
  }
}

void GimmickLoadGroup::Leave(const Gimmick* g) {
  for (Entry& e : entries_) LeaveEntry(e, g);
}

}  // namespace app::actor
