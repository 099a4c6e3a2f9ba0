#pragma once
// "ui_text": a text made once from a message (placeholders %1% to %5% replaced by the
// values in argument order) or from a zero-padded number; nodes, option buttons and
// popup options take it. At most 511 characters: longer results are cut.
#include <angelscript.h>

#include <cstdint>

#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_node.h"

namespace app::system {

class ScriptUIText final : public ScriptObject {
 public:
  // One value of a placeholder: an integer, or a text (null: empty).
  struct Value {
    bool is_text = false;
    int32_t number = 0;
    const char16_t* text = nullptr;
  };

  // Starts as `message` (null: empty) with the values replacing %1%, %2%, ... in turn.
  ScriptUIText(const char16_t* message, const Value* values, uint32_t count);
  // `value` written with at least `width` digits, zero-padded after any minus sign.
  ScriptUIText(int32_t value, int32_t width);
  ScriptUIText(const ScriptUIText&) = delete;
  ScriptUIText& operator=(const ScriptUIText&) = delete;

  void AddRef() override { ++count_; }
  void Release() override;

  const char16_t* text() const { return text_; }

 private:
  ~ScriptUIText();
  char16_t text_[kScriptTextUnits] = {};
  uint32_t count_ = 1;
};

// Replaces every `find` in `text` (`capacity` units) by `replacement`, left to right,
// resuming after each; a result that does not fit is cut, always terminated.
void ReplaceAllCut(char16_t* text, size_t capacity, const char16_t* find, const char16_t* replacement);

// Registers "ui_text" with its 17 factories and "vptr get_text()".
int RegisterUiTextType(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
