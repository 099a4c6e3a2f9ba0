#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/asset_texture_kind.h"
#include "engine/commands/render_command_queue.h"
#include "game_data/game_settings.h"
#include "game_data/settings_apply.h"
#include "game_data/settings_file.h"
#include "graphics_device/resolution.h"
#include "renderer/render_settings.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

struct ResolutionCase {
  const char* line;
  bool dynamic;
  uint32_t scaling;
  uint16_t width, height;
};

// Values are taken only in their exact shape; the defaults (s, 0, 1280 x 720) stay
// for anything else.
TEST(SettingsFile, ResolutionValue) {
  const ResolutionCase cases[] = {
      {"Resolution=d150_01920_01080", true, 2, 1920, 1080},
      {"Resolution=s200_02560_01440", false, 4, 2560, 1440},
      {"Resolution=d130_01920_01080", true, 0, 1920, 1080},  // unknown percentage keeps the scaling
      {"Resolution=x150_01920_01080", false, 0, 1280, 720},
      {"Resolution=d150_1920_01080", false, 0, 1280, 720},
      {"Resolution=d150_01920_01080x", false, 0, 1280, 720},
      {"Resolution=d150-01920_01080", false, 0, 1280, 720},
      {"Resolution=d150_99999_01080", false, 0, 1280, 720},  // does not fit 16 bits
      {"Resolution=d150_00000_01080", false, 0, 1280, 720},
      {"Resolution=d1+0_01920_01080", false, 0, 1280, 720},
  };
  for (const ResolutionCase& c : cases) {
    GameSettings s(nullptr);
    ParseSettingsText(&s, c.line);
    EXPECT_EQ(s.pending.dynamic_resolution, c.dynamic) << c.line;
    EXPECT_EQ(s.pending.resolution_scaling, c.scaling) << c.line;
    EXPECT_EQ(s.pending.width, c.width) << c.line;
    EXPECT_EQ(s.pending.height, c.height) << c.line;
    EXPECT_EQ(s.applied, s.pending);
  }
}

TEST(SettingsFile, KeysOutOfRangeUnknownOrOverlongAreSkipped) {
  GameSettings s(nullptr);
  const GameSettingsValues defaults = s.pending;
  ParseSettingsText(&s, "FrameRate=7\r\nWindowMode=-1\nShadowQuality=\r\nNoSuchKey=3\r\n" + std::string(300, 'x') +
                            "\r\nWindowMode=1" + std::string(300, ' ') + "\r\nTextureQuality=2a\r\n\r\n=\r\n");
  EXPECT_EQ(s.pending, defaults);

  ParseSettingsText(&s, "WindowMode=2\r\nFrameRate=0\r\nVerticalSync=0\r\nGraphicsQuality=4\r\nShadowQuality=1\r\n");
  EXPECT_EQ(s.pending.window_mode, 2u);
  EXPECT_EQ(s.pending.frame_rate_type, 0u);
  EXPECT_FALSE(s.pending.vertical_sync);
  EXPECT_EQ(s.pending.shadow, 1u);
  EXPECT_EQ(s.pending.quality_preset, GameSettings::kCustomPreset);
  ParseSettingsText(&s, "GraphicsQuality=4\r\nShadowQuality=2\r\n");
  EXPECT_EQ(s.pending.quality_preset, 2u) << "a custom mix equal to a row is that preset";
  ParseSettingsText(&s, "GraphicsQuality=1\r\nShadowQuality=3\r\n");
  EXPECT_EQ(s.pending.quality_preset, 1u);
  EXPECT_EQ(s.pending.shadow, 1u) << "a named preset gives its row";
}

TEST(SettingsFile, MissingGarbageAndRoundTrip) {
  test_support::ScratchFolder dir;
  const std::string folder = dir.path() + "/";
  GameSettings s(nullptr);
  const GameSettingsValues defaults = s.pending;
  EXPECT_FALSE(LoadSettings(&s, folder.c_str()));
  EXPECT_EQ(s.pending, defaults);

  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  ASSERT_TRUE(test_support::ScratchFolder::Write(dir / "setting.ini", garbage));
  EXPECT_TRUE(LoadSettings(&s, folder.c_str()));
  EXPECT_EQ(s.pending, defaults);

  s.pending.width = 100;  // written as at least 128
  s.pending.height = 1080;
  s.pending.resolution_scaling = 3;
  s.pending.dynamic_resolution = true;
  s.pending.window_mode = 1;
  s.ApplyQualityPreset(0);
  ASSERT_TRUE(SaveSettings(s, folder.c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / "setting.ini.tmp"));
  const std::vector<uint8_t> text = test_support::ScratchFolder::Read(dir / "setting.ini");
  EXPECT_EQ(std::string(text.begin(), text.begin() + 29), "Resolution=d175_00128_01080\r\n");

  GameSettings back(nullptr);
  ASSERT_TRUE(LoadSettings(&back, folder.c_str()));
  s.pending.width = 128;
  EXPECT_EQ(back.pending, s.pending);
  EXPECT_FALSE(SaveSettings(s, (dir / "missing/").c_str()));
}

// Fixed-seed mutations of a written file: whatever the reader takes stays in range.
TEST(SettingsFile, MutatedFilesGiveValuesInRange) {
  GameSettings written(nullptr);
  written.pending.resolution_scaling = 4;
  const std::string text = FormatSettingsText(written);
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const char alphabet[] = "0123456789=_sd\r\n-+ x";
  for (int round = 0; round < 500; ++round) {
    std::string t = text;
    for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k) t[next() % t.size()] = alphabet[(next() >> 8) % 20];
    GameSettings s(nullptr);
    ParseSettingsText(&s, t);
    const GameSettingsValues& v = s.pending;
    ASSERT_LE(v.window_mode, 2u) << t;
    ASSERT_LE(v.frame_rate_type, 1u) << t;
    ASSERT_LE(v.resolution_scaling, 4u) << t;
    ASSERT_LE(v.quality_preset, 4u) << t;
    ASSERT_LE(v.anti_aliasing, 2u) << t;
    ASSERT_LE(v.shadow, 3u) << t;
    ASSERT_LE(v.texture, 2u) << t;
    ASSERT_LE(v.anisotropic, 4u) << t;
    ASSERT_LE(v.reflection, 4u) << t;
    ASSERT_LE(v.fog, 2u) << t;
    ASSERT_NE(v.width, 0u) << t;
    ASSERT_NE(v.height, 0u) << t;
  }
}

TEST(GameSettingsPresets, DetectionAndEditedTest) {
  GameSettings s(nullptr);
  s.ApplyQualityPreset(0);
  s.SetAntiAliasingType(2);
  s.SetMotionBlurEnable(true);
  s.SetAmbientOcclusionEnable(true);
  s.SetShadowQuality(2);
  s.SetTextureQuality(2);
  s.SetAnisotropicFilteringQuality(3);
  s.SetScreenSpaceReflectionQuality(2);
  EXPECT_EQ(s.pending.quality_preset, GameSettings::kCustomPreset);
  s.SetVolumetricFogQuality(2);
  EXPECT_EQ(s.pending.quality_preset, 2u);

  s.SetAntiAliasingType(1);  // no preset row has 1
  EXPECT_EQ(s.pending.quality_preset, GameSettings::kCustomPreset);
  s.ApplyQualityPreset(4);  // keeps the values
  EXPECT_EQ(s.pending.anti_aliasing, 1u);
  EXPECT_EQ(s.pending.quality_preset, 4u);

  s.ApplyQualityPreset(3);
  s.MarkApplied();
  EXPECT_FALSE(s.IsGraphicQualityConfigEdited());
  s.SetResolution(0x10780, 1080);  // cut to 16 bits
  EXPECT_EQ(s.pending.width, 0x0780);
  EXPECT_TRUE(s.IsGraphicQualityConfigEdited());
  s.MarkApplied();
  // Custom on both sides: the quality values decide.
  s.SetShadowQuality(0);
  s.MarkApplied();
  EXPECT_FALSE(s.IsGraphicQualityConfigEdited());
  s.pending.fog = 0;
  EXPECT_TRUE(s.IsGraphicQualityConfigEdited());
}

struct RefreshCase {
  const char* name;
  uint32_t desktop_w, desktop_h, window_mode;
  bool supported;
  uint32_t mode_after;
  std::vector<SelectableResolution> list;
  SelectableResolution chosen;  // from a pending 1900 x 1000
};

TEST(GameSettingsResolutions, RefreshByDesktopAspect) {
  const std::vector<SelectableResolution> modes = {{1920, 1080}, {1920, 1200}, {1600, 1200}, {1366, 768},
                                                   {1280, 1024}, {1280, 720},  {1024, 768},  {800, 600},
                                                   {640, 480},   {600, 400}};
  const RefreshCase cases[] = {
      {"16:9 full screen", 1920, 1080, 2, true, 2, {{1024, 576}, {1280, 720}, {1600, 900}, {1920, 1080}}, {1920, 1080}},
      {"16:10 full screen", 1920, 1200, 2, true, 2,
       {{800, 500}, {1024, 640}, {1280, 800}, {1600, 1000}, {1920, 1200}}, {1920, 1200}},
      {"4:3 borderless", 1600, 1200, 1, true, 1,
       {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}}, {1600, 1200}},
      // Windowed always lists 16:9 and loses the caption from the desktop height.
      {"16:9 windowed", 1920, 1080, 0, true, 0, {{1024, 576}, {1280, 720}, {1600, 900}}, {1600, 900}},
      {"other aspect", 2560, 1080, 2, false, 1, {{1024, 576}, {1280, 720}, {1600, 900}, {1920, 1080}}, {1920, 1080}},
      {"width 0", 0, 1080, 2, false, 1, {{640, 360}}, {640, 360}},
  };
  for (const RefreshCase& c : cases) {
    GameSettings s(nullptr);
    s.pending.window_mode = c.window_mode;
    s.pending.width = 1900;
    s.pending.height = 1000;
    DisplayFacts display{c.desktop_w, c.desktop_h, 30, modes};
    if (c.desktop_w == 0) display.modes.clear();
    s.RefreshResolutions(display);
    EXPECT_EQ(s.fullscreen_supported(), c.supported) << c.name;
    EXPECT_EQ(s.pending.window_mode, c.mode_after) << c.name;
    std::vector<SelectableResolution> list;
    for (uint32_t i = 0; i < s.selectable_resolution_count(); ++i) list.push_back(s.selectable_resolution(i));
    EXPECT_EQ(list, c.list) << c.name;
    EXPECT_EQ(s.selectable_resolution(s.selectable_resolution_count()), (SelectableResolution{0, 0}));
    EXPECT_EQ(s.pending.width, c.chosen.width) << c.name;
    EXPECT_EQ(s.pending.height, c.chosen.height) << c.name;
  }
}

// The display facts come from the device's mode list and the window's monitor; with
// no display the desktop reads 0 x 0 and the list falls back to one entry.
TEST(GameSettingsResolutions, RefreshFromThePlatformWithoutADisplay) {
  qor::gfx::DisplayModes().Clear();
  ASSERT_TRUE(qor::gfx::DisplayModes().Append({1920, 1080, 60}));
  ASSERT_TRUE(qor::gfx::DisplayModes().Append({70000, 1080, 60}));  // not a 16-bit size
  GameSettings s(nullptr);
  s.pending.window_mode = 2;
  s.RefreshResolutions();
  EXPECT_FALSE(s.fullscreen_supported());
  EXPECT_EQ(s.pending.window_mode, 1u);
  ASSERT_EQ(s.selectable_resolution_count(), 1u);
  EXPECT_EQ(s.selectable_resolution(0), (SelectableResolution{640, 360}));
  qor::gfx::DisplayModes().Clear();
}

TEST(SettingsApply, RendererEngineAndTextureSinks) {
  GameSettings s(nullptr);
  EXPECT_EQ(GetFrameRateSetting(&s), 60.0f);
  s.pending.frame_rate_type = 0;
  EXPECT_EQ(GetFrameRateSetting(&s), 30.0f);
  const uint32_t display_modes[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {9, 3}};
  for (const auto& m : display_modes) {
    s.pending.window_mode = m[0];
    EXPECT_EQ(GetDisplayModeSetting(&s), m[1]);
  }

  s.ApplyQualityPreset(1);
  s.pending.dynamic_resolution = true;
  s.pending.vertical_sync = false;
  s.pending.resolution_scaling = 2;
  mirra::ResetRenderSettings();
  ApplyRenderSettings(&s, nullptr);
  EXPECT_EQ(mirra::RenderSettings().graphics, mirra::kDefaultGraphicsSettings) << "commands wait for the hand-over";
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(mirra::RenderSettings().graphics, (mirra::GraphicsSettingsBlock{2, 2, 1, 1, 2, 1, 2}));
  EXPECT_EQ(mirra::RenderSettings().dynamic_resolution_enabled, 1);
  EXPECT_EQ(mirra::RenderSettings().target_frame_rate, 30u);
  EXPECT_EQ(zk::AssetOfTexture::DefaultMipSkip(), 1u);
  EXPECT_EQ(s.applied, s.pending);
  s.ApplyQualityPreset(0);
  ApplyRenderSettings(&s, nullptr);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(mirra::RenderSettings().graphics, (mirra::GraphicsSettingsBlock{0, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(zk::AssetOfTexture::DefaultMipSkip(), 2u);
  zk::AssetOfTexture::SetDefaultMipSkip(0);
  mirra::ResetRenderSettings();
}

TEST(SettingsApply, QualityValuesMapOntoTheRenderersBlock) {
  struct Case {
    uint32_t anti_aliasing, shadow;
    bool ambient_occlusion;
    uint32_t reflection, fog;
    bool motion_blur;
    uint32_t anisotropic;
    mirra::GraphicsSettingsBlock block;
  } cases[] = {
      {0, 0, false, 0, 0, false, 0, {0, 1, 0, 0, 1, 0, 0}},
      {2, 3, true, 4, 2, true, 4, {2, 4, 1, 4, 3, 1, 4}},
      {1, 1, true, 2, 1, false, 3, {1, 2, 1, 2, 2, 0, 3}},
  };
  for (const Case& c : cases) {
    GameSettingsValues v;
    v.anti_aliasing = c.anti_aliasing;
    v.shadow = c.shadow;
    v.ambient_occlusion = c.ambient_occlusion;
    v.reflection = c.reflection;
    v.fog = c.fog;
    v.motion_blur = c.motion_blur;
    v.anisotropic = c.anisotropic;
    EXPECT_EQ(MakeGraphicsSettingsBlock(v), c.block);
  }
  const struct {
    float rate;
    uint32_t target;
  } rates[] = {{59.94f, 59}, {30.0f, 30}, {0.5f, 0}, {-60.0f, 0}, {NAN, 0}, {1e20f, 0}};
  for (const auto& r : rates) EXPECT_EQ(DynamicResolutionTarget(r.rate), r.target) << r.rate;
}

}  // namespace
}  // namespace game_data_test
