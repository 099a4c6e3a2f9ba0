// The user-interface managers' frame. BM_UIManagerUpdate: the program's three managers, one
// menu screen holding a 400-control tree, 60 frames of UIManager::Update each; against
// BM_PlainTreeUpdate: the same tree driven directly with UpdateTree and the input pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "graphics_device/device_binding.h"
#include "host/gpu/testing.h"
#include "runtime/memory/allocator.h"
#include "script/script_manager.h"
#include "script/ui/ui_manager.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"
#include "ui/drawn/control_renderer.h"
#include "ui/drawn/picture_control.h"

namespace {

using app::system::UIManager;
using ext::ui::BaseControl;
using ext::ui::ControlType;

struct Device {
  Device() {
    host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    qor::gfx::BindDevice({device, immediate, nullptr});
  }
  host::gpu::Device* device = nullptr;
  host::gpu::Context* immediate = nullptr;
};

void RenderSize(uint32_t* w, uint32_t* h) { *w = 1920, *h = 1080; }

// Rows of pictures under panels: `count` controls below `root`.
void FillTree(BaseControl* root, ext::ui::ControlRenderer* renderer, const ext::ui::UIInputWords* words,
              int64_t count) {
  qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
  BaseControl* panel = nullptr;
  for (int64_t i = 0; i < count; ++i) {
    if (i % 20 == 0) {
      panel = ext::ui::CreateControl(uint32_t(ControlType::kNull), 0, renderer, words, a);
      panel->SetTrans({float(i % 200), float(i / 20) * 30.0f});
      panel->SetSize({400, 30});
      ext::ui::ScriptUIAppendChild(root, panel);
      continue;
    }
    auto* p = static_cast<ext::ui::PictureControl*>(
        ext::ui::CreateControl(uint32_t(ControlType::kPicture), uint32_t(i), renderer, words, a));
    p->SetTrans({float(i % 20) * 20.0f, 0});
    p->SetSize({16, 16});
    p->SetColours(ext::ui::Colour{1, 1, 1, 1});
    ext::ui::ScriptUIAppendChild(panel, p);
  }
}

void BM_UIManagerUpdate(benchmark::State& state) {
  static Device device;
  UIManager::SetRenderSizeSource(&RenderSize);
  app::system::ScriptManager scripts(nullptr);
  auto hud = std::make_unique<UIManager>(&scripts, 0, 200);
  auto menus = std::make_unique<UIManager>(&scripts, 1, 400);
  auto system = std::make_unique<UIManager>(&scripts, 2, 100);
  // No file behind the name: the module load ends without a module and the screen is
  // created with its (empty) script, as a screen whose entries are all missing.
  app::system::UIPlayer* screen = menus->OpenScreen("BenchMenu", 0, 0x10000000, nullptr, true, false);
  for (int i = 0; i < 100000 && !menus->AreScreensReady(); ++i) {
    scripts.Update();
    menus->Update(1.0f, false);
  }
  menus->CreateLoadedScreens(nullptr);
  if (!screen->created() || screen->root() == nullptr) {
    state.SkipWithError("the screen was not created");
    return;
  }
  FillTree(screen->root(), menus->renderer(), menus->input_words(), state.range(0));
  for (int i = 0; i < 4; ++i) menus->Update(1.0f, false);  // past the opening
  if (!screen->input_enabled()) {
    state.SkipWithError("the screen's input pass does not run");
    return;
  }
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) {
      hud->Update(1.0f, false);
      menus->Update(1.0f, false);
      system->Update(1.0f, false);
    }
  }
  benchmark::DoNotOptimize(screen->input_enabled());
  state.SetItemsProcessed(state.iterations() * 60 * state.range(0));
  system.reset();
  menus.reset();
  hud.reset();
  UIManager::SetRenderSizeSource(nullptr);
}
BENCHMARK(BM_UIManagerUpdate)->Arg(400);

void BM_PlainTreeUpdate(benchmark::State& state) {
  static Device device;
  ext::ui::ControlRenderer renderer(500, 200, 12, 400, 500, qor::memory::GlobalAllocator());
  ext::ui::UIInputWords words;
  BaseControl* root =
      ext::ui::CreateControl(uint32_t(ControlType::kNull), 0, &renderer, &words, qor::memory::GlobalAllocator());
  root->SetSize({1920, 1080});
  root->SetTrans({960, 540});
  FillTree(root, &renderer, &words, state.range(0));
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) {
      ext::ui::UpdateTree(root, 1.0f);
      ext::ui::DispatchInputTree(root, 1.0f);
    }
  }
  state.SetItemsProcessed(state.iterations() * 60 * state.range(0));
  ext::ui::DestroyChildren(root);
}
BENCHMARK(BM_PlainTreeUpdate)->Arg(400);

}  // namespace
