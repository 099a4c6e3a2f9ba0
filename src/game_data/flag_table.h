#pragma once
// The game flags: one bit per flag id of the flag file, with the achievement paired
// with each flag and a counter that moves on every change. Ids are kept sorted (a
// flag's index is its place among them) and found through a hash index. Tests and
// changes are lock-free and may come from any thread once the table is built.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qor::util {
class ArchiveReader;
}

namespace app::system {

class FlagTable {
 public:
  // The record of the flag file that holds the eight indexed flag ids.
  static constexpr uint32_t kIndexedCount = 8;
  static uint32_t IndexedRecordKey();

  FlagTable() = default;
  FlagTable(const FlagTable&) = delete;
  FlagTable& operator=(const FlagTable&) = delete;

  // Builds the table from the flag file: one entry per flag keyed by its id, whose
  // data, when it holds a word, is the paired achievement id (0 none). Key 0 and
  // repeated keys are skipped. All flags start clear. Call once, before other threads
  // use the table; false when already built.
  bool Build(const qor::util::ArchiveReader& file);
  bool ready() const { return ready_.load(std::memory_order_acquire); }

  // The flag's index among the sorted ids, -1 for id 0 or an id the table lacks.
  int32_t IndexOf(uint32_t id) const;
  bool IsSet(uint32_t id) const;
  // True when the bit changed; the change counter then moves by one.
  bool Set(uint32_t id);
  bool Clear(uint32_t id);
  uint32_t AchievementOf(uint32_t id) const;
  // The flag id of indexed slot 0-7, 0 when the file gives none.
  uint32_t IndexedId(uint32_t index) const { return index < kIndexedCount ? indexed_[index] : 0; }

  uint32_t change_counter() const { return counter_.load(std::memory_order_acquire); }
  uint32_t count() const { return static_cast<uint32_t>(ids_.size()); }
  uint32_t id_at(uint32_t index) const { return index < ids_.size() ? ids_[index] : 0; }

 private:
  bool Change(uint32_t id, bool set);

  std::vector<uint32_t> ids_;           // sorted
  std::vector<uint32_t> achievements_;  // by index
  std::vector<uint32_t> slots_;         // hash index: flag index + 1, 0 empty
  uint32_t shift_ = 32;
  std::unique_ptr<std::atomic<uint32_t>[]> words_;
  uint32_t indexed_[kIndexedCount] = {};
  std::atomic<uint32_t> counter_{0};
  std::atomic<bool> ready_{false};
};

}  // namespace app::system
