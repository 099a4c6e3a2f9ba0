#include "renderer/mesh/batch_list.h"

#include <cmath>

#include "renderer/mesh/material_descriptor.h"

namespace mirra {
namespace {

using Node = RenderBatchClusterNode;

float DistanceOf(const Node* n) { return n->packet->distance; }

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

}  // namespace

float DistanceBand(float distance) { return std::trunc(distance / 10.0f); }

void InsertGroupedByMaterial(RenderBatchList& list, RenderBatchClusterNode* node) {
  const MaterialDescriptor* d = DescriptorOf(*node->packet);
  Node* head = list.root.first_child;
  while (head != nullptr && DescriptorOf(*head->packet) != d) head = head->next;
  Node* parent = head != nullptr ? head : &list.root;
  node->next = parent->first_child;
  parent->first_child = node;
  ++parent->child_count;
  ++list.total_count;
}

void InsertByBand(RenderBatchList& list, RenderBatchClusterNode* node) {
  InsertBanded(list, node, [](const Node* n, const Node* c) { return DistanceOf(c) > DistanceOf(n); });
}

void InsertByBandAndPriority(RenderBatchList& list, RenderBatchClusterNode* node) {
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
