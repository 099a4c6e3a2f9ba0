#pragma once
// "ui_popup_option": a screen's small shared store of texts, ints and floats, which the
// screen and the popups it opens read and write. Scripts hold plain references (no count),
// so a released option is emptied and detached rather than freed: a popup may still hold
// it from "get_parent_popup_option", and its later calls then do nothing. The object is
// freed with the user-interface manager.
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "script/ui/script_text_pointers.h"

namespace app::system {

class ScriptUIPopupOption {
 public:
  // Counts as "create_popup_option" gives them: ints, floats, texts; all values zero.
  ScriptUIPopupOption(uint32_t int_count, uint32_t float_count, uint32_t text_count);
  ~ScriptUIPopupOption();
  ScriptUIPopupOption(const ScriptUIPopupOption&) = delete;
  ScriptUIPopupOption& operator=(const ScriptUIPopupOption&) = delete;

  // An index at or above its count is ignored by setters and gives 0, 0.0 or null.
  void SetText(uint32_t i, const char16_t* text);
  const char16_t* GetText(uint32_t i);
  void SetInt(uint32_t i, int32_t v);
  int32_t GetInt(uint32_t i);
  void SetFloat(uint32_t i, float v);
  float GetFloat(uint32_t i);
  // Frees the values and sets every count to 0.
  void Empty();

  uint32_t int_count() const { return int_count_; }
  uint32_t float_count() const { return float_count_; }
  uint32_t text_count() const { return text_count_; }

 private:
  qor::async::CriticalSection lock_{4000};
  uint32_t text_count_ = 0, int_count_ = 0, float_count_ = 0;
  char16_t (*texts_)[kScriptTextUnits] = nullptr;
  int32_t* ints_ = nullptr;
  float* floats_ = nullptr;
};

}  // namespace app::system
