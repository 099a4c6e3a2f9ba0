// The per-frame cost of fully loaded, idle engine meshes (the streaming step and the
// sync of their changes) against a plain loop that reads the same state words from a
// vector: an idle mesh should cost little more than looking at its words.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "formats/shape_writer.h"
#include "scene/nodes/control_node.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace {

// The words an idle frame of a static mesh looks at.
struct MeshWords {
  uint8_t flags;
  uint8_t node_flags;
  uint32_t hide_mask;
  uint8_t visibility;
  uint8_t node_mask;
  uint8_t scene_mask;
};

std::vector<uint8_t> OneLevelShape() {
  formats::ShapeDesc desc;
  desc.levels.resize(1);
  desc.levels[0].distance = 50.0f;
  desc.levels[0].key = 0x77;
  return formats::BuildShapeArchive(desc);
}

void BM_MeshFrame(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> shape = OneLevelShape();
  std::vector<std::unique_ptr<zk::Mesh>> meshes;
  meshes.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto mesh = std::make_unique<zk::Mesh>(i, shape.data(), shape.size(), 0);
    mesh->target_level = 0;
    mesh->SetNodeVisibility(1);
    // Without an asset manager the level completes at once; the second step marks the
    // mesh fully loaded.
    mesh->Update(0.0f);
    mesh->Update(0.0f);
    mesh->Sync();
    meshes.push_back(std::move(mesh));
  }
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  if (!(meshes[0]->mesh_flags & zk::Mesh::kAllLoaded)) state.SkipWithError("the meshes did not finish loading");
  for (auto _ : state) {
    for (const auto& mesh : meshes) {
      mesh->Update(1.0f / 60.0f);
      mesh->Sync();
    }
  }
  if (mirra::RenderCommandQueue::Instance().ExecuteAll() != 0) state.SkipWithError("idle meshes posted commands");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_MeshFrame)->Arg(10000);

void BM_MeshFramePlainLoop(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  std::vector<MeshWords> words(n, MeshWords{0x03, 0, 0, 0x3, 1, 1});
  uint32_t changes = 0;
  for (auto _ : state) {
    for (MeshWords& w : words) {
      benchmark::DoNotOptimize(w);
      if (w.flags & 0x01) {
        if (w.node_flags & 0x02) ++changes;
        const uint8_t visible = (w.hide_mask & 0xFF) == 0 ? 1 : 0;
        if ((w.visibility & 1) != visible) ++changes;
        if (w.node_mask != (visible ? w.scene_mask : 0)) ++changes;
      }
    }
    benchmark::DoNotOptimize(changes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_MeshFramePlainLoop)->Arg(10000);

}  // namespace
