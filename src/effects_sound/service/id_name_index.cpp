#include "effects_sound/service/id_name_index.h"

#include <string_view>

#include "runtime/name_hash.h"
#include "runtime/util/bits.h"

namespace app::system {

IdNameIndex::IdNameIndex(uint32_t requested_buckets, uint16_t capacity, qor::memory::AllocatorBase* allocator) {
  // Requests above 2^31 have no 32-bit power of two; they are refused like 0.
  if (requested_buckets == 0 || requested_buckets > 0x80000000u || capacity == 0 || allocator == nullptr) return;
  const uint32_t buckets = qor::util::NextPowerOfTwo(requested_buckets);
  auto* heads = static_cast<uint16_t*>(allocator->Allocate(uint64_t{buckets} * sizeof(uint16_t), 0));
  auto* nodes = static_cast<Node*>(allocator->Allocate(uint64_t{capacity} * sizeof(Node), alignof(Node)));
  if (heads == nullptr || nodes == nullptr) {
    if (heads != nullptr) allocator->Free(heads);
    if (nodes != nullptr) allocator->Free(nodes);
    return;
  }
  for (uint32_t b = 0; b < buckets; ++b) heads[b] = kEnd;
  for (uint32_t i = 0; i < capacity; ++i) {
    const uint16_t next = i + 1 < capacity ? static_cast<uint16_t>(i + 1) : kEnd;
    nodes[i] = Node{static_cast<uint16_t>(i), next, 0, 0};
  }
  bucket_heads_ = heads;
  nodes_ = nodes;
  bucket_count_ = buckets;
  capacity_ = capacity;
  free_head_ = 0;
  allocator_ = allocator;
}

IdNameIndex::~IdNameIndex() {
  if (allocator_ == nullptr) return;
  allocator_->Free(bucket_heads_);
  allocator_->Free(nodes_);
}

namespace {

// The name hash (CRC-32) of a fixed-length text is affine in its bytes, so the hash of an
// id's eight hex digits is the hash of eight zero bytes combined with one table entry per
// id byte (two digits): the same value as hashing the formatted text, in four look-ups.
struct HexDigitHash {
  uint32_t zeros;
  uint32_t byte[4][256];  // [byte of the id from the top][its value]
};

consteval HexDigitHash MakeHexDigitHash() {
  constexpr char kDigits[] = "0123456789abcdef";
  HexDigitHash h{};
  char text[8] = {};
  h.zeros = qor::util::NameHashConst(std::string_view(text, 8));
  for (int position = 0; position < 4; ++position) {
    for (int value = 0; value < 256; ++value) {
      text[2 * position] = kDigits[value >> 4];
      text[2 * position + 1] = kDigits[value & 0xF];
      h.byte[position][value] = qor::util::NameHashConst(std::string_view(text, 8)) ^ h.zeros;
    }
    text[2 * position] = text[2 * position + 1] = 0;
  }
  return h;
}

constexpr HexDigitHash kHexDigitHash = MakeHexDigitHash();

}  // namespace

uint32_t IdNameIndex::BucketOf(uint32_t id) const {
  if (bucket_count_ == 0) return 0;
  const uint32_t hash = kHexDigitHash.zeros ^ kHexDigitHash.byte[0][id >> 24] ^ kHexDigitHash.byte[1][(id >> 16) & 0xFF] ^
                        kHexDigitHash.byte[2][(id >> 8) & 0xFF] ^ kHexDigitHash.byte[3][id & 0xFF];
  // The mask is taken in 16 bits, so 65536 buckets mask with 0xFFFF.
  const uint16_t mask = static_cast<uint16_t>(bucket_count_ - 1);
  return hash & mask;
}

bool IdNameIndex::Insert(uint32_t id, uint64_t value) {
  if (free_head_ == kEnd || bucket_count_ == 0) return false;
  const uint32_t b = BucketOf(id);
  for (uint16_t i = bucket_heads_[b]; i != kEnd; i = nodes_[i].next) {
    if (nodes_[i].id == id) return false;
  }
  Node& node = nodes_[free_head_];
  free_head_ = node.next;
  node.next = bucket_heads_[b];
  node.id = id;
  node.value = value;
  bucket_heads_[b] = node.own_index;
  ++used_count_;
  return true;
}

bool IdNameIndex::Find(uint32_t id) {
  if (bucket_count_ != 0) {
    for (uint16_t i = bucket_heads_[BucketOf(id)]; i != kEnd; i = nodes_[i].next) {
      if (nodes_[i].id == id) {
        cursor_node_ = &nodes_[i];
        cursor_id_ = id;
        return true;
      }
    }
  }
  cursor_node_ = nullptr;
  return false;
}

bool IdNameIndex::Remove(uint32_t id) {
  if (bucket_count_ == 0) return false;
  const uint32_t b = BucketOf(id);
  uint16_t previous = kEnd;
  for (uint16_t i = bucket_heads_[b]; i != kEnd; previous = i, i = nodes_[i].next) {
    Node& node = nodes_[i];
    if (node.id != id) continue;
    if (previous == kEnd) {
      bucket_heads_[b] = node.next;
    } else {
      nodes_[previous].next = node.next;
    }
    if (cursor_node_ == &node) cursor_node_ = nullptr;
    node.id = 0;
    node.value = 0;
    node.next = free_head_;
    free_head_ = i;
    --used_count_;
    return true;
  }
  return false;
}

}  // namespace app::system
