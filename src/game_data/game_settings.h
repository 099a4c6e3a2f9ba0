#pragma once
// The user's display and graphics settings: the pending values that the options
// screens read and change, the copy the display uses, and the selectable resolutions
// of the current display. One per process, used from the game thread only.
#include <cstdint>
#include <vector>

namespace qor::memory {
class AllocatorBase;
}

struct GameSettingsValues {
  uint16_t width = 1280;
  uint16_t height = 720;
  uint32_t window_mode = 0;  // 0 windowed, 1 borderless, 2 full screen
  uint32_t frame_rate_type = 1;      // 0 30 fps, 1 60 fps
  uint32_t resolution_scaling = 0;   // 0-4: render scale 1.0 + 0.25 x value
  bool dynamic_resolution = false;
  bool vertical_sync = true;
  uint32_t quality_preset = 2;  // 0-3, 4 custom
  uint32_t anti_aliasing = 2;   // 0-2
  bool motion_blur = true;
  bool ambient_occlusion = true;
  uint32_t shadow = 2;       // 0-3
  uint32_t texture = 2;      // 0-2
  uint32_t anisotropic = 3;  // 0-4
  uint32_t reflection = 2;   // 0-4
  uint32_t fog = 2;          // 0-2
  bool operator==(const GameSettingsValues&) const = default;
};

struct SelectableResolution {
  uint16_t width;
  uint16_t height;
  bool operator==(const SelectableResolution&) const = default;
};

// What the resolution list is built from.
struct DisplayFacts {
  uint32_t desktop_width = 0;
  uint32_t desktop_height = 0;
  uint32_t caption_height = 0;  // taken off the usable height in windowed mode
  std::vector<SelectableResolution> modes;
};

class GameSettings {
 public:
  static constexpr uint32_t kPresetCount = 4;
  static constexpr uint32_t kCustomPreset = 4;
  static constexpr uint16_t kMinimumWidth = 640;
  static constexpr uint16_t kMinimumHeight = 480;

  explicit GameSettings(qor::memory::AllocatorBase* memory);
  ~GameSettings();
  GameSettings(const GameSettings&) = delete;
  GameSettings& operator=(const GameSettings&) = delete;

  // Writes preset 0-3's eight quality values (other values write none) and stores the
  // preset number.
  void ApplyQualityPreset(uint32_t preset);
  // The first preset whose row matches all eight quality values, else 4.
  void DetectQualityPreset();
  // True when a pending value differs from its applied copy; the eight quality values
  // count only for a custom mix.
  bool IsGraphicQualityConfigEdited() const;
  // Copies the pending values into the applied copy.
  void MarkApplied() { applied = pending; }

  // Rebuilds the selectable resolution list and the full-screen supported mark from
  // the display, then moves the pending resolution to the nearest entry.
  void RefreshResolutions();
  void RefreshResolutions(const DisplayFacts& display);

  uint32_t selectable_resolution_count() const { return resolution_count_; }
  // Entry i, or 0 x 0 for an index past the list.
  SelectableResolution selectable_resolution(uint32_t i) const;
  bool fullscreen_supported() const { return fullscreen_supported_; }

  // Quality setters; each re-detects the preset.
  void SetAntiAliasingType(uint32_t v) { pending.anti_aliasing = v, DetectQualityPreset(); }
  void SetMotionBlurEnable(bool v) { pending.motion_blur = v, DetectQualityPreset(); }
  void SetAmbientOcclusionEnable(bool v) { pending.ambient_occlusion = v, DetectQualityPreset(); }
  void SetShadowQuality(uint32_t v) { pending.shadow = v, DetectQualityPreset(); }
  void SetTextureQuality(uint32_t v) { pending.texture = v, DetectQualityPreset(); }
  void SetAnisotropicFilteringQuality(uint32_t v) { pending.anisotropic = v, DetectQualityPreset(); }
  void SetScreenSpaceReflectionQuality(uint32_t v) { pending.reflection = v, DetectQualityPreset(); }
  void SetVolumetricFogQuality(uint32_t v) { pending.fog = v, DetectQualityPreset(); }
  // Width and height are cut to 16 bits.
  void SetResolution(uint32_t w, uint32_t h) {
    pending.width = static_cast<uint16_t>(w), pending.height = static_cast<uint16_t>(h);
  }

  GameSettingsValues pending;
  GameSettingsValues applied;

 private:
  bool ReserveResolutions(uint32_t count);

  qor::memory::AllocatorBase* memory_;
  SelectableResolution* resolutions_ = nullptr;
  uint32_t resolution_count_ = 0;
  uint32_t resolution_capacity_ = 0;
  bool fullscreen_supported_ = false;
};

// The process's settings holder: created by the engine's memory step, null before.
GameSettings* GetGameSettings();
void SetGameSettings(GameSettings* settings);
