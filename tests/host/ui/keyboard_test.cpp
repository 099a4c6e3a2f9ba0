#include <SDL.h>
#include <gtest/gtest.h>

#include "host/ui/key_records.h"
#include "host/ui/keyboard_layout.h"

namespace host::ui {
namespace {

TEST(KeyboardLayout, TablesTellModifiersApartAndCarryTheJapaneseKeys) {
  struct Row {
    uint16_t scan;
    uint32_t layout;
    uint16_t vk;
  } rows[] = {
      {0x1D, kLayoutUs, 0xA2},           {kScanE0 | 0x1D, kLayoutUs, 0xA3}, {0x2A, kLayoutUs, 0xA0},
      {0x36, kLayoutUs, 0xA1},           {0x38, kLayoutUs, 0xA4},           {kScanE0 | 0x38, kLayoutUs, 0xA5},
      {0x1E, kLayoutUs, 'A'},            {0x1C, kLayoutUs, 0x0D},           {kScanE0 | 0x48, kLayoutUs, 0x26},
      {kScanE1 | 0x1D, kLayoutUs, 0x13}, {kScanE0 | 0x37, kLayoutUs, 0x2C}, {0x29, kLayoutUs, 0xC0},
      {0x29, kLayoutJapanese, 0xF3},     {0x3A, kLayoutJapanese, 0xF0},     {0x70, kLayoutJapanese, 0xF2},
      {0x3A, kLayoutUs, 0x14},           {0x1E, kLayoutJapanese, 'A'},      {0x70, kLayoutUs, 0},
      {0x7D, 0x00000407, 0},  // other layouts read the US table
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ScanToVirtualKeyEx(r.scan, r.layout), r.vk) << std::hex << r.scan << " in " << r.layout;
  }
}

TEST(KeyboardLayout, NameComesFromTheSwitchThenTheLocale) {
  const char* saved_layout = getenv("HOST_KEYBOARD_LAYOUT");
  const std::string saved_lang = getenv("LANG") ? getenv("LANG") : "";
  const char* saved_all = getenv("LC_ALL");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  char name[9];
  setenv("HOST_KEYBOARD_LAYOUT", "00000411", 1);
  ASSERT_TRUE(KeyboardLayoutName(name));
  EXPECT_STREQ(name, "00000411");
  setenv("HOST_KEYBOARD_LAYOUT", "bogus", 1);  // ignored
  setenv("LANG", "de_CH.UTF-8", 1);
  ASSERT_TRUE(KeyboardLayoutName(name));
  EXPECT_STREQ(name, "00000807");
  setenv("LANG", "xx_YY", 1);
  ASSERT_TRUE(KeyboardLayoutName(name));
  EXPECT_STREQ(name, "00000409");
  EXPECT_EQ(LayoutForLocale("ja_JP.UTF-8"), kLayoutJapanese);
  EXPECT_EQ(LayoutForLocale("eng"), 0u);
  EXPECT_FALSE(KeyboardLayoutName(nullptr));
  if (saved_layout) setenv("HOST_KEYBOARD_LAYOUT", saved_layout, 1);
  else unsetenv("HOST_KEYBOARD_LAYOUT");
  setenv("LANG", saved_lang.c_str(), 1);
  if (saved_all) setenv("LC_ALL", saved_all, 1);
}

TEST(KeyRecords, MultiRecordKeysComeAsThePcKeyboardSendsThem) {
  RawKeyRecord r[2];
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_PRINTSCREEN, true, false, kLayoutUs, r), 2);
  EXPECT_EQ(r[0], (RawKeyRecord{0x2A, kKeyE0, 0xFF}));
  EXPECT_EQ(r[1], (RawKeyRecord{0x37, kKeyE0, 0x2C}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_PRINTSCREEN, false, false, kLayoutUs, r), 2);
  EXPECT_EQ(r[0], (RawKeyRecord{0x37, kKeyE0 | kKeyBreak, 0x2C}));
  EXPECT_EQ(r[1], (RawKeyRecord{0x2A, kKeyE0 | kKeyBreak, 0xFF}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_PAUSE, true, false, kLayoutUs, r), 2);
  EXPECT_EQ(r[0], (RawKeyRecord{0x1D, kKeyE1, 0x13}));
  EXPECT_EQ(r[1], (RawKeyRecord{0x45, 0, 0xFF}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_RCTRL, true, false, kLayoutUs, r), 1);
  EXPECT_EQ(r[0], (RawKeyRecord{0x1D, kKeyE0, 0x11}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_KP_4, true, true, kLayoutUs, r), 1);
  EXPECT_EQ(r[0], (RawKeyRecord{0x4B, 0, 0x64}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_KP_4, true, false, kLayoutUs, r), 1);
  EXPECT_EQ(r[0], (RawKeyRecord{0x4B, 0, 0x25}));
  ASSERT_EQ(KeyRecordsForScancode(SDL_SCANCODE_GRAVE, true, false, kLayoutJapanese, r), 1);
  EXPECT_EQ(r[0], (RawKeyRecord{0x29, 0, 0xF3}));
  EXPECT_EQ(KeyRecordsForScancode(SDL_SCANCODE_AUDIOPLAY, true, false, kLayoutUs, r), 0);
}

}  // namespace
}  // namespace host::ui
