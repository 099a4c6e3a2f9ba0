// The particle step, the quad build and a whole effect frame against plain loops doing
// the same arithmetic on the same particle records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects_sound/effects/effect_manager.h"
#include "engine/commands/render_command_queue.h"
#include "formats/effect_file_writer.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "support/bench_device.h"

namespace {

using app::system::EffectInstance;
using app::system::EffectManager;
using app::system::Particle;

constexpr uint32_t kForces = app::system::effect_flags::kDrag | app::system::effect_flags::kWind |
                             app::system::effect_flags::kGravity;

// A camera-facing quad emitter with gravity, drag, wind and size and colour tracks whose
// particles live far longer than any run.
formats::EffectRecordBytes BenchRecord() {
  formats::EffectRecordBytes r = formats::DefaultEffectRecord(1);
  formats::SetEffectI32(r, 4, static_cast<int32_t>(kForces));
  formats::SetEffectF32(r, 80, 3.0f);          // rate: room for 4096 particles
  formats::SetEffectI32(r, 224, 1000000);      // lifetime, frames
  formats::SetEffectI32(r, 324, 2);            // camera-facing quads
  formats::SetEffectI32(r, 508, 0);            // quad emitter
  formats::SetEffectI32(r, 512, 0xDEAD);       // no shader set: positions and colour
  formats::SetEffectI32(r, 548, 4);            // quad list
  formats::SetEffectF32(r, 128, 0.2f);         // speed
  formats::SetEffectF32(r, 124, 1.0f);         // spread
  formats::SetEffectF32(r, 136, 0.98f);        // drag
  formats::SetEffectF32(r, 140, 0.01f);        // wind
  formats::SetEffectF32(r, 212, 1.0f);         // gravity
  const float sizes[6] = {1, 1, 2, 2, 0.5f, 0.5f};
  for (int i = 0; i < 6; ++i) formats::SetEffectF32(r, 236 + 4 * i, sizes[i]);
  formats::SetEffectF32(r, 260, 0.5f);
  const float colours[12] = {1, 0.5f, 0, 1, 1, 1, 0, 0.8f, 0.2f, 0.2f, 0.2f, 0};
  for (int i = 0; i < 12; ++i) formats::SetEffectF32(r, 328 + 4 * i, colours[i]);
  formats::SetEffectF32(r, 376, 0.5f);
  return r;
}

class EffectBench {
 public:
  explicit EffectBench(uint32_t slots) {
    formats::EffectFileDesc d;
    d.records = {BenchRecord()};
    image_ = formats::BuildEffectFile(d);
    manager_ = EffectManager::Create(nullptr);
    manager_->Init(1, slots, nullptr);
    manager_->RegisterEffectFile(image_.data(), image_.size(), 0, nullptr);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) view_.world.m[r][c] = r == c ? 1.0f : 0.0f;
    }
    manager_->current_view = &view_;
    manager_->update_mask = 1;
  }
  ~EffectBench() {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EffectManager::Destroy();
  }
  // An instance holding n particles that no longer emits.
  EffectInstance* Add(int32_t n) {
    const auto h = manager_->CreateInstance(nullptr, nullptr, 1, 1, 0, 0, nullptr, 255, false);
    manager_->AssignConditionBits(h, 1);
    EffectInstance* e = manager_->GetInstance(h);
    e->first_emission_pending = 0;
    e->emitting = 0;
    e->SpawnParticles(n);
    e->UpdateParticles();
    return e;
  }
  EffectManager& manager() { return *manager_; }

 private:
  bench_support::BenchDevice device_;
  std::vector<uint8_t> image_;
  EffectManager* manager_ = nullptr;
  qor::gfxt::CameraView view_;
};

// The particle step as a plain loop: the same integration, forces and tracks.
void PlainStep(Particle* ps, int32_t n, const app::system::EffectRecord& r, float step) {
  const float drag = std::pow(r.drag, step);
  const float wind = step * r.wind;
  const float gravity = 0.0027222224f * step * r.gravity_scale;
  const int32_t age_step = static_cast<int32_t>(100.0f * step);
  const float force[3] = {0, 0, 1};
  for (int32_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    if (p.age > p.lifetime) continue;
    for (int a = 0; a < 3; ++a) {
      p.previous_position[a] = p.position[a];
      p.position[a] += p.velocity[a] * step;
    }
    for (float& v : p.velocity) v *= drag;
    for (int a = 0; a < 3; ++a) p.position[a] += force[a] * wind * p.scale;
    p.velocity[1] -= gravity * p.scale;
    const bool first = p.age < p.size_mid_time;
    const float ts = first ? float(p.age) / float(p.size_mid_time)
                           : float(p.age - p.size_mid_time) / float(p.lifetime - p.size_mid_time);
    const float* s0 = first ? r.size_start : r.size_middle;
    const float* s1 = first ? r.size_middle : r.size_end;
    for (int a = 0; a < 2; ++a) p.size[a] = ((s1[a] - s0[a]) * ts + s0[a]) * p.size_random;
    const bool cf = p.age < p.colour_mid_time;
    const float tc = cf ? float(p.age) / float(p.colour_mid_time)
                        : float(p.age - p.colour_mid_time) / float(p.lifetime - p.colour_mid_time);
    const float* c0 = cf ? r.colour_start : r.colour_middle;
    const float* c1 = cf ? r.colour_middle : r.colour_end;
    for (int a = 0; a < 4; ++a) p.colour[a] = (c1[a] - c0[a]) * tc + c0[a];
    const bool bf = p.age < p.brightness_mid_time;
    const float tb = bf ? float(p.age) / float(p.brightness_mid_time)
                        : float(p.age - p.brightness_mid_time) / float(p.lifetime - p.brightness_mid_time);
    p.brightness = bf ? (r.brightness[1] - r.brightness[0]) * tb + r.brightness[0]
                      : (r.brightness[2] - r.brightness[1]) * tb + r.brightness[1];
    for (int a = 0; a < 3; ++a) p.rotation[a] += p.rotation_speed[a] * step;
    p.age += age_step;
  }
}

struct PlainVertex {
  float position[3];
  uint32_t colour;
};

uint32_t Pack(const float c[4]) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float v = c[i] < 0 ? 0 : c[i] > 1 ? 1 : c[i];
    out |= static_cast<uint32_t>(v * 255.0f) << (8 * i);
  }
  return out;
}

// A plain camera-facing billboard writer: two corners turned by the camera, their
// negatives, four vertices per particle in the quad corner order.
void PlainBillboards(const Particle* ps, int32_t n, const float camera[9], std::vector<PlainVertex>& out) {
  out.clear();
  for (int32_t i = 0; i < n; ++i) {
    const Particle& p = ps[i];
    float c[4] = {p.colour[0] * p.brightness, p.colour[1] * p.brightness, p.colour[2] * p.brightness, p.colour[3]};
    if (c[3] <= 1.1920929e-7f) continue;
    const uint32_t packed = Pack(c);
    const float w = p.size[0] * 0.5f * p.scale, h = p.size[1] * 0.5f * p.scale;
    float k[2][3];
    const float local[2][2] = {{-w, h}, {w, h}};
    for (int j = 0; j < 2; ++j) {
      for (int a = 0; a < 3; ++a) k[j][a] = camera[a * 3] * local[j][0] + camera[a * 3 + 1] * local[j][1];
    }
    const float corners[4][3] = {{k[0][0], k[0][1], k[0][2]},
                                 {k[1][0], k[1][1], k[1][2]},
                                 {-k[0][0], -k[0][1], -k[0][2]},
                                 {-k[1][0], -k[1][1], -k[1][2]}};
    for (int v : {0, 3, 1, 2}) {
      PlainVertex vx;
      for (int a = 0; a < 3; ++a) vx.position[a] = corners[v][a] + p.position[a];
      vx.colour = packed;
      out.push_back(vx);
    }
  }
}

void BM_UpdateParticles(benchmark::State& state) {
  EffectBench bench(4);
  EffectInstance* e = bench.Add(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    e->UpdateParticles();
    benchmark::DoNotOptimize(e->particles[0].position[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateParticles)->Arg(512)->Arg(4096);

void BM_PlainParticleLoop(benchmark::State& state) {
  EffectBench bench(4);
  EffectInstance* e = bench.Add(static_cast<int32_t>(state.range(0)));
  std::vector<Particle> copy(e->particles, e->particles + state.range(0));
  for (auto _ : state) {
    PlainStep(copy.data(), static_cast<int32_t>(copy.size()), *e->record, 1.0f);
    benchmark::DoNotOptimize(copy[0].position[0]);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainParticleLoop)->Arg(512)->Arg(4096);

void BM_BuildQuads(benchmark::State& state) {
  EffectBench bench(4);
  EffectInstance* e = bench.Add(static_cast<int32_t>(state.range(0)));
  DynamicGeometryBuffer& g = e->mesh->geometry();
  for (auto _ : state) {
    g.halves[g.write_half()].vertex_count = 0;
    e->BuildQuads();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    benchmark::DoNotOptimize(g.halves[g.write_half()].vertex_count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildQuads)->Arg(512)->Arg(4096);

void BM_PlainBillboards(benchmark::State& state) {
  EffectBench bench(4);
  EffectInstance* e = bench.Add(static_cast<int32_t>(state.range(0)));
  const float camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<PlainVertex> out;
  out.reserve(static_cast<size_t>(state.range(0)) * 4);
  for (auto _ : state) {
    PlainBillboards(e->particles, static_cast<int32_t>(state.range(0)), camera, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainBillboards)->Arg(512)->Arg(4096);

constexpr int kFrameInstances = 256;
constexpr int kFrameParticles = 500;

void BM_EffectFrame(benchmark::State& state) {
  EffectBench bench(512);
  for (int i = 0; i < kFrameInstances; ++i) bench.Add(kFrameParticles);
  for (auto _ : state) {
    bench.manager().Update();
    bench.manager().Render(1);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  state.SetItemsProcessed(state.iterations() * kFrameInstances * kFrameParticles);
}
BENCHMARK(BM_EffectFrame);

void BM_PlainEffectFrame(benchmark::State& state) {
  EffectBench bench(512);
  std::vector<std::vector<Particle>> sets;
  const app::system::EffectRecord* record = nullptr;
  for (int i = 0; i < kFrameInstances; ++i) {
    EffectInstance* e = bench.Add(kFrameParticles);
    record = e->record;
    sets.emplace_back(e->particles, e->particles + kFrameParticles);
  }
  const float camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::vector<PlainVertex>> out(kFrameInstances);
  for (auto& o : out) o.reserve(kFrameParticles * 4);
  for (auto _ : state) {
    for (int i = 0; i < kFrameInstances; ++i) {
      PlainStep(sets[i].data(), kFrameParticles, *record, 1.0f);
      PlainBillboards(sets[i].data(), kFrameParticles, camera, out[i]);
    }
    benchmark::DoNotOptimize(out[0].data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameInstances * kFrameParticles);
}
BENCHMARK(BM_PlainEffectFrame);

}  // namespace
