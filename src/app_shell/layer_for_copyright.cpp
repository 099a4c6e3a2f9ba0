#include "app_shell/layer_for_copyright.h"

#include <cstdio>

#include "app_shell/child_layer.h"
#include "app_shell/engine.h"
#include "app_shell/layer_for_title.h"
#include "app_shell/screen_fades.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/run_log.h"

namespace app::game {

const zk::TypeTag LayerForCopyright::kTypeTag{"LayerForCopyright"};

const LayerForCopyright::Row LayerForCopyright::kRows[kRowCount] = {
    {0, 0, 0.5f, 0.5f, 3.0f, 3.0f},
    {0x0723A333u, 0, 0.5f, 0.5f, 0.0f, 1.0f},
    {0x99829E8Bu, 0, 0.5f, 0.5f, 0.0f, 1.0f},
    {0x20A63E41u, 0, 0.5f, 0.5f, 0.0f, 1.0f},
    {0x06E4ABA2u, 0, 0.5f, 0.5f, 0.0f, 1.0f},
};

LayerForCopyright::LayerForCopyright() : zk::LayerProxy(std::string_view(kName)) {
  if (Engine* engine = Engine::Get()) ResetScreenFades(*engine, true, false);
}

LayerForCopyright::~LayerForCopyright() { ReleaseTextures(); }

void LayerForCopyright::OnCreate() {
  zk::LogRunStep("copyright");
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  for (uint32_t i = 0; i < kRowCount && assets != nullptr; ++i) {
    if (kRows[i].texture_id == 0 || textures_[i] != 0) continue;
    char name[16];
    std::snprintf(name, sizeof(name), "%08x.qtex", kRows[i].texture_id);
    char path[256];
    if (zk::BuildDataPath(path, sizeof(path), kTextureFolder, name))
      textures_[i] = assets->Request(&zk::AssetOfUnknown::kTypeTag, path, kStartupAssetPriority);
  }
  row_ = 1;
  if (Engine* engine = Engine::Get()) engine->set_notice_suppressed(true);
}

bool LayerForCopyright::IsReady() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  if (assets == nullptr) return true;
  for (zk::AssetHandle handle : textures_) {
    if (handle != 0 && assets->IsLoading(&zk::AssetOfUnknown::kTypeTag, handle)) return false;
  }
  return true;
}

void LayerForCopyright::Update() {
  Engine* engine = Engine::Get();
  if (engine == nullptr || !app::IsLayerRunning(*this)) return;
  if (StepSequence(engine->frame_time(), engine->IsDecidePressed())) return;
  completed_ = 1;
  Close();
}

bool LayerForCopyright::StepSequence(float seconds, bool decide) {
  Engine* engine = Engine::Get();
  if (engine == nullptr) return false;
  const Row& row = kRows[row_ < kRowCount ? row_ : kRowCount - 1];
  switch (sub_state_) {
    case 0:
      shown_texture_ = textures_[row_];
      CreateImage(*engine);
      ClearOverlay(*engine, skip_ != 0 ? kSkipFadeInSeconds : row.fade_in);
      sub_state_ = 1;
      return true;
    case 1:
      if (IsOverlayMoving(*engine)) return true;
      skip_ = 0;
      display_left_ = row.display;
      skip_delay_left_ = row.skip_delay;
      sub_state_ = 2;
      return true;
    case 2:
      display_left_ -= seconds;
      skip_delay_left_ -= seconds;
      if (skip_delay_left_ <= 0.0f && decide) skip_ = 1;
      if (skip_ == 0 && display_left_ > 0.0f) return true;
      FadeOverlay(*engine, true, row.fade_out);
      sub_state_ = 3;
      return true;
    case 3:
      if (decide) skip_ = 1;
      if (skip_ == 0 && IsOverlayMoving(*engine)) return true;
      FadeOverlay(*engine, true, 0.0f);
      image_.Destroy();
      shown_texture_ = 0;
      ++row_;
      sub_state_ = row_ < kRowCount ? 0 : 4;
      return true;
    default:
      return IsOverlayMoving(*engine);
  }
}

void LayerForCopyright::ReleaseTextures() {
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  for (zk::AssetHandle& handle : textures_) {
    if (handle != 0 && assets != nullptr) assets->Release(&zk::AssetOfUnknown::kTypeTag, handle);
    handle = 0;
  }
}

void LayerForCopyright::CreateImage(Engine& engine) {
  constexpr uint32_t kView = 2;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  const zk::AssetHandle handle = shown_texture_;
  uint64_t size = 0;
  const void* bytes =
      assets != nullptr && handle != 0 ? assets->GetData(&zk::AssetOfUnknown::kTypeTag, handle, false, &size) : nullptr;
  const float scale = engine.ui_pixel_scale();
  float view_w = 0.0f, view_h = 0.0f;
  engine.ScreenSize(&view_w, &view_h);
  if (engine.views().size() > kView && engine.views()[kView].width > 0.0f) {
    view_w = engine.views()[kView].width;
    view_h = engine.views()[kView].height;
  }
  // A missing texture shows nothing for the row's time.
  image_.Create(
      engine.graphics_item_list(), kView, bytes, size,
      [&](float w, float h) {
        return ScreenRect{view_w * 0.5f - w * scale * 0.5f, view_h * 0.5f - h * scale * 0.5f, w * scale, h * scale};
      },
      white, zk::AllocatorAt(6));
}

void LayerForCopyright::OnDestroy() {
  image_.Destroy();
  shown_texture_ = 0;
  ReleaseTextures();
  // The title follows at once, without the root's choice.
  if (completed_ != 0) AttachChildLayer(GetParentLayer(), new LayerForTitle());
}

}  // namespace app::game
