// The control renderer's frame and the draw-list re-sort. BM_ControlFrame: 400 pictures on
// one texture with 50 texts between them collected, uploaded and replayed on the reference
// device, against a plain loop copying the same quads into a std::vector with one buffer
// update and one draw per batch (the texts drawn by their own draw). BM_AssignDrawPriorities:
// a screen numbered again (every picture re-sorted in the draw list) against std::multimap
// inserts of the same priorities.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "graphics_device/context_pool.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/input_layout_cache.h"
#include "graphics_device/render_state.h"
#include "host/gpu/testing.h"
#include "mkdisc/disc_builder.h"
#include "scene/display/scene_display_services.h"
#include "scene/display/shader_set.h"
#include "ui/controls/control_tree.h"
#include "ui/drawn/control_renderer.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/text_control.h"
#include "ui/text/font.h"
#include "ui/text/text_object.h"

namespace {

using ext::ui::BaseControl;
using ext::ui::ControlType;

struct Device {
  Device() {
    host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    qor::gfx::BindDevice({device, immediate, nullptr});
    qor::gfx::InitializeInputLayoutCache();
    std::vector<mkdisc::DiscFile> files;
    std::string error;
    mkdisc::ReadManifest((std::filesystem::path(VELDRAKE_SOURCE_DIR) / "data/sample/disc.txt").string(), &files,
                         &error);
    for (mkdisc::DiscFile& f : files) {
      if (f.path == "mirra/shaders/gfxShaders.qarc") shaders = std::move(f.bytes);
    }
    zk::ShaderArchives archives;
    archives.data[0] = shaders.data();
    archives.size[0] = shaders.size();
    display.InitDisplay(archives);
    qor::gfx::Gfx().back_buffer.width = 1920;
    qor::gfx::Gfx().back_buffer.height = 1080;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    font.Load(face.data(), face.size(), 512, 512, nullptr);
  }
  ~Device() {
    font.Unload();
    display.ShutdownDisplay();
    qor::gfx::ReleaseInputLayouts();
    qor::gfx::ReleaseRenderStates();
    qor::gfx::UnbindDevice();
    immediate->ClearState();
    immediate->Release();
    device->Release();
  }
  host::gpu::Device* device = nullptr;
  host::gpu::Context* immediate = nullptr;
  std::vector<uint8_t> shaders, face;
  zk::SceneDisplayServices display;
  qor::gfxt::Font font;
};

Device& TheDevice() {
  static Device d;
  return d;
}

void Replay(qor::gfx::CommandContext& c) {
  if (auto* list = c.DetachList()) qor::gfx::ReplayCommandList(list);
  c.Reset();
}

// 400 pictures in groups of 8 with a text after each group.
struct Screen {
  explicit Screen(ext::ui::ControlRenderer* renderer) {
    Device& d = TheDevice();
    texture.Create(48, 64, 64, 1, 1);
    style.pixel_size = 16;
    for (int i = 0; i < 4; ++i) style.color0[i] = style.color1[i] = style.unused[i] = 255;
    style.trim_factor = 1.0f;
    style.ruby_style_id = qor::gfxt::TextStyleRecord::kNoRubyStyle;
    qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
    root = ext::ui::CreateControl(0, 0, renderer, nullptr, a);
    root->SetSize({1920, 1080});
    for (int i = 0; i < 400; ++i) {
      auto* p = static_cast<ext::ui::PictureControl*>(ext::ui::CreateControl(5, 0, renderer, nullptr, a));
      p->SetTrans({float(40 + (i % 40) * 46), float(40 + (i / 40) * 100)});
      p->SetSize({40, 40});
      p->SetTexture(&texture, false, false);
      ext::ui::ScriptUIAppendChild(root, p);
      if (i % 8 == 7) {
        auto* t = static_cast<ext::ui::TextControl*>(ext::ui::CreateControl(14, 0, renderer, nullptr, a));
        t->SetTrans({p->trans().x, p->trans().y + 40});
        t->SetSize({120, 24});
        t->SetFont(&d.font);
        t->SetStyle(&style);
        t->SetText(u"Score 1024", false, true);
        ext::ui::ScriptUIAppendChild(root, t);
      }
    }
    ext::ui::AssignDrawPriorities(root, 0, false, false);
    ext::ui::UpdateTree(root, 1.0f);
  }
  ~Screen() {
    ext::ui::DestroyChildren(root);
    texture.Release();
  }
  qor::gfx::ProceduralTexture texture;
  qor::gfxt::TextStyleRecord style;
  BaseControl* root = nullptr;
};

void BM_ControlFrame(benchmark::State& state) {
  TheDevice();
  ext::ui::ControlRenderer renderer(500, 200, 12, 50, 500, qor::memory::GlobalAllocator());
  {
    Screen screen(&renderer);
    qor::gfx::CommandContext game, render;
    game.Init(0);
    render.Init(0);
    uint64_t draws = 0;
    for (auto _ : state) {
      renderer.BeginFrame();
      qor::gfx::CommandContext* g = &game;
      renderer.PrepareMeshes(&g);
      qor::gfx::CommandContext* r = &render;
      renderer.Render(&r);
      Replay(game);
      Replay(render);
      draws = renderer.command_count();  // a draw per batch and per text (none scrolls)
    }
    state.counters["draws"] = double(draws);
    renderer.DetachTextFonts();
  }
}
BENCHMARK(BM_ControlFrame)->Unit(benchmark::kMicrosecond);

void BM_ControlFramePeer(benchmark::State& state) {
  TheDevice();
  ext::ui::ControlRenderer renderer(500, 200, 12, 50, 500, qor::memory::GlobalAllocator());
  {
    Screen screen(&renderer);
    // The quads and text objects the renderer would queue, taken once.
    renderer.BeginFrame();
    struct Batch {
      uint32_t first, quads;
      qor::gfxt::TextObject* text;
    };
    std::vector<Batch> batches;
    for (uint32_t i = 0; i < renderer.command_count(); ++i) {
      const ext::ui::DrawCommand& c = renderer.command(i);
      batches.push_back({c.start_vertex, c.quad_count, c.text});
    }
    DynamicGeometryBuffer& source = renderer.textured_mesh().geometry();
    const uint32_t stride = source.stride();
    const uint32_t vertices = source.halves[source.write_half()].vertex_count;
    std::vector<uint8_t> quads(source.halves[source.write_half()].data,
                               source.halves[source.write_half()].data + uint64_t{vertices} * stride);
    qor::gfxt::DynamicMesh mesh;
    mesh.Create(ext::ui::ControlRenderer::kTexturedShader, DynamicGeometryBuffer::kQuads, 500,
                ext::ui::ControlRenderer::kTexturedFormat, DynamicGeometryBuffer::kDynamic,
                qor::memory::GlobalAllocator());
    mesh.textures[0] = &screen.texture;
    qor::gfx::CommandContext context;
    context.Init(0);
    std::vector<uint8_t> staging;
    for (auto _ : state) {
      staging.clear();
      for (const Batch& b : batches) {
        if (b.text != nullptr) continue;
        staging.insert(staging.end(), quads.begin() + uint64_t{b.first} * stride,
                       quads.begin() + uint64_t{b.first + b.quads * 4} * stride);
      }
      qor::gfx::CommandContext* c = &context;
      context.UpdateBufferWhole(mesh.geometry().vertex_buffers[0], staging.data(), uint32_t(staging.size()));
      context.SetBlendState(qor::gfx::BlendAlpha());
      for (const Batch& b : batches) {
        if (b.text != nullptr) {
          b.text->Draw(&c);
        } else {
          mesh.Draw(&c, b.first, b.quads * 4);
        }
      }
      Replay(context);
    }
    state.counters["draws"] = double(batches.size());
    mesh.Release();
    renderer.DetachTextFonts();
  }
}
BENCHMARK(BM_ControlFramePeer)->Unit(benchmark::kMicrosecond);

void BM_AssignDrawPriorities(benchmark::State& state) {
  TheDevice();
  const int n = int(state.range(0));
  ext::ui::ControlRenderer renderer(4, 4, 1, 1, 4, qor::memory::GlobalAllocator());
  qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
  BaseControl* root = ext::ui::CreateControl(0, 0, &renderer, nullptr, a);
  for (int i = 0; i < n; ++i) {
    BaseControl* p = ext::ui::CreateControl(5, uint32_t(n - i), &renderer, nullptr, a);
    p->SetSize({4, 4});
    ext::ui::ScriptUIAppendChild(root, p);
  }
  ext::ui::UpdateTree(root, 1.0f);  // every picture registers
  uint32_t start = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ext::ui::AssignDrawPriorities(root, start, false, false));
    start ^= 1;
  }
  ext::ui::DestroyChildren(root);
}
BENCHMARK(BM_AssignDrawPriorities)->Arg(100)->Arg(2000);

void BM_AssignDrawPrioritiesMultimap(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<int> controls(n);
  uint32_t start = 0;
  for (auto _ : state) {
    std::multimap<uint32_t, int*> list;
    for (int i = 0; i < n; ++i) list.emplace(start + uint32_t(i), &controls[i]);
    benchmark::DoNotOptimize(list.size());
    start ^= 1;
  }
}
BENCHMARK(BM_AssignDrawPrioritiesMultimap)->Arg(100)->Arg(2000);

}  // namespace
