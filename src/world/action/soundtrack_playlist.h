#pragma once
// The custom soundtrack's play order: the player's playlist from the Database, played in
// order or shuffled, one entry per advance, rebuilt (and reshuffled) at the end of the
// order and whenever the Database's list changes.
#include <cstdint>
#include <vector>

namespace app::game::action {

class SoundtrackPlaylist {
 public:
  // Random numbers for the shuffle; null takes the thread's generator.
  using Random = uint32_t (*)(void* context);
  void set_random(Random random, void* context) {
    random_ = random;
    random_context_ = context;
  }

  // The next track of the order for the Database's list `ids` (count entries). A count
  // of 0 plays nothing (0) and drops the order. The order is rebuilt when it is used up
  // or when the list differs from the one it was built from; shuffled lists of more
  // than two entries swap entry m with a random j < m for m from n - 1 down to 2.
  uint32_t Advance(const uint32_t* ids, uint32_t count, bool shuffle);
  // Drops the order; the next advance rebuilds it.
  void Clear();

  uint32_t count() const { return static_cast<uint32_t>(order_.size()); }
  uint32_t position() const { return position_; }
  const std::vector<uint32_t>& order() const { return order_; }
  // The order was built from exactly this list.
  bool SameList(const uint32_t* ids, uint32_t count) const;

 private:
  void Rebuild(const uint32_t* ids, uint32_t count, bool shuffle);

  std::vector<uint32_t> order_;
  std::vector<uint32_t> source_;  // the list as the Database gave it
  uint32_t position_ = 0;
  Random random_ = nullptr;
  void* random_context_ = nullptr;
};

}  // namespace app::game::action
