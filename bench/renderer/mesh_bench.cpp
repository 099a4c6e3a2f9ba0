// Batch lists: BuildMainViewLists over n opaque packets of m materials (the depth pre-pass
// bands and the material groups, both flattened) against std::sort of 64-bit (material,
// band, distance) keys plus one grouping pass; also with the sort jobs on task threads.
// G-buffer draws: DrawGBufferBatchRange over 10000 nodes of 50 materials, grouped by
// material as the opaque array is, against appending the same draws as structs to a
// std::vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "graphics_device/context_pool.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/mesh/mesh_draw_bodies.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "runtime/async/task_scheduler.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/display/shader_set.h"
#include "support/bench_device.h"

namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;

struct PacketScene {
  PacketScene(uint32_t packets, uint32_t materials) : sets(materials), mats(materials), items(packets), infos(packets) {
    std::mt19937 rng(11);
    for (uint32_t m = 0; m < materials; ++m) {
      for (uint32_t i = 0; i < 5; ++i) sets[m].mode[i] = 0;
      mats[m].shader_set = &sets[m];
    }
    graph.EnsureCollectors(1);
    graph.collectors[0]->packets.Resize(packets);
    for (uint32_t i = 0; i < packets; ++i) {
      items[i].material = &mats[rng() % materials];
      items[i].primitive = &infos[i];
      gfxt::DrawPacket& p = graph.collectors[0]->packets[i];
      p = {};
      p.item = &items[i];
      p.distance = static_cast<float>(rng() % 100000) / 100.0f;  // 0-1000: 100 bands
    }
  }
  std::vector<gfxt::ShaderSet> sets;
  std::vector<gfxt::Material> mats;
  std::vector<gfxt::CallableRenderingObject> items;
  std::deque<gfxt::MeshRenderingInfo> infos;
  gfxt::SceneGraph graph;
};

void BM_BuildMainViewLists(benchmark::State& state) {
  PacketScene scene(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    mirra::ResetMeshPassState();
    mirra::BuildMainViewLists(scene.graph);
    benchmark::DoNotOptimize(mirra::GetMeshPassState().opaque_array.count);
  }
  mirra::ReleaseMeshPasses();
}

// The same with a task scheduler of four processors, as the frame runs it: the two sort
// jobs in parallel.
void BM_BuildMainViewListsParallel(benchmark::State& state) {
  PacketScene scene(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  qor::async::TaskScheduler scheduler(4);
  for (auto _ : state) {
    mirra::ResetMeshPassState();
    mirra::BuildMainViewLists(scene.graph);
    benchmark::DoNotOptimize(mirra::GetMeshPassState().opaque_array.count);
  }
  mirra::ReleaseMeshPasses();
}

void BM_SortKeys(benchmark::State& state) {
  PacketScene scene(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  const gfxt::DrawPacketArray& packets = scene.graph.collectors[0]->packets;
  std::vector<uint64_t> keys(packets.count());
  for (auto _ : state) {
    for (uint32_t i = 0; i < packets.count(); ++i) {
      const gfxt::DrawPacket& p = packets[i];
      const uint64_t material = static_cast<uint64_t>(p.item->material - scene.mats.data());
      const uint64_t band = static_cast<uint64_t>(p.distance / 10.0f);
      uint32_t bits;
      std::memcpy(&bits, &p.distance, 4);
      keys[i] = material << 48 | band << 32 | bits;
    }
    std::sort(keys.begin(), keys.end());
    uint32_t groups = 0;
    for (size_t i = 0; i < keys.size(); ++i) groups += i == 0 || (keys[i] >> 48) != (keys[i - 1] >> 48);
    benchmark::DoNotOptimize(groups);
  }
}

BENCHMARK(BM_BuildMainViewLists)->ArgsProduct({{1000, 10000, 50000}, {50, 500}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMainViewListsParallel)->ArgsProduct({{1000, 10000, 50000}, {50, 500}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortKeys)->ArgsProduct({{1000, 10000, 50000}, {50, 500}})->Unit(benchmark::kMicrosecond);

// The sample material's shader sets on the bench device.
bool LoadSampleShaders() {
  std::string error;
  return mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error) &&
         gfxt::FindShaderSet(0x6C1D2A4F) != nullptr;
}

struct DrawScene {
  static constexpr uint32_t kMaterials = 50;

  DrawScene(uint32_t nodes, gfx::CommandContext* main) : main_slot(main), items(nodes), infos(nodes), packets(nodes), batch(nodes), pointers(nodes) {
    sample = gfxt::FindShaderSet(0x6C1D2A4F);
    const float vertices[4 * 8] = {};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    geometry.vertex_format = 0x0B;
    geometry.vertex_buffers.Reset(1, qor::memory::GlobalAllocator());
    geometry.vertex_buffers[0].Create(vertices, sizeof vertices, 0x0B, gfx::kBufferDefault, 0);
    geometry.index_buffer.Create(indices, sizeof indices, 0, gfx::kBufferDefault, 0);
    geometry.input_layouts[0] = gfx::GetInputLayout(sample->rigid[0], geometry.vertex_buffers.data(), 1);
    const uint8_t texel[4] = {255, 255, 255, 255};
    const uint32_t rgba8 = gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8B8A8Unorm);
    for (uint32_t m = 0; m < kMaterials; ++m) {
      gfxt::Material& mat = materials[m];
      mat.shader_set = const_cast<gfxt::ShaderSet*>(sample);
      mat.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 1;
      mat.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 2;
      textures[m].Create(texel, rgba8, 1, 1, 1, 1, 0);
      mat.pixel.textures[0] = &textures[m];
      mat.pixel.samplers[0] = gfx::LookupRenderState(1, m % 3, 0, 0);
      mat.pixel.texture_mask = mat.pixel.sampler_mask = 1;
      mat.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);
    }
    lighting.Create(0x1234, 512, gfx::kBufferDefault);
    view.constants.Upload(&main_slot);
    for (uint32_t i = 0; i < nodes; ++i) {
      infos[i].buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
      items[i].geometry = &geometry;
      items[i].start_index = 0;
      items[i].index_count = 6;
      items[i].primitive = &infos[i];
      items[i].material = &materials[i * kMaterials / nodes];  // grouped, as the opaque array is
      packets[i] = {};
      packets[i].item = &items[i];
      batch[i].packet = &packets[i];
      pointers[i] = &batch[i];
    }
  }
  ~DrawScene() {
    for (gfxt::MeshRenderingInfo& info : infos) info.buffer.Release();
    for (gfx::Texture& t : textures) t.Release();
    for (gfxt::Material& m : materials) m.constants.buffer.Release();
    lighting.Release();
    view.constants.Release();
    geometry.vertex_buffers.Release();
    geometry.index_buffer.Release();
  }

  gfx::CommandContext* main_slot = nullptr;
  const gfxt::ShaderSet* sample = nullptr;
  gfx::ShaderInputVertex geometry;
  gfx::Texture textures[kMaterials];
  gfxt::Material materials[kMaterials];
  gfx::ConstantBuffer lighting;
  gfxt::SceneView view;
  std::vector<gfxt::CallableRenderingObject> items;
  std::deque<gfxt::MeshRenderingInfo> infos;
  std::vector<gfxt::DrawPacket> packets;
  std::vector<mirra::RenderBatchClusterNode> batch;
  std::vector<mirra::RenderBatchClusterNode*> pointers;
};

using Device = bench_support::BenchDevice;

void BM_DrawGBufferRange(benchmark::State& state) {
  Device device;
  if (!LoadSampleShaders()) {
    state.SkipWithError("sample shaders missing");
    return;
  }
  {
    DrawScene scene(static_cast<uint32_t>(state.range(0)), &device.main);
    Device::FlushMain();
    const mirra::BatchRangePart part{scene.pointers.data(), static_cast<uint32_t>(scene.pointers.size()), 0};
    for (auto _ : state) {
      mirra::DrawGBufferBatchRange(device.main, scene.view, scene.lighting, part, nullptr);
      state.PauseTiming();
      Device::FlushMain();  // replay is the device's work, not the recording's
      gfx::GlobalContextPool().Flip();  // lists come back as the frames' flips give them
      gfx::GlobalContextPool().Flip();
      state.ResumeTiming();
    }
    mirra::ReleaseMeshPasses();
    Device::FlushMain();
  }
  gfx::ReleaseInputLayouts();
  gfxt::ReleaseShaderSets();
}

// What a plain recorder of the same draws keeps per node.
struct PlainDraw {
  const void* vertex_shader;
  const void* pixel_shader;
  const void* layout;
  const void* vertex_buffer;
  const void* index_buffer;
  const void* object_constants;
  const void* material_constants;
  const void* texture;
  const void* sampler;
  uint32_t stencil_ref;  // and bit 8: the depth-equal state
  uint32_t start_index;
  uint32_t index_count;
};

void BM_PlainRecord(benchmark::State& state) {
  Device device;
  if (!LoadSampleShaders()) {
    state.SkipWithError("sample shaders missing");
    return;
  }
  {
    DrawScene scene(static_cast<uint32_t>(state.range(0)), &device.main);
    std::vector<PlainDraw> draws;
    for (auto _ : state) {
      draws.clear();
      // The same decisions as the body: fade test, depth state, stencil, then the bindings.
      for (const mirra::RenderBatchClusterNode* n : scene.pointers) {
        const gfxt::CallableRenderingObject& item = *n->packet->item;
        const gfxt::ShaderSet& set = *item.material->shader_set;
        const gfx::GraphicsShader& pair = set.rigid[mirra::kVariantGBuffer];
        const bool fading = (item.lod_parameters != nullptr && item.lod_parameters->data.fade < 1.0f) ||
                            item.primitive->data.extra != 1.0f;
        const uint32_t stencil = (((item.primitive->render_flags & 2u) | ((set.mode[2] & 0xFF) << 2)) << 3) & 0xFF;
        draws.push_back({pair.vertex->shader, pair.pixel->shader, item.geometry->input_layouts[0],
                         item.geometry->vertex_buffers[0].resource, item.geometry->index_buffer.resource,
                         item.primitive->buffer.buffer, item.material->constants.buffer.buffer,
                         item.material->pixel.textures[0]->shader_view, item.material->pixel.samplers[0]->get(),
                         stencil | (set.mode[1] == 1 || fading ? 0x100u : 0u), item.start_index, item.index_count});
      }
      benchmark::DoNotOptimize(draws.data());
    }
  }
  Device::FlushMain();
  gfx::ReleaseInputLayouts();
  gfxt::ReleaseShaderSets();
}

BENCHMARK(BM_DrawGBufferRange)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRecord)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
