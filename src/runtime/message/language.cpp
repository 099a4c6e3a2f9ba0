#include "runtime/message/language.h"

#include <atomic>

namespace qor::util {
namespace {

constexpr const char* kLanguageCodes[kLanguageCount] = {
    "ja_jp", "en_us", "fr_fr", "es_es", "de_de", "it_it", "zh_cn",
    "zh_tw", "ko_kr", "ru_ru", "pl_pl", "pt_br", "ar_ar", "es_ne",
};

std::atomic<uint32_t> g_language{0};
std::atomic<uint32_t> g_ui_variant{0};

}  // namespace

uint32_t GetLanguage() { return g_language.load(std::memory_order_relaxed); }
void SetLanguage(uint32_t language) { g_language.store(language, std::memory_order_relaxed); }
uint32_t GetUiVariant() { return g_ui_variant.load(std::memory_order_relaxed); }
void SetUiVariant(uint32_t variant) { g_ui_variant.store(variant, std::memory_order_relaxed); }

const char* LanguageCode(uint32_t language) { return language < kLanguageCount ? kLanguageCodes[language] : ""; }
const char* GetLanguageCode() { return LanguageCode(GetLanguage()); }

}  // namespace qor::util
