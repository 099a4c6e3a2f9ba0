#include "game_data/settings_file.h"

#include <cstdio>
#include <string>

#include "game_data/game_settings.h"
#include "host/os/file.h"

namespace {

constexpr uint32_t kMinimumWrittenSize = 128;
constexpr uint32_t kScalingPercent[5] = {100, 125, 150, 175, 200};

// A plain decimal of at most nine digits; false for anything else.
bool ParseNumber(std::string_view text, uint32_t* out) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = v;
  return true;
}

bool ParseDigits(std::string_view text, size_t at, size_t count, uint32_t* out) {
  return ParseNumber(text.substr(at, count), out) && text.substr(at, count).size() == count;
}

// "s100_01280_00720": only this exact shape is taken; a width or height that does not
// fit in 16 bits (or is 0) refuses the whole value.
void ParseResolution(GameSettingsValues& v, std::string_view text) {
  uint32_t percent = 0, width = 0, height = 0;
  if (text.size() != 16 || (text[0] != 's' && text[0] != 'd') || text[4] != '_' || text[10] != '_') return;
  if (!ParseDigits(text, 1, 3, &percent) || !ParseDigits(text, 5, 5, &width) || !ParseDigits(text, 11, 5, &height)) {
    return;
  }
  if (width == 0 || height == 0 || width > 0xFFFFu || height > 0xFFFFu) return;
  v.dynamic_resolution = text[0] == 'd';
  for (uint32_t i = 0; i < 5; ++i) {
    if (kScalingPercent[i] == percent) v.resolution_scaling = i;
  }
  v.width = static_cast<uint16_t>(width);
  v.height = static_cast<uint16_t>(height);
}

struct NumberKey {
  const char* name;
  uint32_t maximum;
  uint32_t GameSettingsValues::*word;
  bool GameSettingsValues::*flag;
};

constexpr NumberKey kNumberKeys[] = {
    {"WindowMode", 2, &GameSettingsValues::window_mode, nullptr},
    {"FrameRate", 1, &GameSettingsValues::frame_rate_type, nullptr},
    {"VerticalSync", 1, nullptr, &GameSettingsValues::vertical_sync},
    {"GraphicsQuality", 4, &GameSettingsValues::quality_preset, nullptr},
    {"AntiAliasing", 2, &GameSettingsValues::anti_aliasing, nullptr},
    {"MotionBlur", 1, nullptr, &GameSettingsValues::motion_blur},
    {"AmbientOcclusion", 1, nullptr, &GameSettingsValues::ambient_occlusion},
    {"ShadowQuality", 3, &GameSettingsValues::shadow, nullptr},
    {"TextureQuality", 2, &GameSettingsValues::texture, nullptr},
    {"AnisotropicFiltering", 4, &GameSettingsValues::anisotropic, nullptr},
    {"ScreenSpaceReflection", 4, &GameSettingsValues::reflection, nullptr},
    {"VolumetricFog", 2, &GameSettingsValues::fog, nullptr},
};

void ParseLine(GameSettingsValues& v, std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  if (key == "Resolution") return ParseResolution(v, value);
  for (const NumberKey& k : kNumberKeys) {
    if (key != k.name) continue;
    uint32_t n = 0;
    if (!ParseNumber(value, &n) || n > k.maximum) return;
    if (k.word != nullptr) v.*k.word = n;
    else v.*k.flag = n != 0;
    return;
  }
}

}  // namespace

void ParseSettingsText(GameSettings* settings, std::string_view text) {
  GameSettingsValues& v = settings->pending;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= kSettingsLineCapacity) continue;
    ParseLine(v, line);
  }
  // A named preset gives its row; a custom mix is checked against the rows.
  if (v.quality_preset < GameSettings::kPresetCount) settings->ApplyQualityPreset(v.quality_preset);
  else settings->DetectQualityPreset();
  settings->MarkApplied();
}

std::string FormatSettingsText(const GameSettings& settings) {
  const GameSettingsValues& v = settings.pending;
  std::string out;
  char line[kSettingsLineCapacity];
  const uint32_t scaling = v.resolution_scaling < 5 ? v.resolution_scaling : 0;
  const auto at_least = [](uint32_t x) { return x < kMinimumWrittenSize ? kMinimumWrittenSize : x; };
  std::snprintf(line, sizeof(line), "%s=%c%03u_%05u_%05u\r\n", "Resolution", v.dynamic_resolution ? 'd' : 's',
                kScalingPercent[scaling], at_least(v.width), at_least(v.height));
  out += line;
  for (const NumberKey& k : kNumberKeys) {
    const uint32_t n = k.word != nullptr ? v.*k.word : (v.*k.flag ? 1u : 0u);
    std::snprintf(line, sizeof(line), "%s=%u\r\n", k.name, n);
    out += line;
  }
  return out;
}

bool LoadSettings(GameSettings* settings, const char* folder) {
  const std::string path = std::string(folder) + kSettingsFileName;
  std::FILE* in = host::os::OpenFile(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::string text;
  char chunk[4096];
  size_t n = 0;
  // A settings file is a few hundred bytes; anything past 64 KiB is not read.
  while ((n = std::fread(chunk, 1, sizeof(chunk), in)) > 0 && text.size() < 65536) text.append(chunk, n);
  std::fclose(in);
  ParseSettingsText(settings, text);
  return true;
}

bool SaveSettings(const GameSettings& settings, const char* folder) {
  const std::string path = std::string(folder) + kSettingsFileName;
  const std::string temp = path + ".tmp";
  const std::string text = FormatSettingsText(settings);
  std::FILE* out = host::os::OpenFile(temp.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = host::os::FlushAndSync(out) && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok) {
    const host::os::ReplaceResult replaced = host::os::ReplaceFile(temp.c_str(), path.c_str());
    if (replaced == host::os::ReplaceResult::kReplacedNotSynced) {
      std::fprintf(stderr, "settings: %s was replaced, but its folder could not be synced\n", path.c_str());
    }
    ok = host::os::WasReplaced(replaced);
  }
  if (!ok) host::os::RemoveFile(temp.c_str());
  return ok;
}
