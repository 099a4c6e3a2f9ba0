// One headless engine frame with the display services over the sample disc's shader
// sets: two fade layers and three shape items, checked on the device's capture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_allocator.h"
#include "engine/items/graphics_item_list.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/render_state.h"
#include "sample_disc_display.h"
#include "scene/display/camera_view.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/display/graphics_item_type_shape.h"
#include "scene/display/quad_writers.h"
#include "scene/display/scene_display_services.h"
#include "scene/nodes/scene_graph.h"

namespace zk {
namespace {

using namespace sample_disc;
using DGB = DynamicGeometryBuffer;

struct FramePlatform : EnginePlatform {
  void* MainCommandContext() override { return qor::gfx::MainContextSlot(); }
  void SubmitFrame(uint32_t) override { qor::gfx::SubmitFrame(0, 0); }
  void EndFrame() override { qor::gfx::EndFrame(); }
};

// Hands out one view constant buffer for every view.
struct FakeLink : DisplayRendererLink {
  const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t) override { return &view; }
  qor::gfx::ConstantBuffer view;
};

class DisplayFrameTest : public SampleDiscDeviceTest {
 protected:
  void SetUp() override {
    SampleDiscDeviceTest::SetUp();
    link_.view.Create(qor::gfxt::kViewParametersId, 592, 0);
    display_.set_renderer_link(&link_);
    engine_.set_platform(&platform_);
    engine_.set_display_services(&display_);
    engine_.set_frame_pacing_off(true);
    engine_.InitDisplay();
    engine_.InitViews();
  }
  void TearDown() override {
    shapes_.clear();
    engine_.ShutdownViews();
    engine_.ShutdownDisplay();
    link_.view.Release();
    SampleDiscDeviceTest::TearDown();
  }
  GraphicsItemTypeShape* AddShape(uint32_t kind) {
    shapes_.push_back(std::make_unique<GraphicsItemTypeShape>(kind, 1, false));
    GraphicsItemTypeShape* s = shapes_.back().get();
    EXPECT_TRUE(s->mesh().Create(SceneDisplayServices::kFadeShaderSet, DGB::kQuads, 1, 5, 3,
                                 qor::memory::GlobalAllocator()));
    DGB& g = s->mesh().geometry();
    g.AppendVertices(4);
    const float corners[4][3] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}};
    const float white[4] = {1, 1, 1, 1};
    EXPECT_TRUE(qor::gfxt::WriteQuadPositions(g, 0, corners, white));
    s->SetEnabled(true);
    AddToSceneList(engine_.graphics_item_list(), s);
    return s;
  }
  static uint64_t Serial(const DGB& g) { return g.vertex_buffers[0].resource->serial(); }
  template <class Slot>
  static uint64_t Serial(Slot* slot) {
    return slot->get() != nullptr ? slot->get()->serial() : 0;
  }
  // The draws of the frame's batch, once the device has performed it.
  std::vector<gpu::CapturedCall> TakeDraws() {
    qor::gfx::SubmitFrame(0, 0);
    qor::gfx::FlushAndWait();
    std::vector<gpu::CapturedCall> out;
    for (const gpu::CapturedCall& c : qor::gfx::Gfx().immediate->TakeCapture())
      if (c.kind == gpu::CallKind::kDrawIndexed) out.push_back(c);
    return out;
  }

  FramePlatform platform_;
  FakeLink link_;
  SceneDisplayServices display_;
  testing::TestEngine engine_{&scheme_};
  std::vector<std::unique_ptr<GraphicsItemTypeShape>> shapes_;
};

TEST_F(DisplayFrameTest, TheViewsStepMakesTheSceneGraphAndEachViewItsCamera) {
  ASSERT_NE(engine_.scene_graph(), nullptr);
  EXPECT_EQ(engine_.graphics_item_list()->scene_graph, engine_.scene_graph());
  const auto* ortho = static_cast<const qor::gfxt::CameraView*>(engine_.views()[1].own_camera);
  const auto* persp = static_cast<const qor::gfxt::CameraView*>(engine_.views()[0].own_camera);
  ASSERT_NE(ortho, nullptr);
  ASSERT_NE(persp, nullptr);
  EXPECT_EQ(ortho->projection_kind, qor::gfxt::CameraView::kOrthographic);
  EXPECT_EQ(ortho->projection_params[2], 1280.0f);
  EXPECT_EQ(persp->projection_kind, qor::gfxt::CameraView::kPerspective);
  EXPECT_FLOAT_EQ(persp->aspect, 1280.0f / 720.0f);
  EXPECT_EQ(persp->reversed_depth, 1);
  EXPECT_EQ(engine_.views()[0].fades[0].mesh, nullptr);
  EXPECT_NE(engine_.views()[1].fades[0].mesh, nullptr);
  engine_.ResizeViews(640, 480);
  EXPECT_EQ(ortho->projection_params[2], 640.0f);
  EXPECT_EQ(ortho->projection_params[3], 480.0f);
  EXPECT_FLOAT_EQ(persp->aspect, 640.0f / 480.0f);
}

// With the memory step run, the scene graph and the item list are the engine heap's
// blocks from the views step to their tear-down.
TEST_F(DisplayFrameTest, TheSceneGraphAndTheItemListLiveInTheEngineHeap) {
  engine_.ShutdownViews();
  engine_.InitMemory();
  const MemoryAllocator* heap = engine_.engine_heap();
  ASSERT_NE(heap, nullptr);
  const uint64_t blocks = heap->live_blocks(), bytes = heap->live_bytes();
  engine_.InitViews();
  EXPECT_EQ(heap->live_blocks(), blocks + 2);
  EXPECT_GE(heap->live_bytes(), bytes + sizeof(qor::gfxt::SceneGraph) + sizeof(GraphicsItemList));
  EXPECT_NE(engine_.scene_graph(), nullptr);
  engine_.ShutdownViews();
  EXPECT_EQ(heap->live_blocks(), blocks);
  EXPECT_EQ(heap->live_bytes(), bytes);
  EXPECT_EQ(engine_.scene_graph(), nullptr);
  engine_.ShutdownMemory();
  engine_.InitViews();
}

TEST_F(DisplayFrameTest, AFrameDrawsBothFadeLayersAndTheShapesInStageOrder) {
  GraphicsItemTypeShape* a = AddShape(2);
  GraphicsItemTypeShape* b = AddShape(2);
  b->SetRenderModes(2, 3, 0, 0);  // additive
  GraphicsItemTypeShape* c = AddShape(3);
  GraphicsItemTypeShape* hidden = AddShape(2);
  hidden->view_mask = 1;  // the 3D view only: not drawn in a 2D stage
  const float black[4] = {0, 0, 0, 1};
  const float red[4] = {1, 0, 0, 0.5f};
  engine_.StartFade(1, 0, 0, 0.0f, black);
  engine_.StartFade(1, 1, 0, 0.0f, red);
  gpu::testing::SetCapture(true);
  gpu::testing::SetCaptureConstants(true);
  engine_.ExecuteFrame();
  const std::vector<gpu::CapturedCall> draws = TakeDraws();

  auto* fade0 = static_cast<qor::gfxt::DynamicMesh*>(engine_.views()[1].fades[0].mesh);
  auto* fade1 = static_cast<qor::gfxt::DynamicMesh*>(engine_.views()[1].fades[1].mesh);
  struct Expected {
    const char* what;
    uint64_t vertices;
    qor::gfx::BlendStateSlot* blend;
  };
  const Expected expected[] = {{"fade layer 0", Serial(fade0->geometry()), qor::gfx::BlendAlpha()},
                               {"shape a", Serial(a->mesh().geometry()), qor::gfx::BlendAlpha()},
                               {"shape b", Serial(b->mesh().geometry()), qor::gfx::BlendAdditive()},
                               {"fade layer 1", Serial(fade1->geometry()), qor::gfx::BlendAlpha()},
                               {"shape c", Serial(c->mesh().geometry()), qor::gfx::BlendAlpha()}};
  ASSERT_EQ(draws.size(), 5u);
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(expected[i].what);
    const gpu::CapturedCall& d = draws[i];
    EXPECT_FALSE(d.dropped) << "the device refused the draw";
    ASSERT_NE(d.state, nullptr);
    EXPECT_EQ(d.args[0], 6u);
    EXPECT_EQ(d.state->vertex_buffers[0].buffer, expected[i].vertices);
    EXPECT_EQ(d.state->blend, Serial(expected[i].blend));
    EXPECT_EQ(d.state->depth_stencil_state, Serial(qor::gfx::DepthOff()));
    EXPECT_EQ(d.state->rasterizer, Serial(qor::gfx::RasterCullNone()));
    EXPECT_EQ(d.state->constant_buffers[0][0], link_.view.resource->serial()) << "the view's constants";
  }
  // The fades' constant colours reach the material block.
  const std::vector<uint8_t>& material0 = draws[0].state->constant_bytes[0][1];
  const std::vector<uint8_t>& material1 = draws[3].state->constant_bytes[0][1];
  ASSERT_GE(material0.size(), 112u);
  ASSERT_GE(material1.size(), 112u);
  float colour0[4], colour1[4];
  std::memcpy(colour0, material0.data() + 96, 16);
  std::memcpy(colour1, material1.data() + 96, 16);
  EXPECT_EQ(colour0[3], 1.0f);
  EXPECT_EQ(colour1[0], 1.0f);
  EXPECT_EQ(colour1[3], 0.5f);

  // Once the fades have cleared, only the shapes are drawn.
  engine_.EndFade(1, 0, 0, 0.0f);
  engine_.EndFade(1, 1, 0, 0.0f);
  engine_.ExecuteFrame();
  EXPECT_EQ(TakeDraws().size(), 3u);
}

}  // namespace
}  // namespace zk
