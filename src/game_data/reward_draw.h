#pragma once
// Weighted reward draws. Each non-empty entry's weight is scaled by (1 + bonus), empty
// entries keep theirs; one cumulative draw picks an entry. When the pick is not empty,
// a second draw with probability (bonus - 1) doubles its count. Weights that are all
// zero, or a pick of an empty entry, give nothing.
#include <cstdint>

#include "game_data/item_records.h"

namespace qor::util {
class ThreadRandom;
}

namespace app::system {

// Draws from `entries` into `out` (room for one entry); returns the number drawn, 0 or 1.
uint32_t DrawRewardEntry(const RewardEntry* entries, uint32_t count, float bonus, qor::util::ThreadRandom& random,
                         RewardEntry* out);

}  // namespace app::system
