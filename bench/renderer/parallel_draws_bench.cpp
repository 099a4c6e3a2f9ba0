// The opaque G-buffer stage over 10000 packets of 50 materials recorded in six parts:
// ParallelOpaqueGBuffer with six participants and with one, against the same six parts
// (same contexts, bindings, part draws and append) run under oneTBB's parallel_for.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "graphics_device/frame_submission.h"
#include "graphics_device/context_pool.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "host/gpu/device.h"
#include "mkdisc/sample_shaders.h"
#include "renderer/environment/environment_application.h"
#include "renderer/frame/depth_derivatives.h"
#include "renderer/frame/full_screen_pass.h"
#include "renderer/frame/renderer_lifecycle.h"
#include "renderer/frame/renderer_state.h"
#include "renderer/frame/scene_targets.h"
#include "renderer/mesh/mesh_list_draws.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/parallel/parallel_scene_draws.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/display/shader_set.h"

#ifdef VELDRAKE_HAVE_TBB
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#endif

namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;

constexpr uint32_t kMaterials = 50;

// A headless device with the renderer, and n opaque packets in the main view's lists.
class OpaqueScene {
 public:
  explicit OpaqueScene(uint32_t n) : items(n), infos(n) {
    gfx::DeviceWindow window;
    window.handle = host::gpu::kHeadlessWindow;
    window.client_width = 1920;
    window.client_height = 1080;
    gfx::CreateGraphicsDevice(window, 8);
    std::string error;
    mkdisc::LoadSampleShaderArchives(std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt", &error);
    mirra::CreateRenderer(1920, 1080, qor::memory::GlobalAllocator());
    sample = gfxt::FindShaderSet(0x6C1D2A4F);
    if (sample == nullptr) return;
    gfx::CommandContext** main = gfx::MainContextSlot();
    const float vertices[4 * 8] = {};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    geometry.vertex_format = 0x0B;
    geometry.vertex_buffers.Reset(1, qor::memory::GlobalAllocator());
    geometry.vertex_buffers[0].Create(vertices, sizeof vertices, 0x0B, gfx::kBufferDefault, 0);
    geometry.index_buffer.Create(indices, sizeof indices, 0, gfx::kBufferDefault, 0);
    geometry.input_layouts[0] = gfx::GetInputLayout(sample->rigid[0], geometry.vertex_buffers.data(), 1);
    const uint8_t texel[4] = {255, 255, 255, 255};
    for (uint32_t m = 0; m < kMaterials; ++m) {
      gfxt::Material& mat = materials[m];
      mat.shader_set = const_cast<gfxt::ShaderSet*>(sample);
      mat.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 1;
      mat.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 2;
      textures[m].Create(texel, gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8B8A8Unorm), 1, 1, 1, 1, 0);
      mat.pixel.textures[0] = &textures[m];
      mat.pixel.samplers[0] = gfx::LookupRenderState(1, m % 3, 0, 0);
      mat.pixel.texture_mask = mat.pixel.sampler_mask = 1;
      mat.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);
    }
    mirra::Renderer().view.constants.Upload(main);
    mirra::DeferredLightingBuffer().Upload(main);
    graph.EnsureCollectors(1);
    graph.collectors[0]->packets.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      infos[i].buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
      infos[i].data.extra = 1.0f;
      items[i].geometry = &geometry;
      items[i].index_count = 6;
      items[i].primitive = &infos[i];
      items[i].material = &materials[(i * 7919) % kMaterials];
      gfxt::DrawPacket& p = graph.collectors[0]->packets[i];
      p = {};
      p.item = &items[i];
      p.distance = 1.0f + static_cast<float>((i * 104729) % 100000) / 100.0f;
    }
    mirra::ResetMeshPassState();
    mirra::BuildMainViewLists(graph);
    gfx::FlushAndWaitForDevice();
  }
  ~OpaqueScene() {
    gfx::FlushAndWaitForDevice();
    mirra::ReleaseMeshPasses();
    for (gfxt::MeshRenderingInfo& info : infos) info.buffer.Release();
    for (gfx::Texture& t : textures) t.Release();
    for (gfxt::Material& m : materials) m.constants.buffer.Release();
    geometry.vertex_buffers.Release();
    geometry.index_buffer.Release();
    graph.Clear();
    mirra::ReleaseRenderer();
    gfx::ReleaseInputLayouts();
    gfxt::ReleaseShaderSets();
    gfx::ShutdownGraphicsDevice();
  }

  const gfxt::ShaderSet* sample = nullptr;
  gfx::ShaderInputVertex geometry;
  gfx::Texture textures[kMaterials];
  gfxt::Material materials[kMaterials];
  std::vector<gfxt::CallableRenderingObject> items;
  std::deque<gfxt::MeshRenderingInfo> infos;
  gfxt::SceneGraph graph;
};

template <class Record>
void RunOpaque(benchmark::State& state, uint32_t slots, Record record) {
  qor::async::TaskScheduler scheduler(slots);
  OpaqueScene scene(static_cast<uint32_t>(state.range(0)));
  if (scene.sample == nullptr) {
    state.SkipWithError("sample shaders missing");
    return;
  }
  for (auto _ : state) {
    record(**gfx::MainContextSlot());
    state.PauseTiming();
    gfx::FlushAndWaitForDevice();  // replay is the device's work, not the recording's
    gfx::GlobalContextPool().Flip();  // lists come back as the frames' flips give them
    gfx::GlobalContextPool().Flip();
    state.ResumeTiming();
  }
}

void BM_ParallelOpaqueGBuffer(benchmark::State& state) {
  RunOpaque(state, mirra::kParallelDrawParts + 1, [](gfx::CommandContext& c) { mirra::ParallelOpaqueGBuffer(c); });
}

void BM_ParallelOpaqueGBufferOneParticipant(benchmark::State& state) {
  RunOpaque(state, 2, [](gfx::CommandContext& c) { mirra::ParallelOpaqueGBuffer(c); });
}

#ifdef VELDRAKE_HAVE_TBB
void BM_TbbOpaqueGBufferParts(benchmark::State& state) {
  static tbb::global_control limit(tbb::global_control::max_allowed_parallelism, mirra::kParallelDrawParts);
  RunOpaque(state, 2, [](gfx::CommandContext& main) {
    mirra::UnbindResourceRange(main, gfx::ShaderStage::kPixel, 0, 32);
    gfx::CommandContext* contexts[mirra::kParallelDrawParts];
    if (!mirra::TakePartContexts(&main, contexts, mirra::kParallelDrawParts)) return;
    const gfxt::SceneView& view = mirra::Renderer().view;
    const gfx::ConstantBuffer& lighting = mirra::DeferredLightingBuffer().buffer();
    tbb::parallel_for(0u, mirra::kParallelDrawParts, [&](uint32_t k) {
      mirra::SceneTargets& t = mirra::GetSceneTargets();
      mirra::DepthTargets& d = mirra::GetDepthTargets();
      gfx::ColorBuffer* targets[4] = {&t.gbuffer[0], &t.gbuffer[1], &t.gbuffer[2], &d.velocity[d.velocity_index]};
      contexts[k]->SetRenderTargets(targets, 4, &t.scene_depth);
      mirra::SetViewportAndScissor(*contexts[k], mirra::Renderer().internal_width, mirra::Renderer().internal_height);
      mirra::DrawOpaquePart(*contexts[k], view, lighting, k);
    });
    mirra::AppendPartContexts(contexts, mirra::kParallelDrawParts);
  });
}
BENCHMARK(BM_TbbOpaqueGBufferParts)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

BENCHMARK(BM_ParallelOpaqueGBuffer)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParallelOpaqueGBufferOneParticipant)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
