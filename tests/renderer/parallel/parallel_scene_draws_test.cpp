#include "renderer/parallel/parallel_scene_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "renderer/environment/environment_application.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "renderer/support/frame_fixture.h"
#include "runtime/async/task_scheduler.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/meshes/shader_input_vertex.h"
#include "scene/display/shader_set.h"

namespace mirra {
namespace {

namespace gfx = qor::gfx;
namespace gfxt = qor::gfxt;
namespace gpu = host::gpu;

// n drawable opaque packets over the sample material (four materials, each with its own
// texture), every packet with its own primitive constants, in the main view's lists.
class ParallelDrawTest : public renderer_testing::FrameFixture {
 protected:
  static constexpr uint32_t kMaterials = 4;

  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    Create(64, 64);
    sample = gfxt::FindShaderSet(0x6C1D2A4F);
    ASSERT_NE(sample, nullptr);
    const float vertices[4 * 8] = {};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    geometry.vertex_format = 0x0B;
    geometry.vertex_buffers.Reset(1, qor::memory::GlobalAllocator());
    geometry.vertex_buffers[0].Create(vertices, sizeof vertices, 0x0B, gfx::kBufferDefault, 0);
    geometry.index_buffer.Create(indices, sizeof indices, 0, gfx::kBufferDefault, 0);
    geometry.input_layouts[0] = gfx::GetInputLayout(sample->rigid[0], geometry.vertex_buffers.data(), 1);
    geometry.input_layouts[1] = gfx::GetInputLayout(sample->rigid[2], geometry.vertex_buffers.data(), 1);
    const uint8_t texel[4] = {255, 255, 255, 255};
    for (uint32_t m = 0; m < kMaterials; ++m) {
      gfxt::Material& mat = materials[m];
      mat.shader_set = const_cast<gfxt::ShaderSet*>(sample);
      mat.vertex.constant_slots[gfxt::Material::kPrimitiveSlot] = 1;
      mat.pixel.constant_slots[gfxt::Material::kMaterialSlot] = 2;
      textures[m].Create(texel, gfx::DxgiToEngineFormat(gpu::Format::kR8G8B8A8Unorm), 1, 1, 1, 1, 0);
      mat.pixel.textures[0] = &textures[m];
      mat.pixel.samplers[0] = gfx::LookupRenderState(1, m % 3, 0, 0);
      mat.pixel.texture_mask = mat.pixel.sampler_mask = 1;
      mat.constants.buffer.Create(gfxt::kMaterialParametersId, 128, gfx::kBufferDefault);
    }
    Renderer().view.camera = &camera;
    Renderer().view.constants.Upload(Context());
    DeferredLightingBuffer().Upload(Context());
    Submit();
  }

  void ReleaseResources() override {
    Renderer().view.camera = nullptr;
    ReleaseMeshPasses();
    for (gfxt::MeshRenderingInfo& info : infos) info.buffer.Release();
    for (gfx::Texture& t : textures) t.Release();
    for (gfxt::Material& m : materials) m.constants.buffer.Release();
    geometry.vertex_buffers.Release();
    geometry.index_buffer.Release();
    list_graph.Clear();
    FrameFixture::ReleaseResources();
    gfx::ReleaseInputLayouts();
  }

  // The main view's lists over n packets, nearer ones first in each material.
  void MakeLists(uint32_t n) {
    items.assign(n, {});
    while (infos.size() < n) {
      infos.emplace_back().buffer.Create(gfxt::kPrimitiveParametersId, 224, gfx::kBufferDefault);
      infos.back().data.extra = 1.0f;
    }
    list_graph.EnsureCollectors(1);
    list_graph.collectors[0]->packets.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      items[i].geometry = &geometry;
      items[i].index_count = 6;
      items[i].primitive = &infos[i];
      items[i].material = &materials[i % kMaterials];
      gfxt::DrawPacket& p = list_graph.collectors[0]->packets[i];
      p = {};
      p.item = &items[i];
      p.distance = 1.0f + static_cast<float>((i * 7919) % 1000) * 0.25f;
    }
    ResetMeshPassState();
    BuildMainViewLists(list_graph);
  }

  // Every pooled context the draws may use holds a list of its own before the draw.
  void ResetPool() {
    for (uint32_t k = 0; k + 1 < kParallelDrawParts; ++k) ASSERT_NE(gfx::GetCommandContext(k), nullptr);
  }
  bool PoolListsTaken() {
    for (uint32_t k = 0; k + 1 < kParallelDrawParts; ++k)
      if (gfx::Gfx().pool[k].list() != nullptr) return false;
    return true;
  }

  // One line per draw: programs, targets, viewport, primitive constants, texture, stencil.
  std::string Trace(const std::vector<gpu::CapturedCall>& calls) {
    std::ostringstream out;
    for (const gpu::CapturedCall& c : renderer_testing::Work(calls)) {
      const gpu::BoundState& s = *c.state;
      out << std::hex << s.shader_container[0] << ' ' << s.shader_container[1] << std::dec;
      for (uint64_t rt : s.render_targets) out << ' ' << rt;
      out << " d" << s.depth_stencil << " v" << s.viewport.width << 'x' << s.viewport.height << " cb"
          << s.constant_buffers[0][1] << " t" << s.shader_resources[1][0] << " s" << s.stencil_ref << '\n';
    }
    return out.str();
  }

  // The primitive-constant buffers in the order a single recorder draws the array.
  std::vector<uint64_t> ArrayOrder(const FlatNodeArray& array) {
    std::vector<uint64_t> order;
    for (uint32_t i = 0; i < array.count; ++i)
      order.push_back(renderer_testing::Serial(array.nodes[i]->packet->item->primitive->buffer.buffer));
    return order;
  }
  static std::vector<uint64_t> DrawnOrder(const std::vector<gpu::CapturedCall>& calls) {
    std::vector<uint64_t> order;
    for (const gpu::CapturedCall& c : renderer_testing::Work(calls)) order.push_back(c.state->constant_buffers[0][1]);
    return order;
  }

  const gfxt::ShaderSet* sample = nullptr;
  gfx::ShaderInputVertex geometry;
  gfx::Texture textures[kMaterials];
  gfxt::Material materials[kMaterials];
  std::vector<gfxt::CallableRenderingObject> items;
  std::deque<gfxt::MeshRenderingInfo> infos;
  gfxt::SceneGraph list_graph;
};

TEST_F(ParallelDrawTest, LongListsSplitInSixPartsThatReplayInArrayOrder) {
  qor::async::TaskScheduler scheduler(7);
  struct Case {
    uint32_t nodes;
    bool split;
  };
  for (const Case& k : {Case{100, false}, Case{101, true}}) {
    MakeLists(k.nodes);
    const MeshPassState& m = GetMeshPassState();
    ASSERT_EQ(m.opaque_array.count, k.nodes);
    for (int stage = 0; stage < 2; ++stage) {
      ResetPool();
      Submit();
      gfx::CommandContext& c = **Context();
      if (stage == 0) {
        ParallelDepthPrepass(c);
      } else {
        ParallelOpaqueGBuffer(c);
      }
      EXPECT_EQ(PoolListsTaken(), k.split) << k.nodes << " nodes, stage " << stage;
      const std::vector<gpu::CapturedCall> calls = Submit();
      EXPECT_EQ(DrawnOrder(calls), ArrayOrder(stage == 0 ? m.depth_prepass_array : m.opaque_array))
          << k.nodes << " nodes, stage " << stage;
      for (const gpu::Diagnostic& d : gpu::testing::Diagnostics()) ADD_FAILURE() << d.message;
      gpu::testing::ClearDiagnostics();
    }
  }
}

TEST_F(ParallelDrawTest, OneAndSixWorkersRecordTheSameTrace) {
  MakeLists(1000);
  std::string traces[2];
  for (int run = 0; run < 2; ++run) {
    // Two slots: one participant, every part recorded in turn on this thread.
    qor::async::TaskScheduler scheduler(run == 0 ? 2 : 7);
    for (int repeat = 0; repeat < 3; ++repeat) {
      Submit();
      gfx::CommandContext& c = **Context();
      ParallelDepthPrepass(c);
      ParallelOpaqueGBuffer(c);
      const std::string trace = Trace(Submit());
      if (repeat == 0 && run == 0) traces[0] = trace;
      if (repeat == 0 && run == 1) traces[1] = trace;
      EXPECT_EQ(trace, traces[0]) << "run " << run << " repeat " << repeat;
    }
  }
  EXPECT_EQ(std::count(traces[0].begin(), traces[0].end(), '\n'), 2000);
}

TEST_F(ParallelDrawTest, AnItemsExceptionWaitsForTheOthersAndIsRethrown) {
  qor::async::TaskScheduler scheduler(7);
  struct Loop {
    std::atomic<uint32_t> ran{0};
  } loop;
  const auto item = [](void* context, uint32_t index) {
    auto* l = static_cast<Loop*>(context);
    if (index == 0) throw std::runtime_error("part 0");
    // The others take a while: the throw must not leave them running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
    l->ran.fetch_add(1);
  };
  EXPECT_THROW(RunParallelItems(kParallelDrawParts, &loop, item), std::runtime_error);
  EXPECT_EQ(loop.ran.load(), kParallelDrawParts - 1);
}

}  // namespace
}  // namespace mirra
