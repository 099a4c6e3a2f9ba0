#include "host/ui/keyboard_layout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host::ui {
namespace {

struct ScanVk {
  uint16_t scan;
  uint8_t vk;
};

// Scan code to extended virtual key for the US 101/104-key layout.
constexpr ScanVk kUsTable[] = {
    {0x01, 0x1B}, {0x02, 0x31}, {0x03, 0x32}, {0x04, 0x33}, {0x05, 0x34}, {0x06, 0x35}, {0x07, 0x36},
    {0x08, 0x37}, {0x09, 0x38}, {0x0A, 0x39}, {0x0B, 0x30}, {0x0C, 0xBD}, {0x0D, 0xBB}, {0x0E, 0x08},
    {0x0F, 0x09}, {0x10, 'Q'},  {0x11, 'W'},  {0x12, 'E'},  {0x13, 'R'},  {0x14, 'T'},  {0x15, 'Y'},
    {0x16, 'U'},  {0x17, 'I'},  {0x18, 'O'},  {0x19, 'P'},  {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D},
    {0x1D, 0xA2}, {0x1E, 'A'},  {0x1F, 'S'},  {0x20, 'D'},  {0x21, 'F'},  {0x22, 'G'},  {0x23, 'H'},
    {0x24, 'J'},  {0x25, 'K'},  {0x26, 'L'},  {0x27, 0xBA}, {0x28, 0xDE}, {0x29, 0xC0}, {0x2A, 0xA0},
    {0x2B, 0xDC}, {0x2C, 'Z'},  {0x2D, 'X'},  {0x2E, 'C'},  {0x2F, 'V'},  {0x30, 'B'},  {0x31, 'N'},
    {0x32, 'M'},  {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF}, {0x36, 0xA1}, {0x37, 0x6A}, {0x38, 0xA4},
    {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74},
    {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91},
    // The numeric keypad's plain scan codes map to the navigation keys; the digit keys
    // come from the record's own virtual key while NumLock is on.
    {0x47, 0x24}, {0x48, 0x26}, {0x49, 0x21}, {0x4A, 0x6D}, {0x4B, 0x25}, {0x4C, 0x0C}, {0x4D, 0x27},
    {0x4E, 0x6B}, {0x4F, 0x23}, {0x50, 0x28}, {0x51, 0x22}, {0x52, 0x2D}, {0x53, 0x2E}, {0x56, 0xE2},
    {0x57, 0x7A}, {0x58, 0x7B},
    {kScanE0 | 0x1C, 0x0D}, {kScanE0 | 0x1D, 0xA3}, {kScanE0 | 0x35, 0x6F}, {kScanE0 | 0x37, 0x2C},
    {kScanE0 | 0x38, 0xA5}, {kScanE0 | 0x47, 0x24}, {kScanE0 | 0x48, 0x26}, {kScanE0 | 0x49, 0x21},
    {kScanE0 | 0x4B, 0x25}, {kScanE0 | 0x4D, 0x27}, {kScanE0 | 0x4F, 0x23}, {kScanE0 | 0x50, 0x28},
    {kScanE0 | 0x51, 0x22}, {kScanE0 | 0x52, 0x2D}, {kScanE0 | 0x53, 0x2E}, {kScanE0 | 0x5B, 0x5B},
    {kScanE0 | 0x5C, 0x5C}, {kScanE0 | 0x5D, 0x5D},
    {kScanE1 | 0x1D, 0x13},
};

// Keys where the Japanese layout differs from the US one.
constexpr ScanVk kJapaneseOverrides[] = {
    {0x0D, 0xDE},  // ^
    {0x1A, 0xC0},  // @
    {0x1B, 0xDB},  // [
    {0x27, 0xBB},  // ;
    {0x28, 0xBA},  // :
    {0x29, 0xF3},  // half-width / full-width (input-method toggle)
    {0x2B, 0xDD},  // ]
    {0x3A, 0xF0},  // alphanumeric (caps lock position, input-method toggle)
    {0x70, 0xF2},  // katakana / hiragana (input-method toggle)
    {0x73, 0xE2},  // ro
    {0x79, 0x1C},  // convert
    {0x7B, 0x1D},  // no convert
    {0x7D, 0xDC},  // yen
};

uint16_t Find(const ScanVk* table, size_t n, uint16_t scan) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].scan == scan) return table[i].vk;
  }
  return 0;
}

bool ParseLayout(const char* text, uint32_t* out) {
  if (!text || std::strlen(text) != 8) return false;
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = (v << 4) | d;
  }
  *out = v;
  return true;
}

struct LocaleLayout {
  const char* prefix;  // language, or language_REGION
  uint32_t layout;
};

// Longer prefixes first so a region wins over its language.
constexpr LocaleLayout kLocales[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"de_CH", 0x0807}, {"de_AT", 0x0C07},
    {"it_CH", 0x0810}, {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},
    {"zh_SG", 0x1004}, {"pt_BR", 0x0416}, {"ja", 0x0411},    {"en", 0x0409},    {"fr", 0x040C},
    {"de", 0x0407},    {"es", 0x040A},    {"it", 0x0410},    {"zh", 0x0804},    {"ko", 0x0412},
    {"ru", 0x0419},    {"pl", 0x0415},    {"ar", 0x0401},    {"pt", 0x0816},
};

}  // namespace

uint32_t LayoutForLocale(const std::string& locale) {
  for (const auto& entry : kLocales) {
    const size_t n = std::strlen(entry.prefix);
    if (locale.compare(0, n, entry.prefix) != 0) continue;
    // The prefix must end at a boundary: "en" matches "en_US" but not "eng".
    if (locale.size() == n || locale[n] == '_' || locale[n] == '.' || locale[n] == '@') return entry.layout;
  }
  return 0;
}

uint32_t ActiveKeyboardLayout() {
  uint32_t layout = 0;
  if (ParseLayout(std::getenv("HOST_KEYBOARD_LAYOUT"), &layout)) return layout;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      layout = LayoutForLocale(value);
      return layout ? layout : kLayoutUs;
    }
  }
  return kLayoutUs;
}

bool KeyboardLayoutName(char out[9]) {
  if (!out) return false;
  std::snprintf(out, 9, "%08X", ActiveKeyboardLayout());
  return true;
}

uint16_t ScanToVirtualKeyEx(uint16_t prefixed_scan, uint32_t layout) {
  if ((layout & 0xFFFF) == kLayoutJapanese) {
    if (uint16_t vk = Find(kJapaneseOverrides, std::size(kJapaneseOverrides), prefixed_scan)) return vk;
  }
  return Find(kUsTable, std::size(kUsTable), prefixed_scan);
}

uint16_t ScanToVirtualKeyEx(uint16_t prefixed_scan) {
  return ScanToVirtualKeyEx(prefixed_scan, ActiveKeyboardLayout());
}

}  // namespace host::ui
