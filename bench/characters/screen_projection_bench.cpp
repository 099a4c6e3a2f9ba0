// Projecting 10,000 world points through one camera into a 1920 x 1080 viewport:
// ProjectWorldToScreen against glm::project on the same points and the same view and
// projection matrices (glm's viewport has y up; the work per point is the same).
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <vector>

#include "scene/display/screen_projection.h"

namespace {

constexpr int kPoints = 10000;

struct Scene {
  qor::gfxt::CameraView camera;
  qor::gfxt::ScreenViewport viewport{0.0f, 0.0f, 1920.0f, 1080.0f};
  std::vector<float> points;
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::vec4 glm_viewport{0.0f, 0.0f, 1920.0f, 1080.0f};

  Scene() {
    camera.projection_kind = qor::gfxt::CameraView::kPerspective;
    camera.projection_params[0] = 0.9f;
    camera.aspect = 1920.0f / 1080.0f;
    camera.near_z = 0.1f;
    camera.far_z = 1000.0f;
    camera.view_kind = qor::gfxt::CameraView::kLookAt;
    const float eye[3] = {3.0f, 12.0f, 40.0f}, target[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 3; ++a) {
      camera.eye[a] = eye[a];
      camera.target[a] = target[a];
    }
    camera.projection_dirty = camera.view_dirty = 1;
    camera.Update();
    // The same matrices for glm (column-major: element [c][r]).
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) view[c][r] = camera.view.m[r][c];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) projection[c][r] = camera.projection.m[r][c];
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-60.0f, 60.0f);
    points.resize(3 * kPoints);
    for (float& p : points) p = spread(random);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ProjectWorldToScreen(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    float sum = 0.0f;
    uint32_t in_front = 0;
    for (int i = 0; i < kPoints; ++i) {
      float out[2] = {0.0f, 0.0f};
      in_front += qor::gfxt::ProjectWorldToScreen(&s.points[3 * i], s.viewport, s.camera, out) ? 1u : 0u;
      sum += out[0] + out[1];
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(in_front);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectWorldToScreen);

void BM_GlmProject(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kPoints; ++i) {
      const glm::vec3 p(s.points[3 * i], s.points[3 * i + 1], s.points[3 * i + 2]);
      const glm::vec3 out = glm::project(p, s.view, s.projection, s.glm_viewport);
      sum += out.x + out.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GlmProject);

}  // namespace
