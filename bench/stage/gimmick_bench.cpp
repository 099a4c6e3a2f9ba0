// The gimmick queries.
// BM_FindInteractableGimmicks/<n>: the player's query over a field holding n gimmicks in
// a grid around the player (pick, enabled and distance tests, facing and access tests,
// sorted records); the peer BM_FieldPickSphere/<n> is the field's sphere pick alone over
// the same field.
// BM_AlarmDetect/<n>: the alarm's closest-point and cone test for n player segments
// against one view segment (no ray cast); the peer BM_ClosestPtSegmentSegment/<n> is the
// textbook clamped segment-segment closest points on the same segments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <cstdio>

#include "engine/field/field.h"
#include "engine/field/field_chunk.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_queries.h"
#include "stage/gimmicks/gimmick_watchers.h"

namespace {

// One zone of 4 x 1 x 4 chunks of 64 around the origin, every chunk at level 4.
class BenchChunk : public zk::FieldChunk {
 public:
  using zk::FieldChunk::FieldChunk;
  bool IsReady() override { return true; }
  bool PollLevel1() override { return true; }
  bool PollLevel2() override { return true; }
  bool PollLevel3() override { return true; }
  bool PollLevel4() override { return true; }
};

class BenchChunkFactory : public zk::FieldFactory {
 public:
  FieldFactory* CreateZoneFactory(qor::memory::AllocatorBase* a) override { return qor::memory::New<BenchChunkFactory>(a); }
  zk::FieldChunk* CreateChunk(uint32_t, zk::FieldZone* zone, const uint32_t cell[3], const float min[3],
                              const float max[3], qor::memory::AllocatorBase* a) override {
    return qor::memory::New<BenchChunk>(a, zone, cell, min, max);
  }
  void DestroyChunk(uint32_t, zk::FieldChunk* chunk, qor::memory::AllocatorBase* a) override {
    qor::memory::Delete(a, chunk);
  }
};

struct GimmickField {
  BenchChunkFactory factory;
  std::vector<std::unique_ptr<app::actor::Gimmick>> gimmicks;
  std::unique_ptr<zk::Field> field;

  explicit GimmickField(uint32_t n) {
    field = std::make_unique<zk::Field>(&factory, qor::memory::GlobalAllocator());
    zk::FieldZoneDescription d{};
    d.zone_id = 1;
    for (int a = 0; a < 3; ++a) {
      d.extent[a] = a == 1 ? 64 : 256;
      d.chunk_size[a] = 64;
      d.chunk_count[a] = a == 1 ? 1 : 4;
    }
    const uint32_t ranges[6] = {100000, 100000, 100000, 100000, 100000, 100000};
    std::copy(ranges, ranges + 6, d.range);
    field->AddZone(d);
    const float focus[3] = {0.0f, 0.0f, 0.0f};
    field->SetFocus(focus);
    for (int i = 0; i < 50; ++i) field->Update();
    // A square grid of gimmicks 2 units apart, each offering interaction kind 0 (no type
    // record), enabled.
    const uint32_t side = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (uint32_t i = 0; i < n; ++i) {
      app::actor::GimmickSpawnData s;
      s.placement_id = i + 1;
      s.type_id = 0;
      s.position[0] = (static_cast<float>(i % side) - side * 0.5f) * 2.0f;
      s.position[2] = (static_cast<float>(i / side) - side * 0.5f) * 2.0f;
      for (int a = 0; a < 3; ++a) {
        s.bounds_min[a] = s.position[a] - 0.5f;
        s.bounds_max[a] = s.position[a] + 0.5f;
      }
      auto g = std::make_unique<app::actor::Gimmick>(s);
      g->interaction_kind = 1;
      g->loaded = 1;  // placeable
      g->RemoveDisableFlags(0xFFFF);
      field->AddItem(0, g.get(), 1);
      gimmicks.push_back(std::move(g));
    }
    for (int i = 0; i < 4; ++i) field->Update();
  }
  ~GimmickField() {
    for (auto& g : gimmicks) field->RemoveItem(0, g.get());
    field.reset();
  }
};

// Around the player: 2000 gimmicks cover about 90 x 90 units; the query radius reaches
// a few hundred of them, as the player's radius of 100 does on a dense stage.
constexpr float kRadius = 20.0f;

void BM_FindInteractableGimmicks(benchmark::State& state) {
  GimmickField f(static_cast<uint32_t>(state.range(0)));
  qor::memory::LinearAllocator scratch;
  app::game::InteractableGimmickRecord records[40];
  const float position[3] = {0.3f, 0.0f, 0.2f};
  const float facing[3] = {0.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    uint32_t count = 0;
    benchmark::DoNotOptimize(app::game::FindInteractableGimmicks(f.field.get(), records, 40, &count, position, kRadius,
                                                                 0.5f, facing, &scratch));
    benchmark::DoNotOptimize(count);
  }
  uint32_t count = 0;
  app::game::FindInteractableGimmicks(f.field.get(), records, 40, &count, position, kRadius, 0.5f, facing, &scratch);
  state.counters["listed"] = count;
}
BENCHMARK(BM_FindInteractableGimmicks)->Arg(2000);

void BM_FieldPickSphere(benchmark::State& state) {
  GimmickField f(static_cast<uint32_t>(state.range(0)));
  qor::memory::LinearAllocator scratch;
  const float position[3] = {0.3f, 0.0f, 0.2f};
  for (auto _ : state) {
    qor::memory::LinearAllocator::Chunk* mark = scratch.current_chunk();
    {
      zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> allocator(&scratch);
      zk::Field::PickupList list(&allocator);
      f.field->LockRead();
      f.field->QuerySphere(list, 0, position, kRadius, nullptr);
      f.field->UnlockRead();
      benchmark::DoNotOptimize(list.count());
      state.counters["picked"] = static_cast<double>(list.count());
    }
    if (mark != nullptr) scratch.Rewind(mark);
  }
}
BENCHMARK(BM_FieldPickSphere)->Arg(2000);

// Player segments (aim point to feet) scattered around a view segment along +z of 12.
struct Segments {
  std::vector<float> a, p;
  explicit Segments(uint32_t n) {
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < n; ++i) {
      const float x = (next() - 0.5f) * 20.0f, z = (next() - 0.3f) * 20.0f, y = (next() - 0.5f) * 4.0f;
      a.insert(a.end(), {x, y + 1.6f, z});
      p.insert(p.end(), {x, y + 0.001f, z});
    }
  }
};

void BM_AlarmDetect(benchmark::State& state) {
  const Segments s(static_cast<uint32_t>(state.range(0)));
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < n; ++i) {
      float q[3];
      seen += app::actor::AlarmConeSees(&s.a[3 * i], &s.p[3 * i], dir, 12.0f, 0.8660254f, q) ? 1 : 0;
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_AlarmDetect)->Arg(100);

// The textbook clamped closest points of segments p1-q1 and p2-q2.
float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float ClosestPtSegmentSegment(const float* p1, const float* q1, const float* p2, const float* q2, float* s, float* t,
                              float* c1, float* c2) {
  constexpr float kEps = 1.1920929e-7f;
  const float d1[3] = {q1[0] - p1[0], q1[1] - p1[1], q1[2] - p1[2]};
  const float d2[3] = {q2[0] - p2[0], q2[1] - p2[1], q2[2] - p2[2]};
  const float r[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  const float a = Dot3(d1, d1), e = Dot3(d2, d2), f = Dot3(d2, r);
  if (a <= kEps && e <= kEps) {
    *s = *t = 0.0f;
  } else if (a <= kEps) {
    *s = 0.0f;
    *t = Clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = Dot3(d1, r);
    if (e <= kEps) {
      *t = 0.0f;
      *s = Clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = Dot3(d1, d2);
      const float denom = a * e - b * b;
      *s = denom != 0.0f ? Clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      *t = (b * *s + f) / e;
      if (*t < 0.0f) {
        *t = 0.0f;
        *s = Clamp(-c / a, 0.0f, 1.0f);
      } else if (*t > 1.0f) {
        *t = 1.0f;
        *s = Clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  float d[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = p1[k] + d1[k] * *s;
    c2[k] = p2[k] + d2[k] * *t;
    d[k] = c1[k] - c2[k];
  }
  return Dot3(d, d);
}

void BM_ClosestPtSegmentSegment(benchmark::State& state) {
  const Segments s(static_cast<uint32_t>(state.range(0)));
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float end[3] = {0.0f, 0.0f, 12.0f};
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    float total = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      float sp, tp, c1[3], c2[3];
      total += ClosestPtSegmentSegment(&s.a[3 * i], &s.p[3 * i], origin, end, &sp, &tp, c1, c2);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ClosestPtSegmentSegment)->Arg(100);

}  // namespace
