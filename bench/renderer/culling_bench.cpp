// Node occlusion: RunMeshOcclusionCulling over 10000 opaque nodes (the bounds walk into
// scratch, one map of the bounds buffer and the test dispatch recorded), against writing
// the same 32-byte records into a std::vector in a plain loop over the nodes.
// Light ordering: SortPointers of 512 light pointers by distance against std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "graphics_device/context_pool.h"
#include "graphics_device/pixel_format.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/culling/mesh_culling.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/shadow/local_light_shadows.h"
#include "support/bench_device.h"

namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
using Device = bench_support::BenchDevice;

// 100 material heads of 99 children each in the opaque list.
struct NodeScene {
  explicit NodeScene(uint32_t n) : items(n), packets(n), nodes(n) {
    std::mt19937 rng(3);
    mirra::ResetMeshPassState();
    mirra::RenderBatchList& list = mirra::GetMeshPassState().lists[mirra::kOpaqueList];
    mirra::RenderBatchClusterNode* head = nullptr;
    mirra::RenderBatchClusterNode** link = &list.root.first_child;
    for (uint32_t i = 0; i < n; ++i) {
      const float x = static_cast<float>(rng() % 1000);
      items[i].world_bounds = {{x, 0, -x}, {x + 2, 3, -x + 1}};
      items[i].start_index = i * 6;
      items[i].index_count = 6;
      packets[i] = {};
      packets[i].item = &items[i];
      nodes[i] = mirra::RenderBatchClusterNode{};
      nodes[i].packet = &packets[i];
      if (i % 100 == 0) {
        head = &nodes[i];
        *link = head;
        link = &head->next;
        ++list.root.child_count;
      } else {
        nodes[i].next = head->first_child;
        head->first_child = &nodes[i];
        ++head->child_count;
      }
    }
    list.total_count = n;
  }
  std::vector<gfxt::CallableRenderingObject> items;
  std::vector<gfxt::DrawPacket> packets;
  std::vector<mirra::RenderBatchClusterNode> nodes;
};

void BM_RunMeshOcclusionCulling(benchmark::State& state) {
  Device device;
  std::string error;
  mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error);
  mirra::InitMeshCulling();
  NodeScene scene(static_cast<uint32_t>(state.range(0)));
  gfx::ColorBuffer pyramid;
  pyramid.Create(gfx::DxgiToEngineFormat(host::gpu::Format::kR32Float), 64, 64, 1, 1, 7, 1);
  gfx::CommandContext* slot = &device.main;
  for (auto _ : state) {
    mirra::GetMeshPassState().occlusion.bounds_uploaded = 0;
    mirra::RunMeshOcclusionCulling(&slot, pyramid, true);
    state.PauseTiming();
    Device::FlushMain();  // replay is the device's work, not the recording's
    gfx::FlipCommandLists();  // as each frame does: the upload region is used again
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(scene.nodes[1].draw_slot);
  pyramid.Release();
  mirra::ReleaseMeshPasses();
  mirra::Renderer().view.constants.Release();
  gfxt::ReleaseShaderSets();
  Device::FlushMain();
}

void BM_BoundsToVector(benchmark::State& state) {
  NodeScene scene(static_cast<uint32_t>(state.range(0)));
  std::vector<mirra::OcclusionBoundsRecord> out;
  for (auto _ : state) {
    out.clear();
    for (const mirra::RenderBatchClusterNode& n : scene.nodes) {
      const gfxt::CallableRenderingObject& item = *n.packet->item;
      mirra::OcclusionBoundsRecord r;
      for (int a = 0; a < 3; ++a) {
        r.centre[a] = (item.world_bounds.min[a] + item.world_bounds.max[a]) / 2.0f;
        r.half_extent[a] = item.world_bounds.max[a] - r.centre[a];
      }
      r.start_index = item.start_index;
      r.index_count = item.index_count;
      out.push_back(r);
    }
    benchmark::DoNotOptimize(out.data());
  }
  mirra::ReleaseMeshPasses();
}

struct LightScene {
  explicit LightScene(uint32_t n) : lights(n), order(n) {
    std::mt19937 rng(5);
    for (gfxt::LocalLight& l : lights) {
      for (float& c : l.sphere_centre) c = static_cast<float>(rng() % 2000) / 10.0f;
      l.sphere_radius = static_cast<float>(rng() % 100) / 10.0f;
    }
  }
  void Shuffle() {
    for (uint32_t i = 0; i < lights.size(); ++i) order[i] = &lights[(i * 7919u) % lights.size()];
  }
  std::vector<gfxt::LocalLight> lights;
  std::vector<const gfxt::LocalLight*> order;
  float eye[3] = {50, 50, 50};
};

void BM_SortPointers(benchmark::State& state) {
  LightScene scene(static_cast<uint32_t>(state.range(0)));
  const float* eye = scene.eye;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Shuffle();
    state.ResumeTiming();
    mirra::SortPointers(scene.order.data(), static_cast<int64_t>(scene.order.size()),
                        [eye](const gfxt::LocalLight* a, const gfxt::LocalLight* b) {
                          return mirra::LightSphereDistance(*a, eye) < mirra::LightSphereDistance(*b, eye);
                        });
    benchmark::DoNotOptimize(scene.order.data());
  }
}

void BM_StdSortPointers(benchmark::State& state) {
  LightScene scene(static_cast<uint32_t>(state.range(0)));
  const float* eye = scene.eye;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Shuffle();
    state.ResumeTiming();
    std::sort(scene.order.begin(), scene.order.end(), [eye](const gfxt::LocalLight* a, const gfxt::LocalLight* b) {
      return mirra::LightSphereDistance(*a, eye) < mirra::LightSphereDistance(*b, eye);
    });
    benchmark::DoNotOptimize(scene.order.data());
  }
}

}  // namespace

BENCHMARK(BM_RunMeshOcclusionCulling)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoundsToVector)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortPointers)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortPointers)->Arg(512)->Unit(benchmark::kMicrosecond);
