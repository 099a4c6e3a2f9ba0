#include "game_data/reward_draw.h"

#include "runtime/util/thread_random.h"

namespace app::system {

uint32_t DrawRewardEntry(const RewardEntry* entries, uint32_t count, float bonus, qor::util::ThreadRandom& random,
                         RewardEntry* out) {
  if (count == 0) return 0;
  const float scale = bonus > 0.0f ? 1.0f + bonus : 1.0f;
  float total = 0.0f;
  for (uint32_t i = 0; i < count; ++i)
    total += static_cast<float>(entries[i].weight) * (entries[i].kind != kRewardEmpty ? scale : 1.0f);
  if (!(total > 0.0f)) return 0;
  const float target = random.NextFloat() * total;
  float sum = 0.0f;
  uint32_t pick = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].weight == 0) continue;
    sum += static_cast<float>(entries[i].weight) * (entries[i].kind != kRewardEmpty ? scale : 1.0f);
    pick = i;
    if (target < sum) break;
  }
  if (pick == count || entries[pick].kind == kRewardEmpty) return 0;
  *out = entries[pick];
  const float second = bonus - 1.0f;
  if (second > 0.0f && random.NextFloat() < second) out->count = out->count > 0x7FFFFFFFu ? 0xFFFFFFFFu : out->count * 2;
  return 1;
}

}  // namespace app::system
