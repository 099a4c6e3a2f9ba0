#pragma once
// The copyright screens "Copyright": four full-screen images one after another, each
// faded in from and out to white; a decide input skips an image once its skip delay is
// over. When the sequence ends the layer closes and its destroy step makes the title.
#include <cstdint>

#include "app_shell/screen_item_drawing.h"
#include "engine/assets/asset_base.h"
#include "engine/objects/layer_proxy.h"

namespace app {
class Engine;
}

namespace app::game {

class LayerForCopyright : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "Copyright";
  static constexpr uint32_t kRowCount = 5;
  static constexpr uint32_t kTextureFolder = 49;  // "textures/ui"
  static constexpr float kSkipFadeInSeconds = 0.05f;

  struct Row {
    uint32_t texture_id;
    uint32_t spare_id;
    float fade_in;
    float fade_out;
    float skip_delay;
    float display;
  };
  // Row 0 is never shown.
  static const Row kRows[kRowCount];

  LayerForCopyright();
  ~LayerForCopyright() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void OnDestroy() override;
  bool IsReady() override;
  void Update() override;

  // One step of the image sequence; false once it is over.
  bool StepSequence(float seconds, bool decide);

  uint32_t row() const { return row_; }
  uint32_t sub_state() const { return sub_state_; }
  bool skipping() const { return skip_ != 0; }
  bool completed() const { return completed_ != 0; }
  // The texture asset of the image on screen (0 while none is shown), and the image item
  // that draws it in view 2.
  zk::AssetHandle shown_texture() const { return shown_texture_; }
  const ScreenImage& image() const { return image_; }
  zk::AssetHandle texture(uint32_t row) const { return row < kRowCount ? textures_[row] : 0; }

 private:
  void ReleaseTextures();
  // The current row's image: its texture scaled by the user-interface scale and centred
  // in view 2, opaque white.
  void CreateImage(Engine& engine);

  zk::AssetHandle textures_[kRowCount] = {};
  zk::AssetHandle shown_texture_ = 0;
  ScreenImage image_;
  float display_left_ = 0.0f;
  float skip_delay_left_ = 0.0f;
  uint32_t row_ = 1;
  uint32_t sub_state_ = 0;
  uint8_t skip_ = 0;
  uint8_t completed_ = 0;
};

}  // namespace app::game
