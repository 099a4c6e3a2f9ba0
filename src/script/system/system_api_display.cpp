// The display and graphics settings family: the pending values of the settings holder,
// and gamma and HDR of the saved System section (under the Database lock, since the
// save worker reads that section). Setters store what they are given; the settings
// file reader is the one that refuses out-of-range values.
#include "game_data/database.h"
#include "game_data/game_settings.h"
#include "script/system/system_script_api.h"
#include "script/system/system_api_targets.h"

namespace app::system {

using namespace AngelScript;

namespace {

// Every getter answers the neutral value and every setter does nothing without a
// settings holder (before the engine's memory step made it).
template <class T, T GameSettingsValues::*Field>
T Get() {
  const GameSettings* s = GetGameSettings();
  return s != nullptr ? s->pending.*Field : T{};
}

template <class T, T GameSettingsValues::*Field>
void Set(T value) {
  if (GameSettings* s = GetGameSettings()) s->pending.*Field = value;
}

template <class T, void (GameSettings::*Setter)(T)>
void SetQuality(T value) {
  if (GameSettings* s = GetGameSettings()) (s->*Setter)(value);
}

void GetResolution(uint32_t* width, uint32_t* height) {
  const GameSettings* s = GetGameSettings();
  *width = s != nullptr ? s->pending.width : 0;
  *height = s != nullptr ? s->pending.height : 0;
}

void SetResolution(uint32_t width, uint32_t height) {
  if (GameSettings* s = GetGameSettings()) s->SetResolution(width, height);
}

uint32_t GetSelectableResolutionCount() {
  const GameSettings* s = GetGameSettings();
  return s != nullptr ? s->selectable_resolution_count() : 0;
}

// An index past the list gives 0 x 0.
void GetSelectableResolution(uint32_t i, uint32_t* width, uint32_t* height) {
  const GameSettings* s = GetGameSettings();
  const SelectableResolution r = s != nullptr ? s->selectable_resolution(i) : SelectableResolution{0, 0};
  *width = r.width, *height = r.height;
}

bool IsSupportedFullscreenMode() {
  const GameSettings* s = GetGameSettings();
  return s != nullptr && s->fullscreen_supported();
}

bool IsGraphicQualityConfigEdited() {
  const GameSettings* s = GetGameSettings();
  return s != nullptr && s->IsGraphicQualityConfigEdited();
}

void RefreshSelectableResolutions() {
  if (GameSettings* s = GetGameSettings()) s->RefreshResolutions();
}

void SetGraphicsQuality(uint32_t preset) {
  if (GameSettings* s = GetGameSettings()) s->ApplyQualityPreset(preset);
}

uint32_t GetGammaAdjustLevel() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return 0;
  qor::async::ScopedCriticalSection scope(db->lock());
  return db->save_data().system_data.system.gamma;
}

uint32_t GetGammaAdjustLevelMax() { return UserDataForSystem::kGammaLevelMax; }

void SetGammaAdjustLevel(uint32_t level) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  qor::async::ScopedCriticalSection scope(db->lock());
  db->save_data().system_data.system.SetGammaLevel(level);
}

bool IsHdrEnable() {
  Database* db = ScriptDatabase();
  if (db == nullptr) return false;
  qor::async::ScopedCriticalSection scope(db->lock());
  return db->save_data().system_data.system.IsHdrEnabled();
}

void SetHdrEnable(bool on) {
  Database* db = ScriptDatabase();
  if (db == nullptr) return;
  qor::async::ScopedCriticalSection scope(db->lock());
  db->save_data().system_data.system.SetHdrEnable(on);
}

using V = GameSettingsValues;
using S = GameSettings;

}  // namespace

const std::vector<UiGlobalFunction>& DisplayScriptFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"uint get_anisotropic_filtering_quality()", asFUNCTION((Get<uint32_t, &V::anisotropic>))},
      {"uint get_anti_aliasing_type()", asFUNCTION((Get<uint32_t, &V::anti_aliasing>))},
      {"uint get_frame_rate_type()", asFUNCTION((Get<uint32_t, &V::frame_rate_type>))},
      {"uint get_gamma_adjust_level()", asFUNCTION(GetGammaAdjustLevel)},
      {"uint get_gamma_adjust_level_max()", asFUNCTION(GetGammaAdjustLevelMax)},
      {"uint get_graphics_quality()", asFUNCTION((Get<uint32_t, &V::quality_preset>))},
      {"void get_resolution(uint &out,uint &out)", asFUNCTION(GetResolution)},
      {"uint get_resolution_scaling()", asFUNCTION((Get<uint32_t, &V::resolution_scaling>))},
      {"uint get_screen_space_reflection_quality()", asFUNCTION((Get<uint32_t, &V::reflection>))},
      {"void get_selectable_resolution(uint,uint &out,uint &out)", asFUNCTION(GetSelectableResolution)},
      {"uint get_selectable_resolution_count()", asFUNCTION(GetSelectableResolutionCount)},
      {"uint get_shadow_quality()", asFUNCTION((Get<uint32_t, &V::shadow>))},
      {"uint get_texture_quality()", asFUNCTION((Get<uint32_t, &V::texture>))},
      {"uint get_volumetric_fog_quality()", asFUNCTION((Get<uint32_t, &V::fog>))},
      {"uint get_window_mode()", asFUNCTION((Get<uint32_t, &V::window_mode>))},
      {"bool is_ambient_occlusion_enable()", asFUNCTION((Get<bool, &V::ambient_occlusion>))},
      {"bool is_dynamic_resolution_enable()", asFUNCTION((Get<bool, &V::dynamic_resolution>))},
      {"bool is_graphic_quality_config_edited()", asFUNCTION(IsGraphicQualityConfigEdited)},
      {"bool is_hdr_enable()", asFUNCTION(IsHdrEnable)},
      {"bool is_motion_blur_enable()", asFUNCTION((Get<bool, &V::motion_blur>))},
      {"bool is_supported_fullscreen_mode()", asFUNCTION(IsSupportedFullscreenMode)},
      {"bool is_vertical_synchronizing_enable()", asFUNCTION((Get<bool, &V::vertical_sync>))},
      {"void refresh_selectable_resolutions()", asFUNCTION(RefreshSelectableResolutions)},
      {"void set_ambient_occlusion_enable(bool)", asFUNCTION((SetQuality<bool, &S::SetAmbientOcclusionEnable>))},
      {"void set_anisotropic_filtering_quality(uint)",
       asFUNCTION((SetQuality<uint32_t, &S::SetAnisotropicFilteringQuality>))},
      {"void set_anti_aliasing_type(uint)", asFUNCTION((SetQuality<uint32_t, &S::SetAntiAliasingType>))},
      {"void set_dynamic_resolution_enable(bool)", asFUNCTION((Set<bool, &V::dynamic_resolution>))},
      {"void set_frame_rate_type(uint)", asFUNCTION((Set<uint32_t, &V::frame_rate_type>))},
      {"void set_gamma_adjust_level(uint)", asFUNCTION(SetGammaAdjustLevel)},
      {"void set_graphics_quality(uint)", asFUNCTION(SetGraphicsQuality)},
      {"void set_hdr_enable(bool)", asFUNCTION(SetHdrEnable)},
      {"void set_motion_blur_enable(bool)", asFUNCTION((SetQuality<bool, &S::SetMotionBlurEnable>))},
      {"void set_resolution(uint,uint)", asFUNCTION(SetResolution)},
      {"void set_resolution_scaling(uint)", asFUNCTION((Set<uint32_t, &V::resolution_scaling>))},
      {"void set_screen_space_reflection_quality(uint)",
       asFUNCTION((SetQuality<uint32_t, &S::SetScreenSpaceReflectionQuality>))},
      {"void set_shadow_quality(uint)", asFUNCTION((SetQuality<uint32_t, &S::SetShadowQuality>))},
      {"void set_texture_quality(uint)", asFUNCTION((SetQuality<uint32_t, &S::SetTextureQuality>))},
      {"void set_vertical_synchronizing_enable(bool)", asFUNCTION((Set<bool, &V::vertical_sync>))},
      {"void set_volumetric_fog_quality(uint)", asFUNCTION((SetQuality<uint32_t, &S::SetVolumetricFogQuality>))},
      {"void set_window_mode(uint)", asFUNCTION((Set<uint32_t, &V::window_mode>))},
  };
  return rows;
}

}  // namespace app::system
