#include "app_shell/language.h"

#include "runtime/name_hash.h"

namespace app {

namespace {

struct PlatformLanguage {
  const char* name;
  uint32_t language;
};

constexpr PlatformLanguage kPlatformLanguages[] = {
    {"japanese", 0}, {"french", 2},   {"spanish", 3}, {"german", 4},     {"italian", 5}, {"schinese", 6},
    {"tchinese", 7}, {"koreana", 8},  {"russian", 9}, {"polish", 10},    {"brazilian", 11}, {"latam", 13},
};

}  // namespace

uint32_t LanguageFromPlatformName(const char* name) {
  if (name == nullptr) return 1;
  const uint32_t hash = qor::util::NameHash(name);
  for (const PlatformLanguage& entry : kPlatformLanguages) {
    if (qor::util::NameHash(entry.name) == hash) return entry.language;
  }
  return 1;
}

const char* LanguageFontName(uint32_t language) {
  switch (language) {
    case 0: return "japanese";
    case 6: return "simplified_chinese";
    case 7: return "traditional_chinese";
    case 8: return "korean";
    case 9: return "russian";
    default: return "default";
  }
}

const char* TitleFontName(uint32_t variant) { return variant == 0 ? "japanese" : "default"; }

LanguageChoice ChooseLanguage(const char* platform_name, uint32_t language_override, uint32_t variant_override) {
  LanguageChoice choice;
  choice.language = LanguageFromPlatformName(platform_name);
  choice.variant = kNoVariantOverride;
  if (choice.language == 0) choice.language = 1;
  if (variant_override != kNoVariantOverride) choice.variant = variant_override;
  if (language_override != kNoLanguageOverride) choice.language = language_override;
  return choice;
}

}  // namespace app
