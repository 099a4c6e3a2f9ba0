#pragma once
// The process-wide language index and its codes, and the interface variant index
// kept beside it for the user interface's asset variants.
#include <cstdint>

namespace qor::util {

inline constexpr uint32_t kLanguageCount = 14;

uint32_t GetLanguage();
void SetLanguage(uint32_t language);
uint32_t GetUiVariant();
void SetUiVariant(uint32_t variant);

// "ja_jp", "en_us", ...; the empty string for an index outside the table.
const char* LanguageCode(uint32_t language);
const char* GetLanguageCode();

}  // namespace qor::util
