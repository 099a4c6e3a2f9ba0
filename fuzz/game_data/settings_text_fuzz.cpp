// "setting.ini" text through the parse a start-up makes: every value lands in its
// range, the applied copy equals the pending values, and the text written from them
// parses back to the same values.
#include <string>
#include <string_view>

#include "game_data/game_settings.h"
#include "game_data/settings_file.h"
#include "support/fuzz_check.h"

namespace {

void CheckRanges(const GameSettingsValues& v) {
  FUZZ_CHECK(v.width != 0 && v.height != 0);
  FUZZ_CHECK(v.window_mode <= 2 && v.frame_rate_type <= 1 && v.resolution_scaling <= 4);
  FUZZ_CHECK(v.quality_preset <= GameSettings::kCustomPreset);
  FUZZ_CHECK(v.anti_aliasing <= 2 && v.shadow <= 3 && v.texture <= 2 && v.anisotropic <= 4);
  FUZZ_CHECK(v.reflection <= 4 && v.fog <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy text(data, size);
  GameSettings settings(nullptr);
  ParseSettingsText(&settings, std::string_view(reinterpret_cast<const char*>(text.get()), size));
  CheckRanges(settings.pending);
  FUZZ_CHECK(settings.applied == settings.pending);
  FUZZ_CHECK(!settings.IsGraphicQualityConfigEdited());

  // Sizes below the smallest written one are written as that size.
  GameSettingsValues expected = settings.pending;
  if (expected.width < 128) expected.width = 128;
  if (expected.height < 128) expected.height = 128;
  GameSettings back(nullptr);
  ParseSettingsText(&back, FormatSettingsText(settings));
  FUZZ_CHECK(back.pending == expected);
  return 0;
}
