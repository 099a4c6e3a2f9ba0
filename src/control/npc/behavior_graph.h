#pragma once
// A controller graph record of "character_controller", checked once when it is taken:
// the node table starts at byte 8 and ends where the first argument block or successor
// table begins; every node's argument block (the size its function reads) and successor
// table lie inside the record and every successor names a node. A record that fails any
// of this is no graph (the controller then stands). The view reads in place: the
// database record must stay loaded while a controller uses it.
#include <cstdint>
#include <cstring>

namespace app::game::action {

enum GraphNodeKind : uint32_t { kGraphCondition = 0, kGraphAction = 1, kGraphFlow = 2 };

struct GraphNode {
  uint32_t kind = 0;
  uint32_t function = 0;
  uint32_t arguments = 0;  // offset of the argument block
  uint32_t successor_count = 0;
  uint32_t successors = 0;  // offset of the successor table
};

class BehaviorGraph {
 public:
  static constexpr uint32_t kHeaderSize = 8;
  static constexpr uint32_t kNodeSize = 20;
  static constexpr uint32_t kConditionCount = 29;
  static constexpr uint32_t kActionCount = 76;
  static constexpr uint32_t kFlowCount = 8;

  BehaviorGraph() = default;
  // The checked graph of a record; an empty graph when the record is null or bad.
  static BehaviorGraph Load(const void* record, uint32_t size);
  // Bytes of argument block the function of a node kind reads (0 for unknown ones).
  static uint32_t ArgumentSize(uint32_t kind, uint32_t function);

  bool valid() const { return node_count_ != 0; }
  uint32_t node_count() const { return node_count_; }
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

  GraphNode node(uint32_t index) const {
    GraphNode n;
    if (index < node_count_) std::memcpy(&n, data_ + kHeaderSize + kNodeSize * index, sizeof(n));
    return n;
  }
  // Successor i of a node; 0 (the root) when the node has fewer.
  uint32_t Successor(uint32_t index, uint32_t i) const {
    const GraphNode n = node(index);
    return i < n.successor_count ? Word(n.successors + 4 * i) : 0;
  }
  // The same for a node already read.
  uint32_t Successor(const GraphNode& n, uint32_t i) const { return i < n.successor_count ? Word(n.successors + 4 * i) : 0; }
  // A node's argument block (ArgumentSize bytes inside the record) or null for none.
  const uint8_t* Arguments(const GraphNode& n) const { return n.arguments != 0 ? data_ + n.arguments : nullptr; }
  // Argument word k of a node's block; 0 beyond the record.
  uint32_t ArgU32(uint32_t index, uint32_t k) const { return Word(node(index).arguments + 4 * uint64_t{k}); }
  float ArgF32(uint32_t index, uint32_t k) const {
    const uint32_t w = ArgU32(index, k);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  // The graph's sense record id: the first word of the root's argument block.
  uint32_t sense_id() const { return valid() ? ArgU32(0, 0) : 0; }

 private:
  uint32_t Word(uint64_t offset) const {
    uint32_t w = 0;
    if (data_ != nullptr && offset + 4 <= size_) std::memcpy(&w, data_ + offset, 4);
    return w;
  }

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t node_count_ = 0;
};
static_assert(sizeof(GraphNode) == BehaviorGraph::kNodeSize);

}  // namespace app::game::action
