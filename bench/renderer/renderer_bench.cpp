// Per-view constants: SetupViewParameters (copy, three 4 x 4 inverses, sizes and the
// upload recorded into the main context) and the fill alone, against glm::inverse of the
// same three matrices (and, as the fair peer, with the same copies and sizes).
// Shader look-up: FindTableSlot over a table of 150 ids (hits and misses) against
// std::unordered_map::find on the same ids.
#include <benchmark/benchmark.h>

#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <vector>

#include "graphics_device/command_context.h"
#include "support/bench_device.h"
#include "renderer/math_operations.h"
#include "renderer/resources/scene_view.h"
#include "renderer/resources/shader_lookup.h"
#include "runtime/name_hash.h"

namespace {

namespace gfx = qor::gfx;

using Device = bench_support::BenchDevice;

qor::gfxt::CameraView Camera() {
  qor::gfxt::CameraView camera;
  mirra::MakePerspectiveProjection(&camera.projection.m[0][0], 1.0f, 16.0f / 9.0f, 0.1f, 1000.0f);
  const float view[12] = {0.8f, 0.0f, -0.6f, 3.0f, 0.0f, 1.0f, 0.0f, -1.5f, 0.6f, 0.0f, 0.8f, -7.0f};
  std::memcpy(camera.view.m, view, sizeof view);
  float view44[16] = {};
  std::memcpy(view44, view, sizeof view);
  view44[15] = 1.0f;
  mirra::MultiplyMatrix44(&camera.view_projection.m[0][0], &camera.projection.m[0][0], view44);
  return camera;
}

void BM_SetupViewParameters(benchmark::State& state) {
  Device device;
  {
    qor::gfxt::SceneView view;
    const qor::gfxt::CameraView camera = Camera();
    gfx::CommandContext* context = &device.main;
    uint32_t n = 0;
    for (auto _ : state) {
      qor::gfxt::SetupViewParameters(view, &context, camera, 1.0f, 1920.0f, 1080.0f, 0.65f);
      benchmark::DoNotOptimize(view.constants.data());
      if (++n % 256 == 0) {
        // Replaying the recorded uploads is the device's work, not the fill's.
        state.PauseTiming();
        Device::FlushMain();
        state.ResumeTiming();
      }
    }
    view.constants.Release();
  }
}

void BM_FillViewParameters(benchmark::State& state) {
  qor::gfxt::SceneView view;
  const qor::gfxt::CameraView camera = Camera();
  for (auto _ : state) {
    qor::gfxt::FillViewParameters(view, camera, 1.0f, 1920.0f, 1080.0f, 0.65f, 1.0f);
    benchmark::DoNotOptimize(view.constants.data());
  }
}

void BM_GlmViewParameters(benchmark::State& state) {
  const qor::gfxt::CameraView camera = Camera();
  glm::mat4 view(1.0f), projection, view_projection;
  std::memcpy(&view[0][0], camera.view.m, 48);
  std::memcpy(&projection[0][0], camera.projection.m, 64);
  std::memcpy(&view_projection[0][0], camera.view_projection.m, 64);
  glm::mat4 out[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(view);
    out[0] = glm::inverse(view);
    out[1] = glm::inverse(projection);
    out[2] = glm::inverse(view_projection);
    benchmark::DoNotOptimize(out);
  }
}

// The fair peer: the glm peer above inverts three matrices it already holds, while the
// fill also copies the camera's three matrices into the constant block and writes its
// eye, time and sizes. This one does that too, with glm's inverses written into the block.
void BM_GlmViewParametersFilled(benchmark::State& state) {
  const qor::gfxt::CameraView camera = Camera();
  qor::gfxt::ViewParameters p{};
  int32_t full[2] = {}, scaled[2] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(&camera);
    std::memcpy(p.view, camera.view.m, sizeof camera.view.m);
    p.view[3][0] = p.view[3][1] = p.view[3][2] = 0.0f;
    p.view[3][3] = 1.0f;
    std::memcpy(p.projection, camera.projection.m, sizeof p.projection);
    std::memcpy(p.view_projection, camera.view_projection.m, sizeof p.view_projection);
    // Row-major blocks read as column-major matrices are transposes, and the inverse of a
    // transpose is the transpose of the inverse: the bytes come out as the fill's.
    const glm::mat4 iv = glm::inverse(glm::make_mat4(&p.view[0][0]));
    const glm::mat4 ip = glm::inverse(glm::make_mat4(&p.projection[0][0]));
    const glm::mat4 ivp = glm::inverse(glm::make_mat4(&p.view_projection[0][0]));
    std::memcpy(p.inverse_view, &iv[0][0], 64);
    std::memcpy(p.inverse_projection, &ip[0][0], 64);
    std::memcpy(p.inverse_view_projection, &ivp[0][0], 64);
    std::memcpy(p.eye, camera.eye, sizeof p.eye);
    p.time = 1.0f;
    p.inverse_engine_scale = 1.0f;
    full[0] = 1920, full[1] = 1080;
    scaled[0] = static_cast<int32_t>(0.65f * 1920.0f), scaled[1] = static_cast<int32_t>(0.65f * 1080.0f);
    p.scaled_size[0] = static_cast<float>(scaled[0]), p.scaled_size[1] = static_cast<float>(scaled[1]);
    p.inverse_scaled_size[0] = 1.0f / p.scaled_size[0], p.inverse_scaled_size[1] = 1.0f / p.scaled_size[1];
    p.render_scale[0] = p.render_scale[1] = 0.65f;
    p.texcoord_limit[0] = (p.scaled_size[0] - 0.5f) / static_cast<float>(full[0]);
    p.texcoord_limit[1] = (p.scaled_size[1] - 0.5f) / static_cast<float>(full[1]);
    benchmark::DoNotOptimize(&p);
  }
}

constexpr uint32_t kIds = 150;

std::vector<uint32_t> Probes() {
  std::vector<uint32_t> probes;
  for (uint32_t i = 0; i < kIds * 2; ++i) probes.push_back(qor::util::NameHash(("shader_" + std::to_string(i)).c_str()));
  return probes;  // the first 150 are in the tables, the rest miss
}

void BM_FindShaderSlot(benchmark::State& state) {
  const std::vector<uint32_t> probes = Probes();
  qor::util::HashTable<int> table(qor::memory::GlobalAllocator(), true);
  table.Reserve(256);
  for (uint32_t i = 0; i < kIds; ++i) table.Insert(probes[i], static_cast<int>(i));
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint32_t id : probes) sum += qor::gfxt::FindTableSlot(table, id);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * probes.size());
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const std::vector<uint32_t> probes = Probes();
  std::unordered_map<uint32_t, int> map;
  for (uint32_t i = 0; i < kIds; ++i) map.emplace(probes[i], static_cast<int>(i));
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint32_t id : probes) {
      auto it = map.find(id);
      sum += it == map.end() ? -1 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * probes.size());
}

BENCHMARK(BM_SetupViewParameters);
BENCHMARK(BM_FillViewParameters);
BENCHMARK(BM_GlmViewParameters);
BENCHMARK(BM_GlmViewParametersFilled);
BENCHMARK(BM_FindShaderSlot);
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
