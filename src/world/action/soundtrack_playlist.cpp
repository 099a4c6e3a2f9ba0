#include "world/action/soundtrack_playlist.h"

#include <algorithm>
#include <utility>

#include "runtime/util/thread_random.h"

namespace app::game::action {

void SoundtrackPlaylist::Clear() {
  order_.clear();
  source_.clear();
  position_ = 0;
}

bool SoundtrackPlaylist::SameList(const uint32_t* ids, uint32_t count) const {
  return source_.size() == count && std::equal(source_.begin(), source_.end(), ids);
}

void SoundtrackPlaylist::Rebuild(const uint32_t* ids, uint32_t count, bool shuffle) {
  source_.assign(ids, ids + count);
  order_ = source_;
  position_ = 0;
  // The swaps run for m from count - 1 down to 2, as the playlist order was always made:
  // entry 0 and 1 never trade places with each other, and two entries keep their order.
  if (!shuffle || count <= 2) return;
  for (uint32_t m = count - 1; m >= 2; --m) {
    const uint32_t r = random_ != nullptr ? random_(random_context_) : qor::util::ThreadRandom::Get().NextU32();
    std::swap(order_[m], order_[r % m]);
  }
}

uint32_t SoundtrackPlaylist::Advance(const uint32_t* ids, uint32_t count, bool shuffle) {
  if (count == 0 || ids == nullptr) {
    Clear();
    return 0;
  }
  if (order_.empty() || !SameList(ids, count)) {
    Rebuild(ids, count, shuffle);
  } else if (++position_ >= order_.size()) {
    Rebuild(ids, count, shuffle);
  }
  return order_[position_];
}

}  // namespace app::game::action
