#pragma once
// Zones, chunks and items of a test field: polls answer what the test says, chunks are
// counted, items record the range levels they are told.
#include <cstring>
#include <deque>
#include <vector>

#include "engine/field/field.h"
#include "runtime/memory/allocator.h"

namespace zk::field_test {

struct Gates {
  bool zone_polls = true;
  bool chunk_polls = true;
  bool chunks_ready = true;
  int chunks_created = 0;
  int chunks_destroyed = 0;
  int notified = 0;
  bool busy = false;
};

class TestChunk : public FieldChunk {
 public:
  TestChunk(FieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3], Gates* gates)
      : FieldChunk(zone, cell, min, max), gates_(gates) {}
  bool IsReady() override { return gates_->chunks_ready; }
  bool PollLevel1() override { return gates_->chunk_polls; }
  bool PollLevel2() override { return gates_->chunk_polls; }
  bool PollLevel3() override { return gates_->chunk_polls; }
  bool PollLevel4() override { return gates_->chunk_polls; }
  bool IsBusy() override { return gates_->busy; }
  void Notify(void* argument) override { gates_->notified += *static_cast<int*>(argument); }
  void NotifyRemoval(void* argument) override { gates_->notified -= *static_cast<int*>(argument); }

 private:
  Gates* gates_;
};

class TestZone : public FieldZone {
 public:
  TestZone(Field* field, const FieldZoneDescription& d, qor::memory::AllocatorBase* allocator, Gates* gates)
      : FieldZone(field, d, allocator), gates_(gates) {}
  void EnterLevel1(bool) override { ++enters; }
  void EnterLevel2(bool) override { ++enters; }
  void EnterLevel3(bool) override { ++enters; }
  void EnterLevel4(bool) override { ++enters; }
  bool PollLevel1() override { return gates_->zone_polls; }
  bool PollLevel2() override { return gates_->zone_polls; }
  bool PollLevel3() override { return gates_->zone_polls; }
  bool PollLevel4() override { return gates_->zone_polls; }
  int enters = 0;

 private:
  Gates* gates_;
};

class TestChunkFactory : public FieldFactory {
 public:
  explicit TestChunkFactory(Gates* gates) : gates_(gates) {}
  FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase*) override { return nullptr; }
  FieldChunk* CreateChunk(uint32_t, FieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3],
                          qor::memory::AllocatorBase* allocator) override {
    ++gates_->chunks_created;
    return qor::memory::New<TestChunk>(allocator, zone, cell, min, max, gates_);
  }
  void DestroyChunk(uint32_t, FieldChunk* chunk, qor::memory::AllocatorBase* allocator) override {
    ++gates_->chunks_destroyed;
    qor::memory::Delete(allocator, chunk);
  }

 private:
  Gates* gates_;
};

class TestFieldFactory : public FieldFactory {
 public:
  explicit TestFieldFactory(Gates* gates) : gates_(gates) {}
  FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase* allocator) override {
    return qor::memory::New<TestChunkFactory>(allocator, gates_);
  }
  FieldChunk* CreateChunk(uint32_t, FieldZone*, const uint32_t*, const float*, const float*,
                          qor::memory::AllocatorBase*) override {
    return nullptr;
  }
  void DestroyChunk(uint32_t, FieldChunk*, qor::memory::AllocatorBase*) override {}
  FieldZone* NewZone(Field* field, const FieldZoneDescription& d, qor::memory::AllocatorBase* allocator) override {
    return qor::memory::New<TestZone>(allocator, field, d, allocator, gates_);
  }

 private:
  Gates* gates_;
};

class TestItem : public IFieldItem {
 public:
  TestItem(const float min[3], const float max[3], bool movable = false) : movable_(movable) {
    Move(min, max);
    location_.changed = 0;
  }
  uint32_t GetOwnerId() override { return 0; }
  bool IsMovable() override { return movable_; }
  bool IsExcludedFromTree(Field*, uint32_t) override { return excluded; }
  FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override { return placeable; }
  void SetRangeLevel(int8_t level) override { levels.push_back(level); }
  void SetChunkActive(bool) override {}

  void Move(const float min[3], const float max[3]) {
    for (int a = 0; a < 3; ++a) {
      location_.min[a] = min[a];
      location_.max[a] = max[a];
    }
    location_.changed = 1;
  }
  int8_t last_level() const { return levels.empty() ? int8_t{-1} : levels.back(); }

  bool excluded = false;
  bool placeable = true;
  std::vector<int8_t> levels;

 private:
  bool movable_;
  FieldItemLocation location_{};
};

inline FieldZoneDescription MakeZone(uint32_t id, const int32_t centre[3], const uint32_t extent[3],
                                     const uint32_t ranges[6], const uint16_t size[3], const uint16_t count[3]) {
  FieldZoneDescription d{};
  d.zone_id = id;
  for (int a = 0; a < 3; ++a) {
    d.centre[a] = centre[a];
    d.extent[a] = extent[a];
    d.chunk_size[a] = size[a];
    d.chunk_count[a] = count[a];
  }
  for (int k = 0; k < 6; ++k) d.range[k] = ranges[k];
  return d;
}

struct FieldFixture {
  Gates gates;
  TestFieldFactory factory{&gates};
  // Items outlive the field, which releases their records first.
  std::deque<TestItem> items;
  Field field{&factory, qor::memory::GlobalAllocator()};

  TestItem& Cube(float x, float y, float z, float h, bool movable = false) {
    const float min[3] = {x - h, y - h, z - h};
    const float max[3] = {x + h, y + h, z + h};
    return items.emplace_back(min, max, movable);
  }
  TestItem& Item(const float min[3], const float max[3], bool movable = false) {
    return items.emplace_back(min, max, movable);
  }

  void Focus(float x, float y, float z) {
    const float p[3] = {x, y, z};
    field.SetFocus(p);
  }
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) field.Update();
  }
  TestZone* zone(uint32_t id) { return static_cast<TestZone*>(field.FindZone(id)); }
  FieldChunk* chunk(uint32_t id, uint32_t x, uint32_t y, uint32_t z) {
    const uint32_t cell[3] = {x, y, z};
    return zone(id)->ChunkAt(cell);
  }
  int chunk_level(uint32_t id, uint32_t x, uint32_t y = 0, uint32_t z = 0) {
    FieldChunk* c = chunk(id, x, y, z);
    return c == nullptr ? -1 : c->level();
  }
};

}  // namespace zk::field_test
