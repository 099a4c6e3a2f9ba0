#pragma once
// The text language and the text variant picked at platform start, and the font files
// that go with them.
#include <cstdint>

namespace app {

inline constexpr uint32_t kNoLanguageOverride = 15;
inline constexpr uint32_t kNoVariantOverride = 7;

// The language index of a platform language name ("koreana" -> 8); 1 (English) for a
// name not in the table and for null.
uint32_t LanguageFromPlatformName(const char* name);

// The font file of a language index ("korean" for 8, "default" for any index without
// a font of its own) and of the title font for a text variant.
const char* LanguageFontName(uint32_t language);
const char* TitleFontName(uint32_t variant);

struct LanguageChoice {
  uint32_t language = 1;
  uint32_t variant = kNoVariantOverride;
};

// The platform's language name (null without a running client) and the scheme's
// overrides (15 and 7 mean none). The platform's "japanese" selects English text.
LanguageChoice ChooseLanguage(const char* platform_name, uint32_t language_override, uint32_t variant_override);

}  // namespace app
