#pragma once
// Drawn-control tests: the reference device with the sample disc's shader sets, a 1280 x 720
// back buffer, a control renderer, plain textures, a frame that collects, uploads and
// replays through captured contexts, and readers of the renderer's quads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_services.h"
#include "graphics_device/gfx_fixture.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "host/gpu/testing.h"
#include "mkdisc/disc_builder.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "ui/controls/control_tree.h"
#include "ui/drawn/control_renderer.h"
#include "ui/drawn/draw_base_control.h"
#include "ui/movie/movie_system.h"

namespace ui_test {

inline const std::vector<uint8_t>& DiscFile(const std::string& path) {
  static std::vector<mkdisc::DiscFile> files = [] {
    std::vector<mkdisc::DiscFile> out;
    std::string error;
    EXPECT_TRUE(mkdisc::ReadManifest((std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string(),
                                     &out, &error))
        << error;
    return out;
  }();
  for (const mkdisc::DiscFile& f : files) {
    if (f.path == path) return f.bytes;
  }
  static const std::vector<uint8_t> none;
  return none;
}

// A corner of a quad as the renderer wrote it.
struct QuadCorner {
  float x, y, z;
  uint8_t rgba[4];
  float u, v;
};

class DrawnTest : public qor::gfx::GfxTest {
 protected:
  static constexpr uint32_t kWidth = 1280, kHeight = 720;

  void SetUp() override {
    GfxTest::SetUp();
    qor::gfx::InitializeInputLayoutCache();
    const std::vector<uint8_t>& shaders = DiscFile("mirra/shaders/gfxShaders.qarc");
    zk::ShaderArchives archives;
    archives.data[0] = shaders.data();
    archives.size[0] = shaders.size();
    display_.InitDisplay(archives);
    ASSERT_NE(qor::gfxt::FindShaderSet(ext::ui::ControlRenderer::kColourShader), nullptr);
    ASSERT_NE(qor::gfxt::FindShaderSet(ext::ui::ControlRenderer::kDualTexturedShader), nullptr);
    ASSERT_NE(qor::gfxt::FindShaderSet(ext::ui::ControlRenderer::kTexturedShader), nullptr);
    saved_width_ = qor::gfx::Gfx().back_buffer.width;
    saved_height_ = qor::gfx::Gfx().back_buffer.height;
    qor::gfx::Gfx().back_buffer.width = kWidth;
    qor::gfx::Gfx().back_buffer.height = kHeight;
    qor::movie::MovieSystem::Initialize(4, qor::memory::GlobalAllocator());
    game_.Init(0);
    render_.Init(0);
  }
  void TearDown() override {
    destroy_.clear();
    renderer_.reset();
    textures_.clear();
    qor::movie::MovieSystem::Finalize();
    Replay();
    qor::gfx::Gfx().back_buffer.width = saved_width_;
    qor::gfx::Gfx().back_buffer.height = saved_height_;
    display_.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    GfxTest::TearDown();
  }

  ext::ui::ControlRenderer& MakeRenderer(uint32_t textured = 500, uint32_t colour = 200, uint32_t dual = 12,
                                         uint32_t texts = 8, uint32_t commands = 500) {
    renderer_ = std::make_unique<ext::ui::ControlRenderer>(textured, colour, dual, texts, commands,
                                                           qor::memory::GlobalAllocator());
    return *renderer_;
  }
  const qor::gfx::PixelBuffer* MakeTexture(uint32_t w, uint32_t h) {
    textures_.push_back(std::make_unique<qor::gfx::ProceduralTexture>());
    textures_.back()->Create(48, w, h, 1, 1);
    return textures_.back().get();
  }
  // A control of the factory: the last child of `parent`, or without one a root destroyed
  // (with its sub-tree) after the test.
  template <typename T = ext::ui::BaseControl>
  T* Create(ext::ui::ControlType type, ext::ui::BaseControl* parent = nullptr, uint32_t priority = 0) {
    ext::ui::BaseControl* c =
        ext::ui::CreateControl(uint32_t(type), priority, renderer_.get(), nullptr, qor::memory::GlobalAllocator());
    EXPECT_NE(c, nullptr);
    if (parent != nullptr) {
      ext::ui::ScriptUIAppendChild(parent, c);
    } else {
      Own(c);
    }
    return dynamic_cast<T*>(c);
  }
  void Own(ext::ui::BaseControl* c) {
    destroy_.push_back(std::unique_ptr<ext::ui::BaseControl, void (*)(ext::ui::BaseControl*)>(
        c, [](ext::ui::BaseControl* p) { ext::ui::DestroyChildren(p); }));
  }
  // A root at the screen's top-left corner (children place themselves by their trans).
  ext::ui::BaseControl* Root() {
    ext::ui::BaseControl* r = Create(ext::ui::ControlType::kNull);
    r->SetSize({float(kWidth), float(kHeight)});
    return r;
  }

  // Collect and upload on the game context, replay on the render context, then perform both.
  void Frame(bool capture = false) {
    renderer_->BeginFrame();
    qor::gfx::CommandContext* g = &game_;
    renderer_->PrepareMeshes(&g);
    host::gpu::testing::SetCapture(capture);
    host::gpu::testing::SetCaptureConstants(capture);
    qor::gfx::CommandContext* r = &render_;
    renderer_->Render(&r);
    Replay();
    host::gpu::testing::SetCapture(false);
    host::gpu::testing::SetCaptureConstants(false);
  }
  void Replay() {
    if (auto* list = game_.DetachList()) qor::gfx::ReplayCommandList(list);
    game_.Reset();
    if (auto* list = render_.DetachList()) qor::gfx::ReplayCommandList(list);
    render_.Reset();
  }
  std::vector<host::gpu::CapturedCall> Draws() {
    std::vector<host::gpu::CapturedCall> out;
    for (const host::gpu::CapturedCall& c : immediate_->TakeCapture()) {
      if (c.kind == host::gpu::CallKind::kDrawIndexed) out.push_back(c);
    }
    return out;
  }

  // Corner k (0 top-left .. 3 bottom-left) of quad q of a mesh's published half; the
  // vertices are stored in the corner order 0, 3, 1, 2.
  static QuadCorner Corner(qor::gfxt::DynamicMesh& mesh, uint32_t quad, uint32_t k) {
    static constexpr uint32_t kVertexOf[4] = {0, 2, 3, 1};
    DynamicGeometryBuffer& g = mesh.geometry();
    const uint32_t half = g.read_half(), v = quad * 4 + kVertexOf[k];
    QuadCorner c{};
    std::memcpy(&c.x, g.Element(0, half, v), 12);
    if (const uint8_t* col = g.Element(2, half, v)) std::memcpy(c.rgba, col, 4);
    if (const uint8_t* uv = g.Element(3, half, v)) std::memcpy(&c.u, uv, 8);
    return c;
  }
  static uint32_t Quads(qor::gfxt::DynamicMesh& mesh) {
    const DynamicGeometryBuffer& g = mesh.geometry();
    return g.halves[g.read_half()].vertex_count / 4;
  }

  zk::SceneDisplayServices display_;
  qor::gfx::CommandContext game_, render_;
  std::unique_ptr<ext::ui::ControlRenderer> renderer_;
  std::vector<std::unique_ptr<ext::ui::BaseControl, void (*)(ext::ui::BaseControl*)>> destroy_;
  std::vector<std::unique_ptr<qor::gfx::ProceduralTexture>> textures_;
  uint32_t saved_width_ = 0, saved_height_ = 0;
};

}  // namespace ui_test
