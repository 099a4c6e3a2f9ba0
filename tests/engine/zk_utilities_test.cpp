#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/util/binary_search.h"
#include "engine/core/keyboard_layout_language.h"

namespace zk {
namespace {

TEST(BinarySearchU32, FindsOrRefuses) {
  const uint32_t three[] = {3, 5, 9};
  const uint32_t many[] = {1, 4, 6, 8, 10, 20, 30, 31};
  struct Case {
    const uint32_t* array;
    uint32_t count;
    uint32_t value;
    uint32_t index;
  };
  const Case cases[] = {
      {three, 3, 5, 1},  {three, 3, 4, 0xFFFFFFFF}, {three, 3, 10, 0xFFFFFFFF}, {three, 3, 3, 0},
      {three, 3, 9, 2},  {three, 3, 1, 0xFFFFFFFF}, {nullptr, 3, 3, 0xFFFFFFFF}, {three, 0, 3, 0xFFFFFFFF},
      {many, 8, 6, 2},   {many, 8, 20, 5},          {many, 8, 30, 6},           {many, 8, 7, 0xFFFFFFFF},
      {many, 8, 29, 0xFFFFFFFF}, {many, 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinarySearchU32(c.value, c.array, c.count), c.index) << c.value << " of " << c.count;
  }
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(BinarySearchU32(many[i], many, 8), i);
}

TEST(KeyboardLayoutLanguage, MapsLanguageIds) {
  struct Case {
    const char* name;
    uint32_t language;
  };
  const Case cases[] = {
      {"00000411", 0}, {"00000409", 1}, {"00000809", 1},  {"0000040C", 2},  {"0000040a", 3},
      {"00000C0A", 15}, {"0000080A", 13}, {"00000407", 4}, {"00000416", 11}, {"00004001", 12},
      {"00000000", 15}, {"0000", 15},   {"", 15},         {"0001040C", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageFromKeyboardLayoutName(c.name), c.language) << c.name;
}

TEST(KeyboardLayoutLanguage, ReadsThroughTheInstalledReader) {
  uint32_t language = 0;
  SetKeyboardLayoutNameReader([](char name[9]) {
    std::memcpy(name, "00000419", 9);
    return true;
  });
  EXPECT_TRUE(GetKeyboardLayoutLanguage(&language));
  EXPECT_EQ(language, 9u);
  SetKeyboardLayoutNameReader([](char*) { return false; });
  language = 0;
  EXPECT_FALSE(GetKeyboardLayoutLanguage(&language));
  EXPECT_EQ(language, 15u);
  SetKeyboardLayoutNameReader(nullptr);
}

#if VELDRAKE_HAS_HOST_UI
TEST(KeyboardLayoutLanguage, DefaultReaderAsksTheWindowLayer) {
  setenv("HOST_KEYBOARD_LAYOUT", "00000412", 1);
  uint32_t language = 0;
  EXPECT_TRUE(GetKeyboardLayoutLanguage(&language));
  EXPECT_EQ(language, 8u);
  unsetenv("HOST_KEYBOARD_LAYOUT");
}
#endif

}  // namespace
}  // namespace zk
