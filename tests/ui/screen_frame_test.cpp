// A screen of a textured and a colour picture, a nine-slice frame, a scissored scrolling text and a movie, made
// with the control factory and cloned, drawn through the control renderer in headless
// engine frames: the renderer's commands and the device's draws of one frame against a
// golden dump.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>

#include "engine/items/graphics_item_list.h"
#include "formats/movie_writer.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/render_state.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/io/asset_path.h"
#include "scene/display/constant_buffer_names.h"
#include "scene/display/scene_display_services.h"
#include "scene/sample_disc_display.h"
#include "support/scratch_folder.h"
#include "ui/controls/control_tree.h"
#include "ui/drawn/movie_control.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/picture_list_control.h"
#include "ui/drawn/text_control.h"
#include "ui/movie/movie_player.h"
#include "ui/movie/movie_system.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"
#include "ui/ui_test_support.h"

namespace ui_test {
namespace {

namespace gpu = host::gpu;
using ext::ui::BaseControl;
using ext::ui::ControlType;

struct FramePlatform : zk::EnginePlatform {
  void* MainCommandContext() override { return qor::gfx::MainContextSlot(); }
  void SubmitFrame(uint32_t) override { qor::gfx::SubmitFrame(0, 0); }
  void EndFrame() override { qor::gfx::EndFrame(); }
};

struct FakeLink : zk::DisplayRendererLink {
  const qor::gfx::ConstantBuffer* ViewConstantBuffer(uint32_t) override { return &view; }
  qor::gfx::ConstantBuffer view;
};

// The user-interface manager's part in a frame: the tree's update and the renderer's
// collection and upload when the item is prepared, the replay when it is drawn.
class ScreenItem : public zk::GraphicsItem {
 public:
  ScreenItem(ext::ui::ControlRenderer* renderer, BaseControl* root)
      : GraphicsItem(2, 1, false), renderer_(renderer), root_(root) {
    SetEnabled(true);
  }
  void Prepare(qor::gfx::CommandContext** context) override {
    ext::ui::UpdateTree(root_, 1.0f);
    renderer_->BeginFrame();
    renderer_->PrepareMeshes(context);
  }
  void Draw(qor::gfx::CommandContext** context) override { renderer_->Render(context); }

 private:
  ext::ui::ControlRenderer* renderer_;
  BaseControl* root_;
};

class ScreenFrameTest : public zk::sample_disc::SampleDiscDeviceTest {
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
    qor::movie::MovieSystem::Initialize(2, qor::memory::GlobalAllocator());
    ASSERT_TRUE(qor::io::SetAssetRoot(dir_.path().c_str()));
    host::os::testing::SetClockTicks(0);
    host::os::testing::SetManualClock(true);
  }
  void TearDown() override {
    host::os::testing::SetManualClock(false);
    qor::io::SetAssetRoot(nullptr);
    qor::movie::MovieSystem::Finalize();
    engine_.ShutdownViews();
    engine_.ShutdownDisplay();
    link_.view.Release();
    SampleDiscDeviceTest::TearDown();
  }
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
  zk::SceneDisplayServices display_;
  zk::testing::TestEngine engine_{&scheme_};
  test_support::ScratchFolder dir_;
};

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  return buffer;
}

TEST_F(ScreenFrameTest, AClonedScreenDrawsThroughTheRendererIntoTheFrame) {
  formats::MovieWriter writer(32, 18, 30000);
  writer.AddPatternFrames(200, formats::MovieWriter::kRaw, 0);
  ASSERT_TRUE(test_support::ScratchFolder::Write(dir_ / "intro.usm", writer.Build()));
  qor::gfxt::Font font;
  ASSERT_NE(font.Load(DejaVu().data(), DejaVu().size(), 256, 256, nullptr), nullptr);
  qor::gfxt::TextStyleRecord style;
  style.pixel_size = 12;
  for (int i = 0; i < 4; ++i) style.color0[i] = style.color1[i] = style.unused[i] = 255;
  style.trim_factor = 1.0f;
  style.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
  qor::gfx::ProceduralTexture picture_tex, frame_tex;
  picture_tex.Create(48, 16, 16, 1, 1);
  frame_tex.Create(48, 30, 30, 1, 1);
  std::map<uint64_t, std::string> names = {{picture_tex.shader_view->serial(), "picture"},
                                           {frame_tex.shader_view->serial(), "frame"},
                                           {font.page(0)->shader_view->serial(), "glyphs"}};
  {
    ext::ui::ControlRenderer renderer(500, 200, 12, 8, 500, qor::memory::GlobalAllocator());
    qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
    auto make = [&](ControlType type, BaseControl* parent) {
      BaseControl* c = ext::ui::CreateControl(uint32_t(type), 0, &renderer, nullptr, a);
      if (parent != nullptr) ext::ui::ScriptUIAppendChild(parent, c);
      return c;
    };
    BaseControl* layout = make(ControlType::kNull, nullptr);
    layout->SetSize({160, 120});
    auto* picture = static_cast<ext::ui::PictureControl*>(make(ControlType::kPicture, layout));
    picture->SetTrans({30, 20});
    picture->SetTexture(&picture_tex, false, false);
    picture->SetSize({32, 16});
    auto* shade = static_cast<ext::ui::PictureControl*>(make(ControlType::kPicture, layout));
    shade->SetTrans({140, 60});
    shade->SetSize({20, 10});
    shade->SetColours(ext::ui::Colour{1, 0, 0, 0.5f});
    auto* frame = static_cast<ext::ui::Window9Control*>(make(ControlType::kWindow9, layout));
    frame->SetTrans({100, 30});
    frame->SetTexture(&frame_tex, 0, {1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3}, false, false, false);
    frame->SetSize({40, 30});
    BaseControl* scissor = make(ControlType::kScissor, layout);
    scissor->SetTrans({50, 90});
    scissor->SetSize({60, 20});
    auto* text = static_cast<ext::ui::TextControl*>(make(ControlType::kText, scissor));
    text->SetSize({60, 20});
    text->SetFont(&font);
    text->SetStyle(&style);
    text->SetFitMode(0x1 | ext::ui::TextControl::kScrollX);
    text->SetText(u"The tide turns at the old harbour", false, true);
    auto* movie = static_cast<ext::ui::MovieControl*>(make(ControlType::kMovie, layout));
    movie->SetTrans({130, 95});
    movie->SetFile("intro.usm", true);
    EXPECT_EQ(ext::ui::AssignDrawPriorities(layout, 1, false, false), 6u);

    BaseControl* screen = ext::ui::CloneTree(layout);
    ASSERT_NE(screen, nullptr);
    auto* shown = static_cast<ext::ui::MovieControl*>(ext::ui::FindByType(screen, 22, -1));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->player(), movie->player());
    shown->Play();
    ScreenItem item(&renderer, screen);
    AddToSceneList(engine_.graphics_item_list(), &item);
    for (int i = 0; i < 100 && !(shown->movie_flags() & ext::ui::MovieControl::kShowing); ++i) {
      host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
      engine_.ExecuteFrame();
      TakeDraws();
    }
    ASSERT_TRUE(shown->movie_flags() & ext::ui::MovieControl::kShowing);
    for (int i = 0; i < 3; ++i) {
      host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
      engine_.ExecuteFrame();
      TakeDraws();
    }
    for (uint32_t p = 0; p < 3; ++p) names[shown->player()->plane(p).shader_view->serial()] = "plane" + std::to_string(p);

    gpu::testing::SetCapture(true);
    host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
    engine_.ExecuteFrame();
    const std::vector<gpu::CapturedCall> draws = TakeDraws();
    gpu::testing::SetCapture(false);

    std::string dump;
    for (uint32_t i = 0; i < renderer.command_count(); ++i) {
      const ext::ui::DrawCommand& c = renderer.command(i);
      dump += Format("command %u kind %u", i, uint32_t(c.kind));
      if (c.kind == ext::ui::DrawCommandKind::kGeometry) {
        dump += Format(" start %u quads %u blend %u", c.start_vertex, c.quad_count, c.blend_mode);
      }
      if (c.scissor != nullptr) {
        dump += Format(" scissor %.1f %.1f %.1f %.1f", c.scissor->v[0], c.scissor->v[1], c.scissor->v[2], c.scissor->v[3]);
      }
      dump += "\n";
    }
    for (const gpu::CapturedCall& d : draws) {
      auto name = [&](uint64_t serial) {
        auto it = names.find(serial);
        return serial == 0 ? std::string("-") : it != names.end() ? it->second : std::string("?");
      };
      // The texture slots each pixel stage reads.
      const std::map<uint32_t, uint32_t> slots = {{0xA563D231u, 0}, {0x891542D1u, 1}, {0x9EEA0901u, 1},
                                                  {0x467BB1C1u, 2}, {0xA7B3F592u, 3}};
      dump += Format("draw vs %08X ps %08X indices %u first %u scissor %d %d %d %d tex", d.state->shader_container[0],
                     d.state->shader_container[1], d.args[0], d.args[1], d.state->scissor.left, d.state->scissor.top,
                     d.state->scissor.right, d.state->scissor.bottom);
      for (uint32_t t = 0; t < slots.at(d.state->shader_container[1]); ++t) {
        dump += " " + name(d.state->shader_resources[1][t]);
      }
      dump += "\n";
    }
    {
      const DynamicGeometryBuffer& c = renderer.colour_mesh().geometry();
      float p[3];
      uint8_t rgba[4];
      std::memcpy(p, c.Element(0, c.read_half(), 0), 12);
      std::memcpy(rgba, c.Element(2, c.read_half(), 0), 4);
      dump += Format("colour quad at %.2f %.2f rgba %u %u %u %u\n", p[0], p[1], rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    qor::gfxt::DynamicMesh& textured = renderer.textured_mesh();
    const DynamicGeometryBuffer& g = textured.geometry();
    for (uint32_t v = 0; v < g.halves[g.read_half()].vertex_count; v += 4) {
      float p[3], uv[2];
      std::memcpy(p, g.Element(0, g.read_half(), v), 12);
      std::memcpy(uv, g.Element(3, g.read_half(), v), 8);
      dump += Format("quad %u at %.2f %.2f uv %.4f %.4f\n", v / 4, p[0], p[1], uv[0], uv[1]);
    }
    const char* golden =
        "command 0 kind 0 start 0 quads 1 blend 1\n"
        "command 1 kind 0 start 0 quads 1 blend 1\n"
        "command 2 kind 0 start 4 quads 9 blend 1\n"
        "command 3 kind 1 scissor 20.0 80.0 60.0 20.0\n"
        "command 4 kind 3\n"
        "draw vs 9EEA0900 ps 891542D1 indices 6 first 0 scissor 0 0 160 120 tex picture\n"
        "draw vs A563D230 ps A563D231 indices 6 first 0 scissor 0 0 160 120 tex\n"
        "draw vs 9EEA0900 ps 891542D1 indices 54 first 6 scissor 0 0 160 120 tex frame\n"
        "draw vs 9EEA0900 ps 9EEA0901 indices 162 first 0 scissor 20 80 80 100 tex glyphs\n"
        "draw vs 9EEA0900 ps 9EEA0901 indices 162 first 0 scissor 20 80 80 100 tex glyphs\n"
        "draw vs A7B3F591 ps A7B3F592 indices 6 first 0 scissor 0 0 160 120 tex plane0 plane1 plane2\n"
        "colour quad at 130.00 55.00 rgba 255 0 0 127\n"
        "quad 0 at 14.00 12.00 uv 0.0000 0.0000\n"
        "quad 1 at 80.00 15.00 uv 0.0000 0.0000\n"
        "quad 2 at 90.00 15.00 uv 0.3333 0.0000\n"
        "quad 3 at 110.00 15.00 uv 0.6667 0.0000\n"
        "quad 4 at 80.00 25.00 uv 0.0000 0.3333\n"
        "quad 5 at 90.00 25.00 uv 0.3333 0.3333\n"
        "quad 6 at 110.00 25.00 uv 0.6667 0.3333\n"
        "quad 7 at 80.00 35.00 uv 0.0000 0.6667\n"
        "quad 8 at 90.00 35.00 uv 0.3333 0.6667\n"
        "quad 9 at 110.00 35.00 uv 0.6667 0.6667\n";
    EXPECT_EQ(dump, golden) << dump;

    RemoveFromSceneList(engine_.graphics_item_list(), &item);
    ext::ui::DestroyChildren(screen);
    ext::ui::DestroyChildren(layout);
    renderer.BeginFrame();
    renderer.DetachTextFonts();
  }
  font.Unload();
  picture_tex.Release();
  frame_tex.Release();
}

}  // namespace
}  // namespace ui_test
