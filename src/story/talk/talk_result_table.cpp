#include "story/talk/talk_result_table.h"

#include <algorithm>

namespace app::game::action {
namespace {

bool Below(const TalkResultEntry& e, uint32_t key) { return e.id < key; }

}  // namespace

TalkResultTable::TalkResultTable(uint32_t count) { blocks_.reserve(count / kBlock + 1); }

size_t TalkResultTable::BlockFor(uint32_t key) const {
  // The first block whose last key is at or above the key; the last block otherwise.
  size_t low = 0, high = blocks_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (blocks_[mid].back().id < key) low = mid + 1; else high = mid;
  }
  return low < blocks_.size() ? low : blocks_.size() - 1;
}

const TalkResultEntry* TalkResultTable::Find(uint32_t talk_id) const {
  if (blocks_.empty()) return nullptr;
  const std::vector<TalkResultEntry>& block = blocks_[BlockFor(talk_id)];
  auto it = std::lower_bound(block.begin(), block.end(), talk_id, Below);
  return it != block.end() && it->id == talk_id ? &*it : nullptr;
}

TalkResultEntry* TalkResultTable::Find(uint32_t talk_id) {
  return const_cast<TalkResultEntry*>(static_cast<const TalkResultTable*>(this)->Find(talk_id));
}

TalkResultEntry* TalkResultTable::FindOrInsert(uint32_t talk_id, const TalkResultEntry& fresh) {
  TalkResultEntry record = fresh;
  record.id = talk_id;
  if (blocks_.empty()) {
    blocks_.emplace_back().reserve(kBlock);
    blocks_[0].push_back(record);
    ++count_;
    return &blocks_[0][0];
  }
  size_t b = BlockFor(talk_id);
  std::vector<TalkResultEntry>* block = &blocks_[b];
  auto it = std::lower_bound(block->begin(), block->end(), talk_id, Below);
  if (it != block->end() && it->id == talk_id) return &*it;
  if (block->size() == kBlock) {
    // Split in halves; the key goes to the half that covers it.
    std::vector<TalkResultEntry> upper(block->begin() + kBlock / 2, block->end());
    upper.reserve(kBlock);
    block->resize(kBlock / 2);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    if (talk_id > blocks_[b].back().id) ++b;
    block = &blocks_[b];
    it = std::lower_bound(block->begin(), block->end(), talk_id, Below);
  }
  ++count_;
  return &*block->insert(it, record);
}

}  // namespace app::game::action
