// One headless engine frame over the sample disc's shader sets drawing a text graphics item
// from the shared batch, checked on the device's capture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/items/graphics_item_list.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/display/scene_display_services.h"
#include "scene/sample_disc_display.h"
#include "ui/text/font.h"
#include "ui/text/graphics_item_type_text.h"
#include "ui/text/text_renderer.h"
#include "ui_test_support.h"

namespace {

namespace gpu = host::gpu;
using qor::gfxt::TextRenderer;

struct FramePlatform : zk::EnginePlatform {
  void* MainCommandContext() override { return qor::gfx::MainContextSlot(); }
  void SubmitFrame(uint32_t) override { qor::gfx::SubmitFrame(0, 0); }
  void EndFrame() override { qor::gfx::EndFrame(); }
};

struct FakeLink : zk::DisplayRendererLink {
  const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t) override { return &view; }
  qor::gfx::ConstantBuffer view;
};

class TextFrameTest : public zk::sample_disc::SampleDiscDeviceTest {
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
    engine_.ShutdownViews();
    engine_.ShutdownDisplay();
    link_.view.Release();
    SampleDiscDeviceTest::TearDown();
  }

  FramePlatform platform_;
  FakeLink link_;
  zk::SceneDisplayServices display_;
  zk::testing::TestEngine engine_{&scheme_};
};

TEST_F(TextFrameTest, AFrameDrawsTheTextItemFromTheSharedBatch) {
  {
    qor::gfxt::Font font;
    ASSERT_NE(font.Load(ui_test::DejaVu().data(), ui_test::DejaVu().size(), 512, 512, nullptr), nullptr);
    TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
    ASSERT_TRUE(r->InitBatches(512, 6144, 256, 1024));
    {
      zk::GraphicsItemTypeText other(&font, ~0ull, false, nullptr);
      other.text().AppendText(u"abc");  // an earlier span of the batch
      zk::GraphicsItemTypeText item(&font, ~0ull, false, nullptr);
      item.CreateItemLock();
      item.text().SetFontSize(32);
      item.text().AppendText(u"Debug");
      item.SetEnabled(true);
      zk::AddToSceneList(engine_.graphics_item_list(), &item);

      gpu::testing::SetCapture(true);
      engine_.ExecuteFrame();
      qor::gfx::SubmitFrame(0, 0);
      qor::gfx::FlushAndWait();
      std::vector<gpu::CapturedCall> draws;
      for (const gpu::CapturedCall& c : qor::gfx::Gfx().immediate->TakeCapture()) {
        if (c.kind == gpu::CallKind::kDrawIndexed && c.state != nullptr && c.state->shader_container[1] == 0x9EEA0901u)
          draws.push_back(c);
      }
      gpu::testing::SetCapture(false);

      DynamicGeometryBuffer& g = r->batch_a()->geometry();
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_FALSE(draws[0].dropped) << "the device refused the draw";
      EXPECT_EQ(draws[0].args[0], 5u * 6);                                    // five glyph quads
      EXPECT_EQ(draws[0].args[1], item.text().spans()[0]->first * 3 / 2);     // after the other text
      EXPECT_EQ(draws[0].state->vertex_buffers[0].buffer, g.vertex_buffers[0].resource->serial());
      EXPECT_EQ(r->batch_a()->high_water(), 32);                              // 3 + 5 glyphs
      EXPECT_EQ(g.halves[g.read_half()].draw_count, 32u);                     // the vertices uploaded
      EXPECT_EQ(item.text().spans()[0]->drawn, 1);
      EXPECT_EQ(other.text().spans()[0]->drawn, 0);
      zk::RemoveFromSceneList(engine_.graphics_item_list(), &item);
    }
    TextRenderer::Destroy();
    font.Unload();
  }
}

}  // namespace
