// The field's streaming step over three zones with a moving focus, and box queries of
// the chunk item tree against Bullet's dynamic box tree and a brute-force scan over the
// same boxes.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/field/field.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"

#ifdef VELDRAKE_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

class BenchItem : public zk::IFieldItem {
 public:
  BenchItem(const float* min, const float* max) {
    for (int a = 0; a < 3; ++a) {
      location_.min[a] = min[a];
      location_.max[a] = max[a];
    }
  }
  uint32_t GetOwnerId() override { return 0; }
  bool IsMovable() override { return false; }
  bool IsExcludedFromTree(zk::Field*, uint32_t) override { return false; }
  zk::FieldItemLocation* GetLocation() override { return &location_; }
  bool IsPlaceable() override { return true; }
  void SetRangeLevel(int8_t level) override { level_ = level; }
  void SetChunkActive(bool) override {}

 private:
  zk::FieldItemLocation location_{};
  int8_t level_ = -1;
};

class BenchChunk : public zk::FieldChunk {
 public:
  using zk::FieldChunk::FieldChunk;
};

class BenchChunkFactory : public zk::FieldFactory {
 public:
  FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase*) override { return nullptr; }
  zk::FieldChunk* CreateChunk(uint32_t, zk::FieldZone* zone, const uint32_t cell[3], const float min[3],
                              const float max[3], qor::memory::AllocatorBase* allocator) override {
    return qor::memory::New<BenchChunk>(allocator, zone, cell, min, max);
  }
  void DestroyChunk(uint32_t, zk::FieldChunk* chunk, qor::memory::AllocatorBase* allocator) override {
    qor::memory::Delete(allocator, chunk);
  }
};

class BenchFieldFactory : public zk::FieldFactory {
 public:
  FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase* allocator) override {
    return qor::memory::New<BenchChunkFactory>(allocator);
  }
  zk::FieldChunk* CreateChunk(uint32_t, zk::FieldZone*, const uint32_t*, const float*, const float*,
                              qor::memory::AllocatorBase*) override {
    return nullptr;
  }
  void DestroyChunk(uint32_t, zk::FieldChunk*, qor::memory::AllocatorBase*) override {}
};

void BM_FieldUpdate(benchmark::State& state) {
  BenchFieldFactory factory;
  std::deque<BenchItem> items;
  auto field = std::make_unique<zk::Field>(&factory, qor::memory::GlobalAllocator());
  for (uint32_t id = 1; id <= 3; ++id) {
    zk::FieldZoneDescription d{};
    d.zone_id = id;
    const int32_t centre[3] = {static_cast<int32_t>(256 + 512 * (id - 1)), 16, 256};
    const uint32_t ranges[6] = {96, 80, 64, 48, 40, 16};
    for (int a = 0; a < 3; ++a) {
      d.centre[a] = centre[a];
      d.extent[a] = a == 1 ? 32 : 512;
      d.chunk_size[a] = 32;
      d.chunk_count[a] = a == 1 ? 1 : 16;
    }
    for (int k = 0; k < 6; ++k) d.range[k] = ranges[k];
    field->AddZone(d);
  }
  std::mt19937 random(5);
  std::uniform_real_distribution<float> along(0.0f, 1536.0f);
  std::uniform_real_distribution<float> across(0.0f, 512.0f);
  for (int i = 0; i < 3000; ++i) {
    const float x = along(random);
    const float z = across(random);
    const float min[3] = {x, 10, z};
    const float max[3] = {x + 2, 14, z + 2};
    field->AddItem(0, &items.emplace_back(min, max), static_cast<uint32_t>(x / 512) + 1);
  }
  float t = 0;
  auto step = [&] {
    t += 0.004f;
    const float focus[3] = {768 + 700 * std::sin(t), 16, 256 + 200 * std::sin(t * 2.3f)};
    field->SetFocus(focus);
    field->Update();
  };
  for (int i = 0; i < 200; ++i) step();  // warm: pools, trees, window
  for (auto _ : state) step();
  field.reset();
}
BENCHMARK(BM_FieldUpdate);

struct QueryInput {
  std::vector<std::array<float, 6>> boxes;
  std::vector<std::array<float, 6>> queries;
};

const QueryInput& Input(int count) {
  static std::deque<std::pair<int, QueryInput>> inputs;
  for (auto& [n, input] : inputs) {
    if (n == count) return input;
  }
  QueryInput input;
  std::mt19937 random(static_cast<uint32_t>(count));
  // The same density for every count: 16,000 boxes fill a cube of 256 units.
  const float side = 256.0f * std::cbrt(static_cast<float>(count) / 16000.0f);
  std::uniform_real_distribution<float> pos(0.0f, side);
  std::uniform_real_distribution<float> size(0.5f, 4.0f);
  for (int i = 0; i < count; ++i) {
    std::array<float, 6> b;
    for (int a = 0; a < 3; ++a) {
      b[a] = pos(random);
      b[3 + a] = b[a] + size(random);
    }
    input.boxes.push_back(b);
  }
  for (int i = 0; i < 1024; ++i) {
    std::array<float, 6> q;
    for (int a = 0; a < 3; ++a) {
      q[a] = pos(random);
      q[3 + a] = q[a] + 12.0f;
    }
    input.queries.push_back(q);
  }
  return inputs.emplace_back(count, std::move(input)).second;
}

void BM_ItemTreeQuery(benchmark::State& state) {
  const QueryInput& input = Input(static_cast<int>(state.range(0)));
  const size_t n = input.boxes.size();
  std::deque<BenchItem> owners;
  std::vector<std::unique_ptr<zk::FieldItem>> records;
  std::vector<zk::FieldItem::TreeNode> nodes(n);
  const float origin[3] = {128, 128, 128};
  zk::FieldItem::Tree tree(origin, qor::memory::GlobalAllocator());
  for (size_t i = 0; i < n; ++i) {
    BenchItem& owner = owners.emplace_back(&input.boxes[i][0], &input.boxes[i][3]);
    records.push_back(std::make_unique<zk::FieldItem>(&owner, 1));
    nodes[i].item = records.back().get();
    tree.Insert(&nodes[i]);
  }
  qor::memory::LinearAllocator linear;
  zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> allocator(&linear);
  size_t q = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto& b = input.queries[q++ & 1023];
    const float min[3] = {b[0] - origin[0], b[1] - origin[1], b[2] - origin[2]};
    const float max[3] = {b[3] - origin[0], b[4] - origin[1], b[5] - origin[2]};
    zk::Field::PickupList list(&allocator);
    tree.QueryBox(list, min, max, nullptr);
    hits += list.count();
    linear.set_cursor(linear.current_chunk() != nullptr ? linear.current_chunk()->data() : nullptr);
  }
  state.counters["hits/query"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
  for (auto& node : nodes) zk::FieldItem::Tree::Remove(&node);
  records.clear();
}
BENCHMARK(BM_ItemTreeQuery)->Arg(1000)->Arg(16000);

void BM_BruteForceQuery(benchmark::State& state) {
  const QueryInput& input = Input(static_cast<int>(state.range(0)));
  std::vector<const void*> hits_list;
  hits_list.reserve(input.boxes.size());
  size_t q = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto& b = input.queries[q++ & 1023];
    hits_list.clear();
    for (const auto& box : input.boxes) {
      bool overlap = true;
      for (int a = 0; a < 3; ++a) overlap &= box[a] <= b[3 + a] && b[a] <= box[3 + a];
      if (overlap) hits_list.push_back(&box);
    }
    hits += hits_list.size();
    benchmark::DoNotOptimize(hits_list.data());
  }
  state.counters["hits/query"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BruteForceQuery)->Arg(1000)->Arg(16000);

#ifdef VELDRAKE_HAVE_BULLET
void BM_BtDbvtQuery(benchmark::State& state) {
  const QueryInput& input = Input(static_cast<int>(state.range(0)));
  btDbvt tree;
  for (const auto& b : input.boxes) {
    tree.insert(btDbvtVolume::FromMM(btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5])),
                const_cast<float*>(b.data()));
  }
  tree.optimizeIncremental(1);
  struct Collector : btDbvt::ICollide {
    std::vector<void*> hits;
    void Process(const btDbvtNode* leaf) override { hits.push_back(leaf->data); }
  } collector;
  collector.hits.reserve(input.boxes.size());
  size_t q = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto& b = input.queries[q++ & 1023];
    collector.hits.clear();
    tree.collideTV(tree.m_root, btDbvtVolume::FromMM(btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5])),
                   collector);
    hits += collector.hits.size();
  }
  state.counters["hits/query"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BtDbvtQuery)->Arg(1000)->Arg(16000);
#endif

}  // namespace
