#include "story/talk/talk_result_table.h"

#include <algorithm>

namespace app::game::action {
namespace {

uint32_t KeyOf(uint32_t key) { return key; }
uint32_t KeyOf(const TalkResultEntry& e) { return e.id; }

// The index of the first of n sorted items whose key is not below `key` (n when none),
// by a bisection whose steps pick with a conditional move, not a branch: the keys are
// talk ids in no order the branch predictor could learn.
template <typename T>
size_t LowerBound(const T* items, size_t n, uint32_t key) {
  if (n == 0) return 0;
  const T* base = items;
  while (n > 1) {
    const size_t half = n / 2;
    // An arithmetic step: a ternary here is compiled to a branch.
    base += half * static_cast<size_t>(KeyOf(base[half - 1]) < key);
    n -= half;
  }
  return static_cast<size_t>(base - items) + (KeyOf(*base) < key ? 1 : 0);
}

}  // namespace

TalkResultTable::TalkResultTable(uint32_t count) {
  blocks_.reserve(count / kBlock + 1);
  last_keys_.reserve(count / kBlock + 1);
}

size_t TalkResultTable::BlockFor(uint32_t key) const {
  // The first block whose last key is at or above the key; the last block otherwise.
  const size_t low = LowerBound(last_keys_.data(), last_keys_.size(), key);
  return low < last_keys_.size() ? low : last_keys_.size() - 1;
}

const TalkResultEntry* TalkResultTable::Find(uint32_t talk_id) const {
  if (blocks_.empty()) return nullptr;
  const std::vector<TalkResultEntry>& block = blocks_[BlockFor(talk_id)];
  const size_t at = LowerBound(block.data(), block.size(), talk_id);
  return at < block.size() && block[at].id == talk_id ? &block[at] : nullptr;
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
    last_keys_.push_back(talk_id);
    ++count_;
    return &blocks_[0][0];
  }
  size_t b = BlockFor(talk_id);
  std::vector<TalkResultEntry>* block = &blocks_[b];
  auto it = block->begin() + static_cast<std::ptrdiff_t>(LowerBound(block->data(), block->size(), talk_id));
  if (it != block->end() && it->id == talk_id) return &*it;
  if (block->size() == kBlock) {
    // Split in halves; the key goes to the half that covers it.
    std::vector<TalkResultEntry> upper(block->begin() + kBlock / 2, block->end());
    upper.reserve(kBlock);
    block->resize(kBlock / 2);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    last_keys_.insert(last_keys_.begin() + static_cast<std::ptrdiff_t>(b), blocks_[b].back().id);
    if (talk_id > blocks_[b].back().id) ++b;
    block = &blocks_[b];
    it = block->begin() + static_cast<std::ptrdiff_t>(LowerBound(block->data(), block->size(), talk_id));
  }
  ++count_;
  // Only the last block takes keys above its last one.
  if (it == block->end()) last_keys_[b] = talk_id;
  return &*block->insert(it, record);
}

}  // namespace app::game::action
