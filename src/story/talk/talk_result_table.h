#pragma once
// The talks' results, sorted by talk id and searched by bisection. Entries sit in blocks of
// at most kBlock sorted entries, the blocks in key order, so that an insert moves at most
// one block's tail instead of the whole table; the table never shrinks.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace app::game::action {

struct TalkResultEntry {
  uint32_t id;
  uint32_t talk_id;
  uint16_t result;
  int8_t choice;
};

class TalkResultTable {
 public:
  static constexpr uint32_t kBlock = 128;

  // Reserves room for `count` entries up front.
  explicit TalkResultTable(uint32_t count);
  TalkResultEntry* Find(uint32_t talk_id);
  const TalkResultEntry* Find(uint32_t talk_id) const;
  // The entry of the talk, inserted as `fresh` (its id set to the talk id) when absent.
  TalkResultEntry* FindOrInsert(uint32_t talk_id, const TalkResultEntry& fresh);
  uint32_t count() const { return count_; }

 private:
  // The block that holds or would hold the key.
  size_t BlockFor(uint32_t key) const;
  std::vector<std::vector<TalkResultEntry>> blocks_;
  // Each block's last key, side by side so that finding the block reads one array.
  std::vector<uint32_t> last_keys_;
  uint32_t count_ = 0;
};

}  // namespace app::game::action
