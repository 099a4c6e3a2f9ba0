// Drawing text objects with the sample disc's text shader set: private meshes and the
// shared batch, visible counts, hidden objects.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/commands/render_command_queue.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "mkdisc/disc_builder.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "game_data/debug_text_item.h"
#include "ui/text/debug_text_item.h"
#include "ui/text/font_manager.h"
#include "ui/text/graphics_item_type_text.h"
#include "ui/text/text_object.h"
#include "ui/text/text_renderer.h"
#include "ui_test_support.h"

namespace {

namespace gpu = host::gpu;
using qor::gfxt::TextObject;
using qor::gfxt::TextRenderer;

std::vector<uint8_t> DiscFile(const std::string& path) {
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  const std::string manifest = (std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string();
  EXPECT_TRUE(mkdisc::ReadManifest(manifest, &files, &error)) << error;
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == path) return f.bytes;
  }
  return {};
}

class TextDrawTest : public ui_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    shaders_ = DiscFile("mirra/shaders/gfxShaders.qarc");
    ASSERT_FALSE(shaders_.empty());
    zk::ShaderArchives archives;
    archives.data[0] = shaders_.data();
    archives.size[0] = shaders_.size();
    display_.InitDisplay(archives);
    ASSERT_NE(qor::gfxt::FindShaderSet(TextRenderer::kTextShader), nullptr);
    context_.Reset();
    font_ = LoadOutline(512);
  }
  void TearDown() override {
    objects_.clear();
    TextRenderer::Destroy();
    fonts_.clear();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    Replay();
    display_.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    FontTest::TearDown();
  }
  // Index counts and first indices of the text draws the context recorded.
  std::vector<std::pair<uint32_t, uint32_t>> TextDraws() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const gpu::CapturedCall& c : Replay()) {
      if (c.kind == gpu::CallKind::kDrawIndexed && c.state->shader_container[1] == 0x9EEA0901u) {
        out.push_back({c.args[0], c.args[1]});
      }
    }
    return out;
  }
  std::vector<gpu::CapturedCall> Replay() {
    gpu::testing::SetCapture(true);
    if (auto* list = context_.DetachList()) qor::gfx::ReplayCommandList(list);
    gpu::testing::SetCapture(false);
    context_.Reset();
    return immediate_->TakeCapture();
  }
  // Pixel-stage container and index count of every draw the context recorded.
  std::vector<std::pair<uint32_t, uint32_t>> Draws() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const gpu::CapturedCall& c : Replay()) {
      if (c.kind == gpu::CallKind::kDrawIndexed) out.push_back({c.state->shader_container[1], c.args[0]});
    }
    return out;
  }
  TextObject* Make() {
    objects_.push_back(std::make_unique<TextObject>());
    objects_.back()->Init(font_, nullptr);
    objects_.back()->SetFontSize(32);
    return objects_.back().get();
  }
  void Draw(TextObject* t) {
    qor::gfx::CommandContext* c = &context_;
    t->Draw(&c);
  }

  std::vector<uint8_t> shaders_;
  zk::SceneDisplayServices display_;
  qor::gfx::CommandContext context_;
  qor::gfxt::Font* font_ = nullptr;
  std::vector<std::unique_ptr<TextObject>> objects_;
};

TEST_F(TextDrawTest, PrivateMeshDrawsItsQuadsUpToTheVisibleCount) {
  TextObject* t = Make();
  ASSERT_NE(t->private_geometry(), nullptr);
  t->AppendText(u"abcd");
  Draw(t);
  t->visible_count = 3;
  Draw(t);
  t->flags |= TextObject::kHidden;
  Draw(t);
  const auto draws = TextDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].first, 4u * 6);
  EXPECT_EQ(draws[1].first, 3u * 6);
}

TEST_F(TextDrawTest, BatchDrawsEachObjectsSpansAndMarksThemDrawn) {
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  ASSERT_TRUE(r->InitBatches(512, 6144, 256, 1024));
  TextObject* a = Make();
  TextObject* b = Make();
  ASSERT_EQ(a->batch(), r->batch_a());
  a->AppendText(u"ab");
  b->AppendText(u"cde");
  Draw(b);
  EXPECT_EQ(r->batch_a()->high_water(), 20);
  EXPECT_EQ(r->batch_a()->geometry().halves[r->batch_a()->geometry().read_half()].draw_count, 20u);
  const auto draws = TextDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].first, 3u * 6);
  EXPECT_EQ(draws[0].second, b->spans()[0]->first * 3 / 2);
  EXPECT_EQ(b->spans()[0]->drawn, 1);
  EXPECT_EQ(a->spans()[0]->drawn, 0);
}

TEST_F(TextDrawTest, TextGraphicsItemDrawsItsTextInTheTwoDimensionalStage) {
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  ASSERT_TRUE(r->InitBatches(512, 6144, 256, 1024));
  zk::GraphicsItemTypeText item(font_, ~0ull, false, nullptr);
  EXPECT_EQ(item.sort_key(), 0x20000323u);
  EXPECT_TRUE(item.IsA(&zk::GraphicsItemTypeText::kTypeTag));
  item.CreateItemLock();
  item.text().SetFontSize(32);
  item.text().AppendText(u"Debug");
  qor::gfx::CommandContext* c = &context_;
  item.Draw(&c);
  const auto draws = TextDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].first, 5u * 6);
  EXPECT_EQ(r->batch_a()->geometry().halves[r->batch_a()->geometry().read_half()].draw_count, 20u);
}

constexpr uint32_t kTextPS = 0x9EEA0901u, kOutlinedPS = 0xDC834CE1u, kOutlinePassPS = 0x55B4A351u,
                   kIconPS = 0x891542D1u;

// Outline mode 2 draws the outline pass under the text, mode 1 once with the outlined set,
// on a private mesh and in the shared batch (which goes back to the text set for the next
// object); a shader set by id binds at once, an unknown id falls back to the text set.
TEST_F(TextDrawTest, OutlineModesAndShaderIdsChooseTheSetsDrawn) {
  using Call = std::pair<uint32_t, uint32_t>;
  TextObject* t = Make();
  t->AppendText(u"ab");
  t->SetOutlineMode(2);
  Draw(t);
  t->SetOutlineMode(1);
  Draw(t);
  EXPECT_EQ(Draws(), (std::vector<Call>{{kOutlinePassPS, 12}, {kTextPS, 12}, {kOutlinedPS, 12}}));
  t->SetOutlineMode(0);
  t->SetShaderById(TextRenderer::kOutlineShader);
  EXPECT_EQ(t->shader_id(), TextRenderer::kOutlineShader);
  Draw(t);
  t->SetShaderById(0x12345678u);
  Draw(t);
  EXPECT_EQ(Draws(), (std::vector<Call>{{kOutlinedPS, 12}, {kTextPS, 12}}));

  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  ASSERT_TRUE(r->InitBatches(512, 6144, 256, 1024));
  TextObject* a = Make();
  TextObject* b = Make();
  a->AppendText(u"abc");
  b->AppendText(u"d");
  a->SetOutlineMode(2);
  Draw(a);
  Draw(b);
  EXPECT_EQ(Draws(), (std::vector<Call>{{kOutlinePassPS, 18}, {kTextPS, 18}, {kTextPS, 6}}));
}

// Icons are drawn after the glyphs with the icon set, one quad each, up to the visible
// count; the blend mode reaches the ruby object.
TEST_F(TextDrawTest, IconsDrawUpToTheVisibleCount) {
  using Call = std::pair<uint32_t, uint32_t>;
  TextRenderer* r = TextRenderer::Create(1024, 32768, nullptr);
  r->InitIcons(64);
  ASSERT_NE(r->icon_mesh(), nullptr);
  r->icons().Set(5, font_->page(0), 1.0f);
  TextObject* t = Make();
  t->AppendText(u"a<icon=5>b<icon=5>");
  ASSERT_EQ(t->icons().size(), 2u);
  Draw(t);
  t->visible_count = 2;  // 'a' and the first icon
  Draw(t);
  EXPECT_EQ(Draws(), (std::vector<Call>{{kTextPS, 12}, {kIconPS, 6}, {kIconPS, 6}, {kTextPS, 6}, {kIconPS, 6}}));
  // The icon quad is the unit square placed by the material transform at the icon's rect.
  const float* m = r->icon_mesh()->material_values().values;
  const TextObject::Rect& rect = t->icons()[0].rect;
  EXPECT_EQ(m[0], rect.w);
  EXPECT_EQ(m[3], rect.x);
  EXPECT_EQ(m[5], rect.h);
  EXPECT_EQ(m[7], rect.y);
  EXPECT_GT(rect.w, 0.0f);

  TextObject* ruby = t->CreateRubyObject();
  t->SetBlendMode(2);
  EXPECT_EQ(t->blend_mode, 2u);
  EXPECT_EQ(ruby->blend_mode, 2u);
}

TEST(DebugTextItemHook, NullUntilInstalledThenMadeForTheEngineFont) {
  app::system::SetDebugTextItemFactory(nullptr);
  EXPECT_EQ(app::system::g_debug_text_item_factory, nullptr);
  qor::gfxt::InstallDebugTextItemFactory();
  ASSERT_EQ(app::system::g_debug_text_item_factory, &qor::gfxt::MakeEngineDebugTextItem);
  // Without the engine font loaded there is nothing to make.
  EXPECT_EQ(app::system::g_debug_text_item_factory(nullptr), nullptr);
  app::system::SetDebugTextItemFactory(nullptr);
}

}  // namespace
