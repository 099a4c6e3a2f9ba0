#include "renderer/mesh/batch_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "renderer/mesh/material_descriptor.h"

namespace mirra {
namespace {

using Node = RenderBatchClusterNode;

float DistanceOf(const Node* n) { return n->sort_distance; }

int32_t PriorityOf(const Node* n) {
  const qor::gfxt::MeshRenderingInfo* info = n->packet->item->primitive;
  return info != nullptr ? info->sort_priority : 0;
}

// Links `node` into the sibling chain that starts at *head, before the first sibling
// for which goes_before(node, sibling) holds, else at the end.
template <class Before>
void InsertOrdered(Node** head, Node* node, Before goes_before) {
  Node** link = head;
  while (*link != nullptr && !goes_before(node, *link)) link = &(*link)->next;
  node->next = *link;
  node->prev_link = link;
  if (node->next != nullptr) node->next->prev_link = &node->next;
  *link = node;
}

// `node` takes `head`'s place among the top nodes and its children; `head` is then
// ordered among node's children.
template <class Before>
void ReplaceHead(Node* head, Node* node, Before goes_before) {
  node->next = head->next;
  node->prev_link = head->prev_link;
  node->first_child = head->first_child;
  node->child_count = head->child_count;
  *node->prev_link = node;
  if (node->next != nullptr) node->next->prev_link = &node->next;
  if (node->first_child != nullptr) node->first_child->prev_link = &node->first_child;
  head->first_child = nullptr;
  head->child_count = 0;
  head->next = nullptr;
  head->prev_link = nullptr;
  InsertOrdered(&node->first_child, head, goes_before);
  ++node->child_count;
}

template <class Before>
void InsertBanded(RenderBatchList& list, Node* node, Before goes_before) {
  const float band = DistanceBand(DistanceOf(node));
  Node* head = list.root.first_child;
  while (head != nullptr && DistanceBand(DistanceOf(head)) != band) head = head->next;
  if (head == nullptr) {
    InsertOrdered(&list.root.first_child, node, goes_before);
    ++list.root.child_count;
  } else if (goes_before(node, head)) {
    ReplaceHead(head, node, goes_before);
  } else {
    InsertOrdered(&head->first_child, node, goes_before);
    ++head->child_count;
  }
  ++list.total_count;
}

bool CloserFirst(const Node* n, const Node* c) { return DistanceOf(c) > DistanceOf(n); }

// Keys of band entries; descriptor keys are their (non-null) addresses.
uint64_t BandKey(float band) {
  const float b = band + 0.0f;  // -0 and +0 are one band
  uint32_t bits;
  std::memcpy(&bits, &b, 4);
  return uint64_t{1} << 32 | bits;
}

// Sub-band of a distance in its band: non-decreasing in the distance, so the last node of
// a lower sub-band is always nearer than the distance.
uint32_t SubBand(float distance, float band) {
  const float f = (distance - band * 10.0f) * 1.6f;
  return f >= 15.0f ? 15u : (f > 0.0f ? static_cast<uint32_t>(f) : 0u);
}

// Links `node` among a band's children in ascending distance, starting the walk at the
// last node of the nearest lower sub-band that has one.
void InsertChild(Node* head, BatchListIndex::Band& band, Node* node, float band_value) {
  const uint32_t sub = SubBand(DistanceOf(node), band_value);
  Node** link = &head->first_child;
  for (uint32_t s = sub; s-- > 0;) {
    if (band.last[s] != nullptr) {
      link = &band.last[s]->next;
      break;
    }
  }
  while (*link != nullptr && !CloserFirst(node, *link)) link = &(*link)->next;
  node->next = *link;
  node->prev_link = link;
  if (node->next != nullptr) node->next->prev_link = &node->next;
  *link = node;
  ++head->child_count;
  Node* last = band.last[sub];
  if (last == nullptr || DistanceOf(last) <= DistanceOf(node)) band.last[sub] = node;
}

bool InsertIndexedBand(RenderBatchList& list, Node* node, BatchListIndex& index) {
  const float value = DistanceBand(DistanceOf(node));
  if (value != value || !index.usable()) return false;  // a NaN band matches nothing
  const uint64_t key = BandKey(value);
  auto* band = static_cast<BatchListIndex::Band*>(index.Find(key));
  if (band == nullptr) {
    band = index.allocator().AllocateArray<BatchListIndex::Band>(1);
    if (band == nullptr) return false;
    *band = {};
    band->head = node;
    if (!index.Set(key, band)) return false;
    InsertOrdered(&list.root.first_child, node, CloserFirst);
    ++list.root.child_count;
  } else if (CloserFirst(node, band->head)) {
    Node* old = band->head;
    node->next = old->next;
    node->prev_link = old->prev_link;
    node->first_child = old->first_child;
    node->child_count = old->child_count;
    *node->prev_link = node;
    if (node->next != nullptr) node->next->prev_link = &node->next;
    if (node->first_child != nullptr) node->first_child->prev_link = &node->first_child;
    old->first_child = nullptr;
    old->child_count = 0;
    old->next = nullptr;
    old->prev_link = nullptr;
    band->head = node;
    InsertChild(node, *band, old, value);
  } else {
    InsertChild(band->head, *band, node, value);
  }
  ++list.total_count;
  return true;
}

}  // namespace

void* BatchListIndex::Find(uint64_t key) const {
  if (keys_ == nullptr) return nullptr;
  for (uint32_t i = static_cast<uint32_t>(key * 0x9E3779B97F4A7C15ull >> 32) & mask_;; i = (i + 1) & mask_) {
    if (keys_[i] == key) return values_[i];
    if (keys_[i] == 0) return nullptr;
  }
}

bool BatchListIndex::Set(uint64_t key, void* value) {
  if (failed_) return false;
  if ((count_ + 1) * 2 > mask_ + 1 && !Grow()) return false;
  uint32_t i = static_cast<uint32_t>(key * 0x9E3779B97F4A7C15ull >> 32) & mask_;
  while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask_;
  if (keys_[i] == 0) ++count_;
  keys_[i] = key;
  values_[i] = value;
  return true;
}

bool BatchListIndex::Grow() {
  const uint32_t size = keys_ == nullptr ? 64 : (mask_ + 1) * 2;
  auto* keys = allocator_->AllocateArray<uint64_t>(size);
  auto* values = allocator_->AllocateArray<void*>(size);
  if (keys == nullptr || values == nullptr || size == 0) {
    failed_ = true;
    return false;
  }
  std::memset(keys, 0, sizeof(uint64_t) * size);
  const uint64_t* old_keys = keys_;
  void* const* old_values = values_;
  const uint32_t old_size = keys_ == nullptr ? 0 : mask_ + 1;
  keys_ = keys;
  values_ = values;
  mask_ = size - 1;
  count_ = 0;
  for (uint32_t i = 0; i < old_size; ++i) {
    if (old_keys[i] != 0) Set(old_keys[i], old_values[i]);
  }
  return true;
}

float DistanceBand(float distance) { return std::trunc(distance / 10.0f); }

// Stable least-significant-digit radix sort of 64-bit keys by their upper 32 bits, byte
// by byte, through `scratch` (room for n keys); a byte that all keys share is skipped.
// Keys equal in the upper half keep their order, so keys given in rising order of the
// lower half end up sorted whole. The sorted keys end up in `keys`.
void RadixSortUpperHalf(uint64_t* keys, uint64_t* scratch, uint32_t n) {
  constexpr uint32_t kFirst = 4;
  uint32_t counts[8 - kFirst][256] = {};
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t b = kFirst; b < 8; ++b) ++counts[b - kFirst][keys[i] >> (8 * b) & 0xFF];
  }
  uint64_t* from = keys;
  uint64_t* to = scratch;
  for (uint32_t b = kFirst; b < 8; ++b) {
    uint32_t* c = counts[b - kFirst];
    if (c[from[0] >> (8 * b) & 0xFF] == n) continue;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < 256; ++d) {
      const uint32_t k = c[d];
      c[d] = sum;
      sum += k;
    }
    for (uint32_t i = 0; i < n; ++i) to[c[from[i] >> (8 * b) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::memcpy(keys, from, sizeof(uint64_t) * n);
}

// One band's head is the first of its nodes with the band's smallest distance. A node
// enters the band's children when it arrives (or, as a head, when a nearer node takes its
// place) after every child not farther than itself, so the children are ordered by
// (distance, order of entry). Bands rise with the distance, so one sort by that pair
// also orders the bands; heads are ordered by band.
FlatNodeArray BuildBandList(RenderBatchList& list, RenderBatchClusterNode* const* nodes, uint32_t count,
                            qor::memory::LinearAllocator& allocator, RenderBatchClusterNode** out) {
  struct Head {
    float band;
    Node* node;
  };
  auto incremental = [&] {
    BatchListIndex index(allocator);
    for (uint32_t i = 0; i < count; ++i) InsertByBand(list, nodes[i], &index);
    return FlattenBatchList(list, out);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const float d = nodes[i]->packet->distance;
    if (d != d) return incremental();  // NaN orders nothing: only the walk says where it goes
  }
  uint64_t* keys = allocator.AllocateArray<uint64_t>(count);  // (distance, entry) pairs
  uint64_t* scratch = allocator.AllocateArray<uint64_t>(count);
  Node** entered = allocator.AllocateArray<Node*>(count);
  Head* heads = allocator.AllocateArray<Head>(count);
  BatchListIndex index(allocator);
  if (count == 0 || keys == nullptr || scratch == nullptr || entered == nullptr || heads == nullptr) {
    return incremental();
  }
  // Distances as unsigned words in the same order (-0 and +0 equal).
  auto ordered = [](float d) {
    const float z = d + 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &z, 4);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
  };
  uint32_t entry_count = 0, head_count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Node* n = nodes[i];
    n->sort_distance = n->packet->distance;
    const float band = DistanceBand(n->sort_distance) + 0.0f;
    const uint64_t key = BandKey(band);
    void* found = index.Find(key);
    if (found == nullptr) {
      heads[head_count] = {band, n};
      if (!index.Set(key, reinterpret_cast<void*>(uintptr_t{head_count} + 1))) return incremental();
      ++head_count;
      continue;
    }
    Head& h = heads[reinterpret_cast<uintptr_t>(found) - 1];
    Node* child = n;
    if (h.node->sort_distance > n->sort_distance) {
      child = h.node;
      h.node = n;
    }
    keys[entry_count] = uint64_t{ordered(child->sort_distance)} << 32 | entry_count;
    entered[entry_count++] = child;
  }
  std::sort(heads, heads + head_count, [](const Head& a, const Head& b) { return a.band < b.band; });
  // The entries are numbered as they enter, so the distance alone needs sorting.
  if (entry_count != 0) RadixSortUpperHalf(keys, scratch, entry_count);
  Node** top_link = &list.root.first_child;
  uint32_t e = 0, written = 0;
  for (uint32_t h = 0; h < head_count; ++h) {
    Node* head = heads[h].node;
    head->prev_link = top_link;
    *top_link = head;
    top_link = &head->next;
    head->first_child = nullptr;
    head->child_count = 0;
    out[written++] = head;
    Node** link = &head->first_child;
    for (; e < entry_count; ++e) {
      Node* child = entered[static_cast<uint32_t>(keys[e])];
      if (DistanceBand(child->sort_distance) + 0.0f != heads[h].band) break;
      child->prev_link = link;
      child->first_child = nullptr;
      child->child_count = 0;
      *link = child;
      link = &child->next;
      ++head->child_count;
      out[written++] = child;
    }
    *link = nullptr;
  }
  *top_link = nullptr;
  list.root.child_count = head_count;
  list.total_count = count;
  return {out, written};
}

void InsertGroupedByMaterial(RenderBatchList& list, RenderBatchClusterNode* node, BatchListIndex* index) {
  const MaterialDescriptor* d = DescriptorOf(*node->packet);
  Node* head = nullptr;
  const bool indexed = index != nullptr && index->usable() && d != nullptr;
  if (indexed) {
    head = static_cast<Node*>(index->Find(reinterpret_cast<uintptr_t>(d)));
  } else {
    head = list.root.first_child;
    while (head != nullptr && DescriptorOf(*head->packet) != d) head = head->next;
  }
  Node* parent = head != nullptr ? head : &list.root;
  node->next = parent->first_child;
  parent->first_child = node;
  ++parent->child_count;
  ++list.total_count;
  // A failed index keeps working as the walk: the list itself is complete either way.
  if (indexed && head == nullptr) index->Set(reinterpret_cast<uintptr_t>(d), node);
}

void InsertByBand(RenderBatchList& list, RenderBatchClusterNode* node, BatchListIndex* index) {
  node->sort_distance = node->packet->distance;
  if (index != nullptr && InsertIndexedBand(list, node, *index)) return;
  InsertBanded(list, node, CloserFirst);
}

void InsertByBandAndPriority(RenderBatchList& list, RenderBatchClusterNode* node) {
  node->sort_distance = node->packet->distance;
  InsertBanded(list, node, [](const Node* n, const Node* c) {
    const int32_t pn = PriorityOf(n), pc = PriorityOf(c);
    return pc > pn || (pc == pn && DistanceOf(n) > DistanceOf(c));
  });
}

void PushFront(RenderBatchList& list, RenderBatchClusterNode* node) {
  node->next = list.root.first_child;
  list.root.first_child = node;
  ++list.root.child_count;
  ++list.total_count;
}

FlatNodeArray FlattenBatchList(const RenderBatchList& list, RenderBatchClusterNode** out) {
  uint32_t n = 0;
  const uint32_t limit = list.total_count;
  WalkBatchTree(list.root.first_child, [&](Node* node) {
    if (n < limit) out[n++] = node;
  });
  return {out, n};
}

FlatNodeArray DrawPartOf(const FlatNodeArray& array, uint32_t part) {
  const uint64_t size = (uint64_t{array.count} + kDrawParts - 1) / kDrawParts;
  const uint64_t first = uint64_t{part} * size;
  if (part >= kDrawParts || first >= array.count) return {array.nodes, 0};
  const uint64_t left = array.count - first;
  return {array.nodes + first, static_cast<uint32_t>(left < size ? left : size)};
}

}  // namespace mirra
