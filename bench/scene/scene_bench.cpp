// Hierarchy updates and sphere culling of the scene library against plain loops over
// flat arrays that do the same math: the tree pays for its pointers and dirty tests,
// nothing else.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/transform_node.h"

namespace {

using qor::math::Matrix34;
using qor::node::TransformNode;

constexpr uint32_t kFanOut = 4;

// Parent index per node in depth-first preorder (the order a hierarchy pass visits), each
// node with up to kFanOut children.
std::vector<int32_t> PreorderParents(uint32_t n) {
  std::vector<int32_t> parents;
  parents.reserve(n);
  // Breadth-first ids give the shape; a stack walk numbers them in preorder.
  std::vector<uint32_t> preorder_of(n);
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    const uint32_t bfs = stack.back();
    stack.pop_back();
    preorder_of[bfs] = static_cast<uint32_t>(parents.size());
    parents.push_back(bfs == 0 ? -1 : static_cast<int32_t>(preorder_of[(bfs - 1) / kFanOut]));
    for (uint32_t c = kFanOut; c >= 1; --c) {
      const uint64_t child = uint64_t{bfs} * kFanOut + c;
      if (child < n) stack.push_back(static_cast<uint32_t>(child));
    }
  }
  return parents;
}

// A tenth of the nodes, moved every pass.
std::vector<uint32_t> DirtyNodes(uint32_t n) {
  std::mt19937 rng(42);
  std::vector<uint32_t> out(n / 10);
  for (uint32_t& i : out) i = rng() % n;
  return out;
}

qor::math::Quaternion SomeRotation(uint32_t i) {
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, 0.01f * static_cast<float>(i % 7), 0.02f * static_cast<float>(i % 5), 0.0f);
  return q;
}

void BM_UpdateHierarchy(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::vector<int32_t> parents = PreorderParents(n);
  const std::vector<uint32_t> dirty = DirtyNodes(n);
  std::unique_ptr<TransformNode[]> nodes(new TransformNode[n]);
  for (uint32_t i = 0; i < n; ++i) {
    nodes[i].rotation = SomeRotation(i);
    if (parents[i] >= 0) nodes[i].SetParent(&nodes[parents[i]]);
  }
  nodes[0].UpdateHierarchy();
  float step = 0.0f;
  for (auto _ : state) {
    step += 0.001f;
    for (uint32_t i : dirty) {
      nodes[i].position[0] = step;
      nodes[i].dirty |= TransformNode::kDirtyPosition;
    }
    nodes[0].UpdateHierarchy();
    benchmark::DoNotOptimize(nodes[n - 1].world->m[0][3]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// The same pass over flat arrays in the same order: a dirty node rebuilds its local
// matrix (identity rotations without the quaternion), a node whose parent changed
// recomposes, a scale within 1e-7 of 1 is skipped.
void BM_UpdateHierarchyFlatArrays(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::vector<int32_t> parents = PreorderParents(n);
  const std::vector<uint32_t> dirty_nodes = DirtyNodes(n);
  struct Local {
    float position[3];
    float scale[3];
    qor::math::Quaternion rotation;
  };
  std::vector<Local> local(n);
  std::vector<Matrix34> local_matrix(n, qor::math::IdentityMatrix34()), world(n, qor::math::IdentityMatrix34());
  std::vector<uint8_t> dirty(n, 1), changed(n, 0);
  for (uint32_t i = 0; i < n; ++i) local[i] = {{0, 0, 0}, {1, 1, 1}, SomeRotation(i)};
  auto pass = [&] {
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t p = parents[i];
      if (dirty[i]) {
        const Local& l = local[i];
        if (qor::math::Quaternion::IsIdentity(l.rotation, 1.1920929e-7f)) {
          local_matrix[i] = qor::math::IdentityMatrix34();
          for (int r = 0; r < 3; ++r) local_matrix[i].m[r][3] = l.position[r];
        } else {
          Matrix34::FromRotationTranslation(local_matrix[i], l.rotation, {l.position[0], l.position[1], l.position[2]});
        }
        dirty[i] = 0;
      } else if (p < 0 || !changed[p]) {
        changed[i] = 0;
        continue;
      }
      changed[i] = 1;
      if (p >= 0) {
        qor::math::MultiplyAffine34(world[i], world[p], local_matrix[i]);
      } else {
        world[i] = local_matrix[i];
      }
      const float* s = local[i].scale;
      const bool unit = s[0] >= 0.9999999f && s[0] <= 1.0000001f && s[1] >= 0.9999999f && s[1] <= 1.0000001f &&
                        s[2] >= 0.9999999f && s[2] <= 1.0000001f;
      if (!unit) {
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) world[i].m[r][c] *= s[c];
        }
      }
    }
  };
  pass();
  float step = 0.0f;
  for (auto _ : state) {
    step += 0.001f;
    for (uint32_t i : dirty_nodes) {
      local[i].position[0] = step;
      dirty[i] = 1;
    }
    pass();
    benchmark::DoNotOptimize(world[n - 1].m[0][3]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

constexpr uint32_t kSpheres = 4096;

struct Sphere {
  float centre[3];
  float radius;
};

std::vector<Sphere> Spheres() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
  std::vector<Sphere> out(kSpheres);
  for (Sphere& s : out) s = {{coord(rng), coord(rng) * 0.2f, coord(rng)}, 1.0f + std::fabs(coord(rng)) * 0.01f};
  return out;
}

qor::gfxt::CameraView BenchView() {
  qor::gfxt::CameraView v;
  v.projection_kind = qor::gfxt::CameraView::kPerspective;
  v.projection_params[0] = 0.87266463f;
  v.aspect = 16.0f / 9.0f;
  v.near_z = 0.1f;
  v.far_z = 250.0f;
  v.reversed_depth = 1;
  v.eye[0] = 5;
  v.eye[1] = 2;
  v.target[2] = -40;
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

void BM_FrustumSphere(benchmark::State& state) {
  const std::vector<Sphere> spheres = Spheres();
  const qor::gfxt::CameraView view = BenchView();
  for (auto _ : state) {
    uint32_t visible = 0;
    for (const Sphere& s : spheres) visible += view.IsSphereInFrustum(s.centre, s.radius, view.near_z, view.far_z);
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSpheres);
}

// The same three projected-distance tests over flat arrays.
void BM_FrustumSphereFlatArrays(benchmark::State& state) {
  const std::vector<Sphere> spheres = Spheres();
  const qor::gfxt::CameraView view = BenchView();
  const auto& w = view.world.m;
  const float eye[3] = {w[0][3], w[1][3], w[2][3]};
  const float slope_v = view.projection_params[2], slope_h = view.projection_params[3];
  const float near_z = view.near_z, far_z = view.far_z;
  for (auto _ : state) {
    uint32_t visible = 0;
    for (const Sphere& s : spheres) {
      const float d[3] = {eye[0] - s.centre[0], eye[1] - s.centre[1], eye[2] - s.centre[2]};
      const float depth = d[0] * w[0][2] + d[1] * w[1][2] + d[2] * w[2][2];
      const float x = d[0] * w[0][0] + d[1] * w[1][0] + d[2] * w[2][0];
      const float y = d[0] * w[0][1] + d[1] * w[1][1] + d[2] * w[2][1];
      const float lh = depth * slope_h + s.radius, lv = depth * slope_v + s.radius;
      visible += !(near_z - s.radius > depth || depth > far_z + s.radius || x < -lh || x > lh || y < -lv || y > lv);
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSpheres);
}

}  // namespace

BENCHMARK(BM_UpdateHierarchy)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UpdateHierarchyFlatArrays)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrustumSphere);
BENCHMARK(BM_FrustumSphereFlatArrays);
