// Post-process volume blending: BlendPostProcessVolumes over 1, 64 and 512 rotated boxes
// with a camera moving through them (frames long enough that every transition ends in
// the frame it starts, so the choice runs every frame), against the same distance and
// box tests over a plain array of the boxes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/math_operations.h"

namespace {

struct Box {
  float placement[12];
  float half[3];
  uint32_t priority;
};

std::vector<Box> MakeBoxes(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> position(-200.0f, 200.0f), size(5.0f, 30.0f), angle(0.0f, 6.2831853f);
  std::vector<Box> boxes(static_cast<size_t>(n));
  for (Box& b : boxes) {
    const float a = angle(random), c = std::cos(a), s = std::sin(a);
    const float m[12] = {c, 0, s, position(random), 0, 1, 0, position(random) * 0.1f, -s, 0, c, position(random)};
    for (int i = 0; i < 12; ++i) b.placement[i] = m[i];
    for (float& h : b.half) h = size(random);
    b.priority = static_cast<uint32_t>(random() % 8);
  }
  return boxes;
}

// A camera path through the field of boxes.
void Eye(float* eye, int frame) {
  const float t = static_cast<float>(frame % 4096) * 0.01f;
  eye[0] = 180.0f * std::sin(t);
  eye[1] = 0.0f;
  eye[2] = 180.0f * std::cos(t * 0.7f);
}

void BM_BlendPostProcessVolumes(benchmark::State& state) {
  mirra::InitPostProcessVolumes();
  const std::vector<Box> boxes = MakeBoxes(static_cast<int>(state.range(0)));
  for (const Box& b : boxes) {
    mirra::PostProcessVolume* v = mirra::CreatePostProcessVolume(0);
    mirra::PostProcessParameters p;
    p.flags = mirra::kSectionFogC | mirra::kSectionExposure;
    p.fog_c.value = static_cast<float>(b.priority);
    mirra::SetPostProcessVolume(v, p, b.placement, b.half, b.priority, 0.0f);
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  int frame = 0;
  float eye[3];
  for (auto _ : state) {
    Eye(eye, frame++);
    benchmark::DoNotOptimize(mirra::BlendPostProcessVolumes(eye, 2.0f));
  }
  mirra::PostProcessVolumeState& s = mirra::PostProcessVolumes();
  while (s.head != nullptr) mirra::UnlinkAndDeletePostProcessVolume(s.head);
  mirra::ShutdownPostProcessVolumes();
}
BENCHMARK(BM_BlendPostProcessVolumes)->Arg(1)->Arg(64)->Arg(512);

struct PlainBox {
  float inverse[12];
  float centre[3];
  float squared_radius;
  float half[3];
  uint32_t priority;
};

void BM_PlainVolumeChoice(benchmark::State& state) {
  std::vector<PlainBox> plain;
  for (const Box& b : MakeBoxes(static_cast<int>(state.range(0)))) {
    PlainBox p{};
    mirra::InvertAffineMatrix34(p.inverse, b.placement);
    p.centre[0] = b.placement[3];
    p.centre[1] = b.placement[7];
    p.centre[2] = b.placement[11];
    // The same bounding radius as the volumes: half the diagonal of the world bounds.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 8; ++k) {
      const float corner[3] = {(k & 1) ? b.half[0] : -b.half[0], (k & 2) ? b.half[1] : -b.half[1],
                               (k & 4) ? b.half[2] : -b.half[2]};
      float w[3];
      mirra::TransformPoint34(w, b.placement, corner);
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], w[i]);
        hi[i] = std::max(hi[i], w[i]);
      }
    }
    for (int i = 0; i < 3; ++i) p.squared_radius += (hi[i] - lo[i]) * (hi[i] - lo[i]) * 0.25f;
    for (int i = 0; i < 3; ++i) p.half[i] = b.half[i];
    p.priority = b.priority;
    plain.push_back(p);
  }
  int frame = 0;
  float eye[3];
  for (auto _ : state) {
    Eye(eye, frame++);
    const PlainBox* best = nullptr;
    for (const PlainBox& p : plain) {
      const float dx = eye[0] - p.centre[0], dy = eye[1] - p.centre[1], dz = eye[2] - p.centre[2];
      if (dx * dx + dy * dy + dz * dz > p.squared_radius) continue;
      float q[3];
      mirra::TransformPoint34(q, p.inverse, eye);
      if (std::abs(q[0]) > p.half[0] || std::abs(q[1]) > p.half[1] || std::abs(q[2]) > p.half[2]) continue;
      if (best == nullptr || best->priority < p.priority) best = &p;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_PlainVolumeChoice)->Arg(1)->Arg(64)->Arg(512);

}  // namespace
