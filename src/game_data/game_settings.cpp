#include "game_data/game_settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/game_window.h"
#include "graphics_device/resolution.h"
#include "host/ui/display.h"
#include "renderer/aspect_ratio_keys.h"
#include "runtime/memory/allocator.h"

namespace {

struct QualityRow {
  uint32_t anti_aliasing;
  bool motion_blur;
  bool ambient_occlusion;
  uint32_t shadow, texture, anisotropic, reflection, fog;
};

constexpr QualityRow kPresets[GameSettings::kPresetCount] = {
    {0, false, false, 0, 0, 0, 0, 0},
    {2, true, true, 1, 1, 2, 1, 1},
    {2, true, true, 2, 2, 3, 2, 2},
    {2, true, true, 3, 2, 4, 4, 2},
};

QualityRow RowOf(const GameSettingsValues& v) {
  return {v.anti_aliasing, v.motion_blur, v.ambient_occlusion, v.shadow, v.texture, v.anisotropic, v.reflection, v.fog};
}

bool SameRow(const QualityRow& a, const QualityRow& b) {
  return a.anti_aliasing == b.anti_aliasing && a.motion_blur == b.motion_blur &&
         a.ambient_occlusion == b.ambient_occlusion && a.shadow == b.shadow && a.texture == b.texture &&
         a.anisotropic == b.anisotropic && a.reflection == b.reflection && a.fog == b.fog;
}

GameSettings* g_settings = nullptr;

}  // namespace

GameSettings* GetGameSettings() { return g_settings; }
void SetGameSettings(GameSettings* settings) { g_settings = settings; }

GameSettings::GameSettings(qor::memory::AllocatorBase* memory) : memory_(memory) { applied = pending; }

GameSettings::~GameSettings() { qor::memory::FreeTo(memory_, resolutions_); }

void GameSettings::ApplyQualityPreset(uint32_t preset) {
  if (preset < kPresetCount) {
    const QualityRow& r = kPresets[preset];
    pending.anti_aliasing = r.anti_aliasing;
    pending.motion_blur = r.motion_blur;
    pending.ambient_occlusion = r.ambient_occlusion;
    pending.shadow = r.shadow;
    pending.texture = r.texture;
    pending.anisotropic = r.anisotropic;
    pending.reflection = r.reflection;
    pending.fog = r.fog;
  }
  pending.quality_preset = preset;
}

void GameSettings::DetectQualityPreset() {
  const QualityRow row = RowOf(pending);
  for (uint32_t p = 0; p < kPresetCount; ++p) {
    pending.quality_preset = p;
    if (SameRow(row, kPresets[p])) return;
  }
  pending.quality_preset = kCustomPreset;
}

bool GameSettings::IsGraphicQualityConfigEdited() const {
  const GameSettingsValues& p = pending;
  const GameSettingsValues& a = applied;
  if (p.width != a.width || p.height != a.height || p.window_mode != a.window_mode ||
      p.frame_rate_type != a.frame_rate_type || p.resolution_scaling != a.resolution_scaling ||
      p.dynamic_resolution != a.dynamic_resolution || p.vertical_sync != a.vertical_sync ||
      p.quality_preset != a.quality_preset) {
    return true;
  }
  return p.quality_preset == kCustomPreset && !SameRow(RowOf(p), RowOf(a));
}

SelectableResolution GameSettings::selectable_resolution(uint32_t i) const {
  return i < resolution_count_ ? resolutions_[i] : SelectableResolution{0, 0};
}

bool GameSettings::ReserveResolutions(uint32_t count) {
  if (count <= resolution_capacity_) return true;
  auto* grown = static_cast<SelectableResolution*>(
      qor::memory::AllocateFrom(memory_, sizeof(SelectableResolution) * count, alignof(SelectableResolution)));
  if (grown == nullptr) return false;
  qor::memory::FreeTo(memory_, resolutions_);
  resolutions_ = grown;
  resolution_capacity_ = count;
  return true;
}

void GameSettings::RefreshResolutions() {
  DisplayFacts display;
  qor::system::GetMonitorSize(&display.desktop_width, &display.desktop_height);
  const int32_t caption = host::ui::CaptionHeight(qor::system::GetWindowState().window);
  display.caption_height = static_cast<uint32_t>(std::max(caption, 0));
  const qor::gfx::DisplayModeList& modes = qor::gfx::DisplayModes();
  for (uint32_t i = 0; i < modes.count(); ++i) {
    if (modes[i].width > 0xFFFFu || modes[i].height > 0xFFFFu) continue;
    display.modes.push_back({static_cast<uint16_t>(modes[i].width), static_cast<uint16_t>(modes[i].height)});
  }
  RefreshResolutions(display);
}

void GameSettings::RefreshResolutions(const DisplayFacts& display) {
  // A desktop of width 0 matches no ratio (rather than dividing by it).
  const int32_t index = mirra::FindAspectRatioIndex(display.desktop_width, display.desktop_height);
  fullscreen_supported_ = index >= 0;
  const bool windowed = pending.window_mode == 0;
  const uint64_t ratio = static_cast<uint64_t>(mirra::AspectRatioKeys[(windowed || index < 0) ? 0 : index]);
  if (index < 0 && pending.window_mode == 2) pending.window_mode = 1;

  uint64_t largest_mode_height = 0;
  std::vector<uint32_t> widths;
  for (const SelectableResolution& m : display.modes) {
    largest_mode_height = std::max<uint64_t>(largest_mode_height, m.height);
    if (m.width >= kMinimumWidth) widths.push_back(m.width);
  }
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  uint64_t usable_height = display.desktop_height;
  if (windowed) usable_height -= std::min<uint64_t>(usable_height, display.caption_height);
  const uint64_t height_limit = std::min(largest_mode_height, usable_height);

  resolution_count_ = 0;
  if (!ReserveResolutions(static_cast<uint32_t>(widths.size()) + 1)) return;
  for (const uint32_t w : widths) {
    const uint64_t scaled = w * ratio;
    if (scaled % 100000u != 0) continue;  // the ratio must come out exactly
    const uint64_t h = scaled / 100000u;
    if (h < kMinimumHeight || h > height_limit) continue;
    resolutions_[resolution_count_++] = {static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
  }
  if (resolution_count_ == 0) {
    resolutions_[resolution_count_++] = {kMinimumWidth, static_cast<uint16_t>(kMinimumWidth * ratio / 100000u)};
  }

  uint32_t best = 0;
  int64_t best_dw = INT64_MAX, best_dh = INT64_MAX;
  for (uint32_t i = 0; i < resolution_count_; ++i) {
    const int64_t dw = std::llabs(int64_t{resolutions_[i].width} - pending.width);
    const int64_t dh = std::llabs(int64_t{resolutions_[i].height} - pending.height);
    if (dw < best_dw || (dw == best_dw && dh < best_dh)) best = i, best_dw = dw, best_dh = dh;
  }
  pending.width = resolutions_[best].width;
  pending.height = resolutions_[best].height;
}
