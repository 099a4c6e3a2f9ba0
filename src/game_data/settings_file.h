#pragma once
// "setting.ini": one "key=value" line per setting, written "%s=%s\r\n". The key
// "Resolution" holds "%c%03d_%05d_%05d": s or d (dynamic resolution off or on), the
// scaling percentage, the width and the height.
#include <cstdint>
#include <string>
#include <string_view>

class GameSettings;

inline constexpr char kSettingsFileName[] = "setting.ini";
// Lines longer than this are not settings and are skipped whole.
inline constexpr uint32_t kSettingsLineCapacity = 256;

// Applies every line it understands to the pending values; unknown keys, bad values
// and over-long lines leave the values alone. A preset 0-3 writes its quality values;
// a custom mix (4) is detected again from the values read. The applied copy then
// becomes the pending values.
void ParseSettingsText(GameSettings* settings, std::string_view text);
std::string FormatSettingsText(const GameSettings& settings);

// Reads "setting.ini" from the folder (a trailing '/' expected). False when there is
// no readable file; the settings then keep their defaults.
bool LoadSettings(GameSettings* settings, const char* folder);
// Writes the pending values to "setting.ini.tmp" and renames it over "setting.ini",
// so a failed write leaves the previous file intact. False on any failure.
bool SaveSettings(const GameSettings& settings, const char* folder);
