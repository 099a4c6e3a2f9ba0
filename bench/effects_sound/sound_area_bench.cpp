// One sound collision update over 256 placed point, line and box areas with a listener
// walking through them, against the same sphere, capsule and box tests written as a
// plain loop over plain records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects_sound/sound_area/sound_collision_manager.h"
#include "runtime/memory/allocator.h"

namespace {

using core::SoundCollisionDesc;
using core::SoundCollisionEntry;
using core::SoundCollisionRecord;

// Parameter blocks of `count` areas on a 16-wide grid, 10 units apart, kinds in turn.
struct Placement {
  std::vector<std::array<float, 16>> blocks;
  std::vector<uint32_t> kinds;
};

Placement Areas(int64_t count) {
  Placement p;
  for (int64_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i % 16) * 10.0f;
    const float z = static_cast<float>(i / 16) * 10.0f;
    const float reach = 9.0f;
    std::array<float, 16> b{x, 0, z, x - reach, -reach, z - reach, x + reach, reach, z + reach};
    const uint32_t kind = static_cast<uint32_t>(i % 3) + 1;
    if (kind == 1) {
      b[9] = 2.0f, b[10] = 6.0f;  // inner, outer
    } else if (kind == 2) {
      b[9] = 0.0f, b[10] = 0.0f, b[11] = 0.4f, b[12] = 8.0f, b[13] = 1.0f, b[14] = 4.0f;
    } else {
      b[9] = 3.0f, b[10] = 2.0f, b[11] = 2.0f, b[12] = 0.0f, b[13] = 0.6f, b[14] = 0.0f, b[15] = 3.0f;
    }
    p.blocks.push_back(b);
    p.kinds.push_back(kind);
  }
  return p;
}

// The listener walks a loop through the grid, one step per update.
void Walk(int step, float point[3]) {
  const float t = static_cast<float>(step % 2000) * 0.01f;
  point[0] = 75.0f + 70.0f * std::cos(t);
  point[1] = 0.5f;
  point[2] = 75.0f + 70.0f * std::sin(t * 1.3f);
}

void GiveSound(SoundCollisionEntry* entry, void*) { entry->sound_handle = {1, entry->id}; }

void BM_SoundAreaUpdate(benchmark::State& state) {
  qor::memory::Initialize();
  const Placement areas = Areas(state.range(0));
  std::vector<SoundCollisionDesc> descs(areas.blocks.size());
  std::vector<SoundCollisionRecord> records;
  for (size_t i = 0; i < areas.blocks.size(); ++i) {
    descs[i].kind = SoundCollisionDesc::kSound;
    descs[i].sound.sound_id = static_cast<uint32_t>(i);
    descs[i].sound.volume = 1.0f;
    records.push_back({areas.kinds[i], areas.blocks[i].data(), &descs[i], static_cast<uint32_t>(i + 1)});
  }
  core::SoundCollisionManagerFoundation manager(static_cast<uint32_t>(records.size()), 1024,
                                                qor::memory::GlobalAllocator());
  manager.SetActivatedCallback(&GiveSound, nullptr);
  const float offset[3] = {0, 0, 0};
  manager.RequestAddCollisions(records.data(), static_cast<uint32_t>(records.size()), nullptr, nullptr, offset);
  manager.Update(1.0f);
  int step = 0;
  for (auto _ : state) {
    float point[3];
    Walk(step++, point);
    manager.SetListeningPoint(point, 0.0f);
    manager.Update(1.0f);
    benchmark::DoNotOptimize(manager.active_list().count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same tests over plain records: bounds, then sphere, capsule or box distance and the
// level between the inner and outer distance.
struct PlainArea {
  uint32_t kind;
  float min[3], max[3];
  float m[3][4];    // world
  float inv[3][4];  // inverse
  float half[3], outer_half[3];
  float half_length, inner_sq, outer_sq, outer;
};

void Rotate(float m[3][4], int a, int b, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 3; ++i) {
    const float va = m[i][a], vb = m[i][b];
    m[i][a] = c * va + s * vb;
    m[i][b] = c * vb - s * va;
  }
}

PlainArea MakePlain(uint32_t kind, const std::array<float, 16>& b) {
  PlainArea a{};
  a.kind = kind;
  for (int i = 0; i < 3; ++i) a.min[i] = b[3 + i], a.max[i] = b[6 + i];
  float m[3][4] = {{1, 0, 0, b[0]}, {0, 1, 0, b[1]}, {0, 0, 1, b[2]}};
  const float* rotation = kind == 2 ? &b[9] : &b[12];
  if (kind != 1) {
    Rotate(m, 0, 1, rotation[2]);
    Rotate(m, 2, 0, rotation[1]);
    Rotate(m, 1, 2, rotation[0]);
  }
  // Pure rotations: the inverse is the transpose with the translation turned back.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) a.m[i][j] = m[i][j];
    for (int j = 0; j < 3; ++j) a.inv[i][j] = m[j][i];
    a.inv[i][3] = -(m[0][i] * m[0][3] + m[1][i] * m[1][3] + m[2][i] * m[2][3]);
  }
  if (kind == 1) {
    a.inner_sq = b[9] * b[9], a.outer = b[10];
  } else if (kind == 2) {
    a.half_length = b[12] * 0.5f, a.inner_sq = b[13] * b[13], a.outer = b[14];
  } else {
    a.outer = b[15];
    for (int i = 0; i < 3; ++i) a.half[i] = b[9 + i], a.outer_half[i] = b[9 + i] + a.outer;
  }
  a.outer_sq = a.outer * a.outer;
  return a;
}

float PlainLevel(const PlainArea& a, const float p[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!(p[i] > a.min[i] && p[i] < a.max[i])) return -1.0f;
  }
  float d2;
  if (a.kind == 1) {
    const float d[3] = {p[0] - a.m[0][3], p[1] - a.m[1][3], p[2] - a.m[2][3]};
    d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(a.outer_sq > d2)) return -1.0f;
  } else {
    float q[3];
    for (int i = 0; i < 3; ++i) q[i] = a.inv[i][0] * p[0] + a.inv[i][1] * p[1] + a.inv[i][2] * p[2] + a.inv[i][3];
    if (a.kind == 2) {
      if (std::fabs(q[1]) > a.outer + a.half_length || std::fabs(q[0]) > a.outer || std::fabs(q[2]) > a.outer) {
        return -1.0f;
      }
      const float cy = std::clamp(q[1], -a.half_length, a.half_length);
      d2 = (q[1] - cy) * (q[1] - cy) + q[0] * q[0] + q[2] * q[2];
    } else {
      d2 = 0.0f;
      for (int i = 0; i < 3; ++i) {
        if (std::fabs(q[i]) > a.outer_half[i]) return -1.0f;
        const float c = std::clamp(q[i], -a.half[i], a.half[i]);
        d2 += (q[i] - c) * (q[i] - c);
      }
    }
    if (!(a.outer_sq >= d2)) return -1.0f;
  }
  if (d2 <= a.inner_sq) return 1.0f;
  return 1.0f - (d2 - a.inner_sq) / (a.outer_sq - a.inner_sq);
}

void BM_PlainAreaTests(benchmark::State& state) {
  const Placement areas = Areas(state.range(0));
  std::vector<PlainArea> plain;
  for (size_t i = 0; i < areas.blocks.size(); ++i) plain.push_back(MakePlain(areas.kinds[i], areas.blocks[i]));
  std::vector<float> levels(plain.size());
  int step = 0;
  for (auto _ : state) {
    float point[3];
    Walk(step++, point);
    for (size_t i = 0; i < plain.size(); ++i) levels[i] = PlainLevel(plain[i], point);
    benchmark::DoNotOptimize(levels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SoundAreaUpdate)->Arg(256);
BENCHMARK(BM_PlainAreaTests)->Arg(256);

}  // namespace
