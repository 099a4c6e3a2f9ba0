// The screen items over the reference device: what their draws record (shader, texture,
// the quad's vertices and colours as the device holds them), text glyph quads, view masks.
#include "app_shell/screen_item_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_shell/screen_items.h"
#include "engine/commands/render_command_queue.h"
#include "engine/items/graphics_item_list.h"
#include "game_data/debug_text_item.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "mkdisc/tex_source.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "ui/text/font_manager.h"
#include "ui/ui_test_support.h"

namespace app {
namespace {

namespace gpu = host::gpu;

std::vector<uint8_t> ReadDiscFile(const std::string& path) {
  std::ifstream in(std::string(VELDRAKE_DISC_DIR) + "/" + path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> SolidTexture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> image;
  std::string error;
  const std::string source = "size " + std::to_string(width) + " " + std::to_string(height) + "\ncolour 200 100 50 255\n";
  EXPECT_TRUE(mkdisc::CompileSolidTexture(source, &image, &error)) << error;
  return image;
}

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class ScreenItemDrawTest : public ui_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    qor::gfx::CreatePredefinedRenderStates();
    shaders_ = ReadDiscFile("mirra/shaders/gfxShaders.qarc");
    ASSERT_FALSE(shaders_.empty());
    zk::ShaderArchives archives;
    archives.data[0] = shaders_.data();
    archives.size[0] = shaders_.size();
    display_.InitDisplay(archives);
    ASSERT_NE(qor::gfxt::FindShaderSet(kImageItemShaderSet), nullptr);
    ASSERT_NE(qor::gfxt::FindShaderSet(kBackgroundShaderSet), nullptr);
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    display_.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    // The shared copy buffers the first geometry upload made.
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    FontTest::TearDown();
  }
  // One frame of the list: preparation, then stages 2 and 3 of each view in `views`.
  std::vector<gpu::CapturedCall> Frame(const std::vector<uint32_t>& views) {
    gpu::testing::SetCapture(true);
    zk::PrepareGraphicsItems(&list_, &main_);
    for (uint32_t view : views) {
      zk::DrawGraphicsItemStage(&list_, &main_, 2, 1u << view);
      zk::DrawGraphicsItemStage(&list_, &main_, 3, 1u << view);
    }
    FlushMain();
    gpu::testing::SetCapture(false);
    std::vector<gpu::CapturedCall> draws;
    for (gpu::CapturedCall& c : immediate_->TakeCapture())
      if (c.kind == gpu::CallKind::kDrawIndexed) draws.push_back(std::move(c));
    return draws;
  }
  // The four vertices the device's vertex buffer holds for the draw, read back from the
  // buffer the draw bound, in corner order (top-left, top-right, bottom-right, bottom-left):
  // the quad mesh stores its corners as 0, 3, 1, 2.
  std::vector<Vertex> DeviceQuad(const gpu::CapturedCall& draw, zk::GraphicsItemTypeShape& item) {
    const DynamicGeometryBuffer& g = item.mesh().geometry();
    EXPECT_EQ(draw.state->vertex_buffers[0].buffer, g.vertex_buffers[0].resource->serial());
    const std::vector<uint8_t> bytes = gpu::testing::ReadSubresource(g.vertex_buffers[0].resource, 0);
    const uint32_t half = g.read_half();
    const uint8_t* base = g.halves[half].data;
    std::vector<Vertex> out(4);
    const uint32_t corner_of[4] = {0, 3, 1, 2};
    for (uint32_t v = 0; v < 4; ++v) {
      Vertex& o = out[corner_of[v]];
      const auto at = [&](uint32_t stream) -> const uint8_t* {
        // Streams: 0 positions, 2 colours, 3 texture coordinates 0.
        const uint8_t* element = g.Element(stream, half, v);
        EXPECT_NE(element, nullptr);
        return element != nullptr ? bytes.data() + (element - base) : bytes.data();
      };
      std::memcpy(&o.x, at(0), 12);
      std::memcpy(&o.colour, at(2), 4);
      if (g.Element(3, half, v) != nullptr) std::memcpy(&o.u, at(3), 8);
    }
    return out;
  }

  std::vector<uint8_t> shaders_;
  zk::SceneDisplayServices display_;
  zk::GraphicsItemList list_;
};

TEST_F(ScreenItemDrawTest, AnImageItemRecordsItsTexturedQuadInItsViewOnly) {
  const std::vector<uint8_t> image = SolidTexture(64, 32);
  const float white[4] = {1, 1, 1, 1};
  const float scale = 1.5f, view_w = 1280, view_h = 720;
  ScreenImage copyright;
  // The copyright image: scaled, centred in view 2.
  ASSERT_TRUE(copyright.Create(
      &list_, 2, image.data(), image.size(),
      [&](float w, float h) {
        return ScreenRect{view_w / 2 - w * scale / 2, view_h / 2 - h * scale / 2, w * scale, h * scale};
      },
      white, nullptr));
  ASSERT_NE(copyright.item(), nullptr);
  EXPECT_EQ(copyright.item()->view_mask, 4u);
  EXPECT_EQ(copyright.item()->sort_key(), 0x20000323u);

  // Views 3 then 2: not drawn in view 3, drawn once in view 2.
  const std::vector<gpu::CapturedCall> draws = Frame({3, 2, 2});
  ASSERT_EQ(draws.size(), 1u);
  const gpu::CapturedCall& d = draws[0];
  EXPECT_EQ(d.args[0], 6u) << "one quad, two triangles";
  EXPECT_EQ(d.state->shader_resources[1][0], copyright.texture().shader_view->serial());
  EXPECT_EQ(d.state->blend, qor::gfx::BlendAlpha()->get()->serial());
  const std::vector<Vertex> q = DeviceQuad(d, *copyright.item());
  const float x0 = 640 - 48, y0 = 360 - 24, x1 = 640 + 48, y1 = 360 + 24;
  const float expected[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(q[v].x, expected[v][0]) << v;
    EXPECT_FLOAT_EQ(q[v].y, expected[v][1]) << v;
    EXPECT_FLOAT_EQ(q[v].z, 0.0f);
    EXPECT_EQ(q[v].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(q[v].u, expected[v][2]) << v;
    EXPECT_FLOAT_EQ(q[v].v, expected[v][3]) << v;
  }
  copyright.Destroy();
  EXPECT_EQ(list_.item_count, 0u);
  EXPECT_TRUE(Frame({2}).empty());
}

TEST_F(ScreenItemDrawTest, TheSpinnerRecordsItsRotatedQuadAtTheFadeAlphaAndNothingWhileHidden) {
  const std::vector<uint8_t> image = SolidTexture(64, 64);
  ScreenItemSet items;
  ASSERT_TRUE(items.CreateSpinner(&list_, image.data(), image.size(), nullptr));
  EXPECT_EQ(items.spinner().item()->view_mask, 8u);
  LoadingSpinner spinner;
  LoadingSpinner::Layout layout{64, 64, 1.0f, 720};
  items.ShowSpinner(spinner);
  EXPECT_TRUE(Frame({3}).empty()) << "hidden after creation";

  spinner.set_requested(true);
  spinner.Step(0.0f, layout);  // shown, fading in
  spinner.Step(0.1f, layout);
  items.ShowSpinner(spinner);
  const std::vector<gpu::CapturedCall> draws = Frame({3});
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<Vertex> q = DeviceQuad(draws[0], *items.spinner().item());
  // Alpha is the fade value, in every corner.
  const uint32_t alpha = static_cast<uint32_t>(spinner.alpha() * 255.0f);
  ASSERT_GT(alpha, 0u);
  ASSERT_LT(alpha, 255u);
  // The corners lie on the circle about the centre, rotated by the spin angle.
  const float cx = spinner.centre_x(), cy = spinner.centre_y();
  EXPECT_FLOAT_EQ(cx, 52.0f);
  EXPECT_FLOAT_EQ(cy, 688.0f);
  const float base[4] = {-2.3561945f, -0.7853982f, 0.7853982f, 2.3561945f};
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(q[v].colour >> 24, alpha) << v;
    EXPECT_EQ(q[v].colour & 0xFFFFFFu, 0xFFFFFFu);
    const float dx = q[v].x - cx, dy = q[v].y - cy;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 32.0f * std::sqrt(2.0f), 1e-3f);
    float turned = std::atan2(dy, dx) - base[v] - spinner.rotation();
    while (turned > 3.14159265f) turned -= 6.2831853f;
    while (turned < -3.14159265f) turned += 6.2831853f;
    EXPECT_NEAR(turned, 0.0f, 1e-4f) << v;
  }
  EXPECT_GT(spinner.rotation(), 0.1f);

  // Faded out: hidden again.
  spinner.set_requested(false);
  for (int i = 0; i < 200 && spinner.state() != 0; ++i) spinner.Step(1.0f / 60.0f, layout);
  items.ShowSpinner(spinner);
  EXPECT_TRUE(Frame({3}).empty());
}

TEST_F(ScreenItemDrawTest, ANoticeRecordsItsBackgroundThenOneQuadPerCachedGlyph) {
  qor::gfxt::Font* font = LoadOutline(512);
  ASSERT_NE(font, nullptr);
  Notice notice;
  const Notice::Screen screen{1280, 720, 1.0f};
  notice.Build(0, u"Hello", 200, 30, screen);
  ScreenItemSet items;
  items.ShowNotice(0, notice, &list_, font, 1.0f);
  ASSERT_NE(items.notice(0), nullptr);
  EXPECT_TRUE(Frame({3}).empty()) << "built hidden";
  notice.Step(0.1f, true, false, screen);
  notice.Step(0.1f, true, false, screen);
  ASSERT_TRUE(notice.visible());
  items.ShowNotice(0, notice, &list_, font, 1.0f);
  EXPECT_EQ(items.notice(0)->text_item().text().glyph_count(), 5u);

  const std::vector<gpu::CapturedCall> draws = Frame({2, 3});
  ASSERT_EQ(draws.size(), 2u) << "view 2 draws nothing; view 3 the rectangle and the text";
  EXPECT_EQ(draws[0].args[0], 6u) << "the background rectangle first";
  const std::vector<Vertex> q = DeviceQuad(draws[0], items.notice(0)->background());
  EXPECT_EQ(q[0].colour, 0x7F000000u) << "black at half alpha";
  EXPECT_FLOAT_EQ(q[0].x, 0.0f);
  EXPECT_FLOAT_EQ(q[2].x, 1280.0f);
  EXPECT_FLOAT_EQ(q[2].y - q[0].y, 34.0f) << "2 above and below the text";
  EXPECT_EQ(draws[1].args[0], 5u * 6u) << "one quad per glyph";
  EXPECT_EQ(draws[1].state->shader_resources[1][0], font->page(0)->shader_view->serial())
      << "the glyphs come from the font's glyph cache page";

  Notice gone;
  items.ShowNotice(0, gone, &list_, font, 1.0f);
  EXPECT_EQ(items.notice(0), nullptr);
  EXPECT_EQ(list_.item_count, 0u);
}

// The prompt comes from the database's text-item builder, once; without the builder there
// is none.
qor::gfxt::Font* g_prompt_font = nullptr;
uint32_t g_prompts_made = 0;
zk::GraphicsItem* MakePromptItem(zk::Engine*) {
  ++g_prompts_made;
  return new zk::GraphicsItemTypeText(g_prompt_font, ~0ull, false, nullptr);
}

TEST_F(ScreenItemDrawTest, ThePromptIsTheDatabaseBuildersEmptyTextItem) {
  g_prompt_font = LoadOutline(512);
  ASSERT_NE(g_prompt_font, nullptr);
  g_prompts_made = 0;
  ScreenItemSet items;
  system::SetDebugTextItemFactory(nullptr);
  items.RefreshPrompt(&list_);
  EXPECT_EQ(items.prompt(), nullptr) << "no builder, no prompt";
  system::SetDebugTextItemFactory(&MakePromptItem);
  items.RefreshPrompt(&list_);
  items.RefreshPrompt(&list_);
  system::SetDebugTextItemFactory(nullptr);
  ASSERT_NE(items.prompt(), nullptr);
  EXPECT_EQ(g_prompts_made, 1u) << "made once";
  EXPECT_EQ(list_.item_count, 1u);
  EXPECT_EQ(items.prompt()->view_mask, 1u << kScreenItemView);
  EXPECT_EQ(items.prompt()->text().glyph_count(), 0u);
  EXPECT_TRUE(Frame({3}).empty()) << "an empty text draws nothing";
  items.RemovePrompt();
  EXPECT_EQ(items.prompt(), nullptr);
  EXPECT_EQ(list_.item_count, 0u);
}

}  // namespace
}  // namespace app
