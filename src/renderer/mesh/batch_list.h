#pragma once
// Batch lists: two-level trees of nodes built per frame from a view's draw packets. Top
// nodes head groups (a material, or a 10-unit distance band) and carry the group's other
// nodes as children. Lists are flattened depth first so a pass can be cut into six equal
// parts for parallel recording.
#include <cstdint>

#include "runtime/memory/linear_allocator.h"
#include "scene/nodes/draw_packet.h"

namespace mirra {

inline constexpr uint32_t kNoDrawSlot = 0xFFFFFFFFu;

// One cache line: the inserts walk nodes, not packets.
struct alignas(64) RenderBatchClusterNode {
  const qor::gfxt::DrawPacket* packet = nullptr;
  uint32_t draw_slot = kNoDrawSlot;  // 20-byte record index in the draw-argument buffer
  uint32_t child_count = 0;
  RenderBatchClusterNode* primary = nullptr;  // a depth pre-pass node's material-list node
  uint64_t reserved = 0;
  RenderBatchClusterNode* first_child = nullptr;
  RenderBatchClusterNode* next = nullptr;
  RenderBatchClusterNode** prev_link = nullptr;  // kept by the sorted inserts only
  float sort_distance = 0.0f;  // the packet's distance, copied by the distance-sorted inserts
};

struct RenderBatchList {
  RenderBatchClusterNode root;  // first_child: the first top node; child_count: top nodes
  uint32_t total_count = 0;     // nodes anywhere in the tree

  void Clear() {
    root = RenderBatchClusterNode{};
    total_count = 0;
  }
};

struct FlatNodeArray {
  RenderBatchClusterNode** nodes = nullptr;
  uint32_t count = 0;
};

inline constexpr uint32_t kDrawParts = 6;

// Band of a distance: distance / 10 truncated toward zero.
float DistanceBand(float distance);

// A per-frame look-up for one list, bump-allocated: the head of each descriptor or band,
// and for the band rule the last node of sixteen sub-bands of each band, so an insert
// walks only the nodes of its own sub-band. The lists come out exactly as with the
// plain walks; an index that cannot grow falls back to them.
class BatchListIndex {
 public:
  explicit BatchListIndex(qor::memory::LinearAllocator& allocator) : allocator_(&allocator) {}

  struct Band {
    RenderBatchClusterNode* head;
    RenderBatchClusterNode* last[16];  // last child of each sub-band, null when none
  };
  // The value kept for `key` (non-zero), null when absent.
  void* Find(uint64_t key) const;
  // Adds or replaces; false when the index could not grow (it is then disabled).
  bool Set(uint64_t key, void* value);
  bool usable() const { return !failed_; }
  qor::memory::LinearAllocator& allocator() const { return *allocator_; }

 private:
  bool Grow();

  qor::memory::LinearAllocator* allocator_;
  uint64_t* keys_ = nullptr;
  void** values_ = nullptr;
  uint32_t mask_ = 0;
  uint32_t count_ = 0;
  bool failed_ = false;
};

// The first top node with the same descriptor takes the node at the front of its
// children; without one the node goes to the front of the top level.
void InsertGroupedByMaterial(RenderBatchList& list, RenderBatchClusterNode* node, BatchListIndex* index = nullptr);
// Bands in ascending distance, each headed by its nearest node, children ascending.
void InsertByBand(RenderBatchList& list, RenderBatchClusterNode* node, BatchListIndex* index = nullptr);
// The band rule over a whole arrival sequence at once, into an empty list: the same
// list as inserting the nodes one by one, built by one sort instead of list walks, and
// flattened into `out` (room for `count` pointers). Scratch comes from `allocator`.
FlatNodeArray BuildBandList(RenderBatchList& list, RenderBatchClusterNode* const* nodes, uint32_t count,
                            qor::memory::LinearAllocator& allocator, RenderBatchClusterNode** out);
// Bands by (sort priority, distance): a smaller priority first, farther first within a
// priority; the band head is the node that orders first.
void InsertByBandAndPriority(RenderBatchList& list, RenderBatchClusterNode* node);
// Front of the top level, no grouping.
void PushFront(RenderBatchList& list, RenderBatchClusterNode* node);

// Writes the list depth first into `out`, which has room for total_count pointers;
// answers the array (never more than total_count entries).
FlatNodeArray FlattenBatchList(const RenderBatchList& list, RenderBatchClusterNode** out);

// Part k (0-5) of an array cut six ways: parts of (n + 5) / 6 nodes, the last shorter;
// a part past the end is empty.
FlatNodeArray DrawPartOf(const FlatNodeArray& array, uint32_t part);

// Visits a tree depth first: a node, its children, then its next sibling; when a chain
// ends the walk goes on at the next of the last saved parent. Parents are kept on a
// stack of 16 (a walk may start with some already saved); trees are two levels deep.
template <class Visit>
void WalkBatchTree(RenderBatchClusterNode* first, Visit&& visit, RenderBatchClusterNode* const* saved_parents = nullptr,
                   uint32_t saved_parent_count = 0) {
  RenderBatchClusterNode* saved[16];
  uint32_t saved_count = saved_parent_count < 16 ? saved_parent_count : 16;
  for (uint32_t i = 0; i < saved_count; ++i) saved[i] = saved_parents[i];
  RenderBatchClusterNode* node = first;
  while (node != nullptr) {
    visit(node);
    if (node->first_child != nullptr && saved_count < 16) {
      saved[saved_count++] = node;
      node = node->first_child;
      continue;
    }
    node = node->next;
    while (node == nullptr && saved_count != 0) node = saved[--saved_count]->next;
  }
}

}  // namespace mirra
