// HUD markers projected to menu coordinates. BM_GetScreenPos: 10000 world points through
// the screen projection of the system script API (the camera's view-projection matrix,
// the divide, the 1920 x 1080 frame and the side code); against BM_GlmScreenPos: the same
// projection and codes written with glm.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "script/system/system_script_api.h"

namespace {

struct Scene {
  glm::mat4 view_projection;
  float rows[4][4];  // the same matrix as m[row][column]
  std::vector<glm::vec3> points;
  std::vector<std::array<float, 3>> raw;  // the same points as float triples
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    const glm::mat4 projection = glm::perspective(glm::radians(50.0f), 16.0f / 9.0f, 0.1f, 1000.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 2, 10), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    s.view_projection = projection * view;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) s.rows[r][c] = s.view_projection[c][r];  // glm is column-major
    std::mt19937 random(7);
    std::uniform_real_distribution<float> d(-60.0f, 60.0f);
    for (int i = 0; i < 10000; ++i) {
      s.points.emplace_back(d(random), d(random) * 0.2f, d(random));
      s.raw.push_back({s.points.back().x, s.points.back().y, s.points.back().z});
    }
    return s;
  }();
  return scene;
}

void BM_GetScreenPos(benchmark::State& state) {
  const Scene& s = TheScene();
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    int32_t codes = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      int32_t code;
      float x, y;
      app::system::ProjectToMenu(s.rows, 1.0f, 1.0f, s.raw[i].data(), &code, &x, &y);
      codes += code, sum += x + y;
    }
    benchmark::DoNotOptimize(codes);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

bool GlmProject(const glm::mat4& m, float sx, float sy, const glm::vec3& p, int32_t* code, float* x, float* y) {
  const glm::vec4 clip = m * glm::vec4(p, 1.0f);
  if (!(std::fabs(clip.w) >= 1e-6f)) {
    *code = 9, *x = 0.0f, *y = 0.0f;
    return false;
  }
  const glm::vec3 n = glm::vec3(clip) / clip.w;
  *x = n.x * sx * 960.0f;
  *y = n.y * sy * -540.0f;
  if (n.z < 0.0f) {
    *x = -*x, *code = 9;
    return false;
  }
  if (n.x < -1.0f && n.y < -1.0f) *code = 6;
  else if (n.x < -1.0f) *code = 4;
  else if (n.x > 1.0f && n.y > 1.0f) *code = 3;
  else if (n.x > 1.0f && n.y < -1.0f) *code = 8;
  else if (n.x > 1.0f) *code = 5;
  else if (n.y > 1.0f) *code = 2;
  else if (n.y < -1.0f) *code = 7;
  else *code = 0;
  return true;
}

void BM_GlmScreenPos(benchmark::State& state) {
  const Scene& s = TheScene();
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    int32_t codes = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      int32_t code;
      float x, y;
      GlmProject(s.view_projection, 1.0f, 1.0f, s.points[i], &code, &x, &y);
      codes += code, sum += x + y;
    }
    benchmark::DoNotOptimize(codes);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK(BM_GetScreenPos)->Arg(10000);
BENCHMARK(BM_GlmScreenPos)->Arg(10000);

}  // namespace
