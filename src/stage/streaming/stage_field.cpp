#include "stage/streaming/stage_field.h"

#include <new>

#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"

namespace app::game {

StageFieldFactory* StageFieldFactory::Prototype() {
  static StageFieldFactory prototype;
  return &prototype;
}

StageFieldFactory::~StageFieldFactory() {
  if (pool_ != nullptr) ReleasePools(0, pool_->allocator);
}

zk::FieldFactory* StageFieldFactory::CreateZoneFactory(qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<StageFieldFactory>(allocator);
}

void StageFieldFactory::PreparePools(uint32_t kind, uint64_t cell_count, qor::memory::AllocatorBase* allocator) {
  if (kind != 0 || pool_ != nullptr || cell_count == 0 || cell_count > 0xFFFFFFFFu) return;
  auto* pool = qor::memory::New<StageChunkPool>(allocator);
  if (pool == nullptr) return;
  const uint64_t object = (sizeof(StageFieldChunk) + alignof(StageFieldChunk) - 1) / alignof(StageFieldChunk) *
                          alignof(StageFieldChunk);
  pool->allocator = allocator;
  pool->object_size = static_cast<uint32_t>(object);
  pool->object_count = static_cast<uint32_t>(cell_count);
  pool->storage = allocator->Allocate(object * cell_count, alignof(StageFieldChunk));
  if (pool->storage == nullptr) {
    qor::memory::Delete(allocator, pool);
    return;
  }
  auto* bytes = static_cast<unsigned char*>(pool->storage);
  for (uint64_t i = 0; i < cell_count; ++i) {
    auto* link = ::new (static_cast<void*>(bytes + i * object)) StageChunkPool::FreeLink{pool->last_free, nullptr};
    if (pool->last_free != nullptr) pool->last_free->next = link;
    if (pool->first_free == nullptr) pool->first_free = link;
    pool->last_free = link;
  }
  pool_ = pool;
}

void StageFieldFactory::ReleasePools(uint32_t kind, qor::memory::AllocatorBase* allocator) {
  (void)allocator;
  if (kind != 0 || pool_ == nullptr) return;
  qor::memory::AllocatorBase* own = pool_->allocator;
  own->Free(pool_->storage);
  qor::memory::Delete(own, pool_);
  pool_ = nullptr;
}

zk::FieldChunk* StageFieldFactory::CreateChunk(uint32_t kind, zk::FieldZone* zone, const uint32_t cell[3],
                                               const float min[3], const float max[3],
                                               qor::memory::AllocatorBase* allocator) {
  (void)allocator;
  if (kind != 0 || pool_ == nullptr || pool_->first_free == nullptr) return nullptr;
  StageChunkPool::FreeLink* link = pool_->first_free;
  pool_->first_free = link->next;
  if (pool_->first_free != nullptr) {
    pool_->first_free->previous = nullptr;
  } else {
    pool_->last_free = nullptr;
  }
  return ::new (static_cast<void*>(link)) StageFieldChunk(static_cast<StageFieldZone*>(zone), cell, min, max);
}

void StageFieldFactory::DestroyChunk(uint32_t kind, zk::FieldChunk* chunk, qor::memory::AllocatorBase* allocator) {
  (void)allocator;
  if (kind != 0 || chunk == nullptr || pool_ == nullptr) return;
  auto* stage_chunk = static_cast<StageFieldChunk*>(chunk);
  stage_chunk->~StageFieldChunk();
  auto* link = ::new (static_cast<void*>(stage_chunk)) StageChunkPool::FreeLink{pool_->last_free, nullptr};
  if (pool_->last_free != nullptr) pool_->last_free->next = link;
  if (pool_->first_free == nullptr) pool_->first_free = link;
  pool_->last_free = link;
}

zk::FieldZone* StageFieldFactory::NewZone(zk::Field* field, const zk::FieldZoneDescription& description,
                                          qor::memory::AllocatorBase* allocator) {
  return qor::memory::New<StageFieldZone>(allocator, field, description, allocator);
}

StageField::StageField(StageManager* manager, qor::memory::AllocatorBase* allocator)
    : zk::Field(StageFieldFactory::Prototype(), allocator), manager_(manager) {}

}  // namespace app::game
