#include "control/npc/behavior_graph.h"

#include <algorithm>

namespace app::game::action {

uint32_t BehaviorGraph::ArgumentSize(uint32_t kind, uint32_t function) {
  if (kind == kGraphCondition) {
    switch (function) {
      case 7: return 8;    // timer, limit
      case 8: return 20;   // five weights
      case 10: return 8;   // near, far
      case 11: return 16;  // up, down, left, right
      case 12: return 4;   // percent
      case 20: return 4;   // frames
      default: return 0;
    }
  }
  if (kind == kGraphFlow) {
    switch (function) {
      case 0: return 4;   // timer
      case 2: return 4;   // node
      case 6: return 12;  // talk id, repeat, bit
      default: return 0;
    }
  }
  if (kind == kGraphAction && function < kActionCount) {
    // Bytes each action command reads of its block (u32 and f32 words, then u8 fields).
    static constexpr uint8_t kActionSizes[kActionCount] = {
        19, 19, 19, 19, 19, 19, 19, 19, 19,  // 0-8 attack requests
        11, 11, 11, 11,                      // 9-12 hit requests
        7, 23, 10, 6, 32, 10, 24, 7, 12, 0,  // 13-22
        26, 55, 19, 3, 19, 10, 19, 11, 0,    // 23-31
        14, 6, 0, 19, 19, 11, 15, 7,         // 32-39
        31, 15, 31, 15, 15, 23, 14, 14, 7,   // 40-48
        0, 3, 0, 0, 10, 0, 0, 0, 7, 7, 6, 0, // 49-60
        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // 61-74 living actions
        10,                                  // 75
    };
    return kActionSizes[function];
  }
  return 0;
}

BehaviorGraph BehaviorGraph::Load(const void* record, uint32_t size) {
  BehaviorGraph g;
  if (record == nullptr || size < kHeaderSize + kNodeSize) return g;
  const auto* data = static_cast<const uint8_t*>(record);
  // The node table ends where the first block that follows it begins.
  uint64_t limit = size;
  uint32_t count = 0;
  auto block_fits = [&](uint64_t offset, uint64_t bytes, uint64_t table_end) {
    return offset >= table_end && offset + bytes <= size;
  };
  while (kHeaderSize + uint64_t{kNodeSize} * (count + 1) <= limit) {
    GraphNode n;
    std::memcpy(&n, data + kHeaderSize + uint64_t{kNodeSize} * count, sizeof(n));
    const uint64_t table_end = kHeaderSize + uint64_t{kNodeSize} * (count + 1);
    const uint32_t arg_size = count == 0 ? std::max<uint32_t>(4, ArgumentSize(n.kind, n.function))
                                         : ArgumentSize(n.kind, n.function);
    // An action node may have no block (offset 0): its command then finishes at once. A
    // block it has must hold all its command reads.
    const bool args_used = arg_size != 0 && !(n.kind == kGraphAction && n.arguments == 0);
    if (args_used) {
      if (!block_fits(n.arguments, arg_size, table_end)) return g;
      limit = std::min<uint64_t>(limit, n.arguments);
    }
    if (n.successor_count != 0) {
      if (!block_fits(n.successors, uint64_t{n.successor_count} * 4, table_end)) return g;
      limit = std::min<uint64_t>(limit, n.successors);
    }
    ++count;
  }
  if (count == 0) return g;
  for (uint32_t i = 0; i < count; ++i) {
    GraphNode n;
    std::memcpy(&n, data + kHeaderSize + uint64_t{kNodeSize} * i, sizeof(n));
    for (uint32_t s = 0; s < n.successor_count; ++s) {
      uint32_t succ;
      std::memcpy(&succ, data + n.successors + 4 * uint64_t{s}, 4);
      if (succ >= count) return g;
    }
  }
  g.data_ = data;
  g.size_ = size;
  g.node_count_ = count;
  return g;
}

}  // namespace app::game::action
