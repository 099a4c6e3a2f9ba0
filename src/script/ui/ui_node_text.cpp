// "ui_node" methods of text controls, and a new text node's set-up.
#include <string>

#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/key_tags.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_node_methods.h"
#include "ui/drawn/text_control.h"
#include "ui/text/text_object.h"
#include "ui/text/text_renderer.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::TextControl;

namespace {

constexpr uint32_t kNormalStyle = 0x218568E4;  // NameHash("normal")

// A name meant as an id: its hash, 0 for an empty name.
uint32_t Id(const std::string& name) { return name.empty() ? 0 : qor::util::NameHash(std::string_view(name)); }

TextControl* Text(ScriptUINode* self) { return dynamic_cast<TextControl*>(self->control()); }

// A style of the text system, or null (no text system, or no such style).
const qor::gfxt::TextStyleRecord* FindStyle(uint32_t id) {
  qor::gfxt::TextRenderer* renderer = qor::gfxt::TextRenderer::Get();
  return renderer != nullptr && id != 0 ? renderer->styles().Find(id) : nullptr;
}

void SetFontSizeOf(TextControl* text, int32_t size) {
  if (text->text_object() != nullptr) text->text_object()->SetFontSize(size);
  text->Reapply(true, false);
}

void SetMessageText(ScriptUINode* self, const std::string& name, bool immediate) {
  TextControl* text = Text(self);
  if (text == nullptr) return;
  if (name.empty()) {
    text->ClearText();
    return;
  }
  ScriptEngineLink* link = GetScriptEngineLink();
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  text->SetText(zk::FindMessageText(tables, Id(name)), true, immediate);
}
// Only a live text of the interface is shown; any other value is ignored.
void SetPointerText(ScriptUINode* self, uint64_t value, bool immediate) {
  TextControl* text = Text(self);
  char16_t copy[kScriptTextUnits];
  if (text != nullptr && ReadScriptText(value, copy)) text->SetText(copy, true, immediate);
}
void SetScriptText(ScriptUINode* self, ScriptUIText* value, bool immediate) {
  TextControl* text = Text(self);
  if (text != nullptr && value != nullptr) text->SetText(value->text(), true, immediate);
  ReleaseHandle(value);
}
void SetXLimitSize(ScriptUINode* self, float width) {
  if (TextControl* text = Text(self)) {
    text->SetMaxWidth(width, true, text->parent_width_factor(), (text->flags_b() & TextControl::kMaxWidthGrows) != 0);
  }
}
void SetNumberText(ScriptUINode* self, int32_t value, bool immediate) {
  if (TextControl* text = Text(self)) text->SetNumber(value, true, immediate);
}
void SetFontSize(ScriptUINode* self, int32_t size) {
  if (TextControl* text = Text(self)) SetFontSizeOf(text, size);
}
// A name that is no style of the text system leaves the style as it is.
void SetTextStyle(ScriptUINode* self, const std::string& name) {
  TextControl* text = Text(self);
  const qor::gfxt::TextStyleRecord* style = FindStyle(Id(name));
  if (text != nullptr && style != nullptr) text->SetStyle(style);
}
// States 1-13 and event statuses 14-17 have entries; other statuses are ignored.
void SetStatusTextStyle(ScriptUINode* self, uint32_t status, const std::string& name) {
  TextControl* text = Text(self);
  const qor::gfxt::TextStyleRecord* style = FindStyle(Id(name));
  if (text == nullptr || style == nullptr || status < 1 || status > TextControl::kStateStyles) return;
  text->SetStateStyle(status, *style);
}
// Each of the pair 0-2; a value outside is ignored.
void SetAlign(ScriptUINode* self, int32_t h, int32_t v) {
  TextControl* text = Text(self);
  if (text == nullptr || h < 0 || h > 2 || v < 0 || v > 2) return;
  text->SetAlignment(uint32_t(h), uint32_t(v));
}

}  // namespace

void SetUpTextNode(ext::ui::BaseControl* control) {
  auto* text = dynamic_cast<TextControl*>(control);
  if (text == nullptr) return;
  if (const qor::gfxt::TextStyleRecord* style = FindStyle(kNormalStyle)) text->SetStyle(style);
  text->SetTextFilter(TextControl::TextFilter(&TextCallback));
  text->SetAlignment(0, 1);  // left, middle
  // All six layout bits: the fit and scroll modes, and sizing by the text.
  text->SetFitMode(TextControl::kFitMask);
  text->SetAutoSize(true, true);
  SetFontSizeOf(text, 24);
}

void AppendTextMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_text(const string &in,bool=false)", asFUNCTION(SetMessageText)},
      {"void set_text(vptr,bool=false)", asFUNCTION(SetPointerText)},
      {"void set_text(ui_text@,bool=false)", asFUNCTION(SetScriptText)},
      {"void set_number_text(int,bool=false)", asFUNCTION(SetNumberText)},
      {"void set_font_size(int)", asFUNCTION(SetFontSize)},
      {"void set_text_style(const string &in)", asFUNCTION(SetTextStyle)},
      {"void set_status_text_style(uint,const string &in)", asFUNCTION(SetStatusTextStyle)},
      {"void set_align(int,int)", asFUNCTION(SetAlign)},
      {"void set_x_limit_size(float)", asFUNCTION(SetXLimitSize)},
  });
}

}  // namespace app::system
