#pragma once
// A fixed-capacity hash index from a 32-bit id to a 64-bit value with 16-bit links: two
// compact arrays, sized once at construction and never grown. Ids are spread over the
// buckets by the name hash of their eight lower-case hexadecimal digits, the text by
// which the game names its data files.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace app::system {

class IdNameIndex {
 public:
  static constexpr uint16_t kEnd = 0xFFFF;

  struct Node {
    uint16_t own_index;
    uint16_t next;  // next node of the same chain or of the free list; kEnd at the end
    uint32_t id;    // 0 in a free node
    uint64_t value;
  };

  // The allocator supplies both arrays and is not kept; they go back to it at destruction.
  // A request of 0 buckets, a capacity of 0 or a failed allocation gives an index that
  // finds nothing and refuses every insert.
  IdNameIndex(uint32_t requested_buckets, uint16_t capacity, qor::memory::AllocatorBase* allocator);
  ~IdNameIndex();
  IdNameIndex(const IdNameIndex&) = delete;
  IdNameIndex& operator=(const IdNameIndex&) = delete;

  // False, storing nothing, when the index is full or the id is already present.
  bool Insert(uint32_t id, uint64_t value);
  // True when present; the cursor then holds the node, and is null after a miss.
  bool Find(uint32_t id);
  bool Remove(uint32_t id);

  const Node* cursor() const { return cursor_node_; }
  uint32_t cursor_id() const { return cursor_id_; }
  uint64_t cursor_value() const { return cursor_node_ != nullptr ? cursor_node_->value : 0; }
  uint32_t bucket_count() const { return bucket_count_; }
  uint16_t capacity() const { return capacity_; }
  uint16_t free_head() const { return free_head_; }
  uint16_t used_count() const { return used_count_; }
  const Node& node(uint16_t index) const { return nodes_[index]; }
  uint16_t bucket_head(uint32_t bucket) const { return bucket_heads_[bucket]; }
  // The bucket an id hashes to (0 when the index has no buckets).
  uint32_t BucketOf(uint32_t id) const;

 private:
  uint16_t* bucket_heads_ = nullptr;
  Node* nodes_ = nullptr;
  Node* cursor_node_ = nullptr;
  uint32_t cursor_id_ = 0;
  uint32_t bucket_count_ = 0;
  uint16_t capacity_ = 0;
  uint16_t free_head_ = kEnd;
  uint16_t used_count_ = 0;
  qor::memory::AllocatorBase* allocator_ = nullptr;
};

}  // namespace app::system
