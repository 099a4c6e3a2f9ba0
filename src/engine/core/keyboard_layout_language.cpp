#include "engine/core/keyboard_layout_language.h"

#include <atomic>

#if VELDRAKE_HAS_HOST_UI
#include "host/ui/keyboard_layout.h"
#endif

namespace zk {
namespace {

constexpr KeyboardLayoutNameReader DefaultReader() {
#if VELDRAKE_HAS_HOST_UI
  return host::ui::KeyboardLayoutName;
#else
  return nullptr;
#endif
}

std::atomic<KeyboardLayoutNameReader> g_reader{DefaultReader()};

struct LanguageIds {
  uint32_t language;
  uint16_t ids[18];
};

// Zero ends each list.
constexpr LanguageIds kLanguages[] = {
    {0, {0x0411}},
    {1, {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2809, 0x2C09}},
    {2, {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C}},
    {3, {0x040A}},
    {4, {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {5, {0x0410, 0x0810}},
    {6, {0x0804, 0x1004}},
    {7, {0x0404, 0x0C04}},
    {8, {0x0412}},
    {9, {0x0419, 0x0819}},
    {10, {0x0415}},
    {11, {0x0416}},
    {12, {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
          0x3401, 0x3801, 0x3C01, 0x4001}},
    {13, {0x080A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A,
          0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SetKeyboardLayoutNameReader(KeyboardLayoutNameReader reader) {
  g_reader.store(reader != nullptr ? reader : DefaultReader());
}

uint32_t LanguageFromKeyboardLayoutName(const char* name) {
  if (name == nullptr) return kNoKeyboardLanguage;
  for (int i = 0; i < 4; ++i) {
    if (name[i] == '\0') return kNoKeyboardLanguage;
  }
  uint32_t id = 0;
  for (const char* c = name + 4; *c != '\0' && HexDigit(*c) >= 0 && id <= 0xFFFF; ++c) id = id * 16 + HexDigit(*c);
  for (const LanguageIds& entry : kLanguages) {
    for (uint16_t known : entry.ids) {
      if (known == 0) break;
      if (known == id) return entry.language;
    }
  }
  return kNoKeyboardLanguage;
}

bool GetKeyboardLayoutLanguage(uint32_t* language) {
  *language = kNoKeyboardLanguage;
  KeyboardLayoutNameReader reader = g_reader.load();
  char name[9] = {};
  if (reader == nullptr || !reader(name)) return false;
  name[8] = '\0';
  *language = LanguageFromKeyboardLayoutName(name);
  return true;
}

}  // namespace zk
