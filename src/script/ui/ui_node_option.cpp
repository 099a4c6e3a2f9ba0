// "ui_node" methods of option buttons and movies.
#include <cstdio>
#include <string>

#include "engine/assets/data_path.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/button_control.h"
#include "ui/drawn/movie_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::OptionButtonControl;

namespace {

constexpr uint32_t kMenuMovieFolder = 53;  // "movie/sofdec2/menu"

OptionButtonControl* Option(ScriptUINode* self) {
  ext::ui::BaseControl* c = self->control();
  return c != nullptr && c->type() == 19 ? dynamic_cast<OptionButtonControl*>(c) : nullptr;
}
ext::ui::BaseControl* ControlOf(ScriptUINode* node) { return node != nullptr ? node->control() : nullptr; }

void SetOptionPrevButton(ScriptUINode* self, ScriptUINode* button) {
  if (OptionButtonControl* o = Option(self)) o->SetPrevButton(ControlOf(button));
  ReleaseHandle(button);
}
void SetOptionNextButton(ScriptUINode* self, ScriptUINode* button) {
  if (OptionButtonControl* o = Option(self)) o->SetNextButton(ControlOf(button));
  ReleaseHandle(button);
}
void SetOptionText(ScriptUINode* self, ScriptUINode* text) {
  if (OptionButtonControl* o = Option(self)) o->SetTextNode(ControlOf(text));
  ReleaseHandle(text);
}
void SetOptionButton(ScriptUINode* self, ScriptUINode* button) {
  ext::ui::BaseControl* c = self->control();
  if (c != nullptr && c->type() == 20) {
    if (auto* single = dynamic_cast<ext::ui::OptionSingleButtonControl*>(c)) single->SetOptionButton(ControlOf(button));
  }
  ReleaseHandle(button);
}
void SetOptionItemNum(ScriptUINode* self, uint32_t count) {
  if (OptionButtonControl* o = Option(self)) o->SetOptionCount(count);
}
void SetOptionItemIndex(ScriptUINode* self, uint32_t index) {
  if (OptionButtonControl* o = Option(self)) o->SetOptionIndex(index > INT32_MAX ? -1 : int32_t(index));
}
uint32_t GetOptionItemIndex(ScriptUINode* self) {
  OptionButtonControl* o = Option(self);
  return o != nullptr && o->option_index() >= 0 ? uint32_t(o->option_index()) : 0;
}
// An index at or above the count, or before the text store exists, is ignored by the
// option button.
void SetOptionItemMessage(ScriptUINode* self, uint32_t index, const std::string& name) {
  OptionButtonControl* o = Option(self);
  if (o == nullptr) return;
  ScriptEngineLink* link = GetScriptEngineLink();
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  o->SetOptionText(index, zk::FindMessageText(tables, name.empty() ? 0 : qor::util::NameHash(std::string_view(name))));
}
// Only a live text of the interface is taken; any other value is ignored.
void SetOptionItemPointer(ScriptUINode* self, uint32_t index, uint64_t value) {
  OptionButtonControl* o = Option(self);
  char16_t copy[kScriptTextUnits];
  if (o != nullptr && ReadScriptText(value, copy)) o->SetOptionText(index, copy);
}
void SetOptionItemScriptText(ScriptUINode* self, uint32_t index, ScriptUIText* text) {
  OptionButtonControl* o = Option(self);
  if (o != nullptr && text != nullptr) o->SetOptionText(index, text->text());
  ReleaseHandle(text);
}

ext::ui::MovieControl* Movie(ScriptUINode* self) {
  ext::ui::BaseControl* c = self->control();
  return c != nullptr && c->type() == 22 ? dynamic_cast<ext::ui::MovieControl*>(c) : nullptr;
}
// The file named by the id as eight lower-case hexadecimal digits, in the menu movie folder.
void PlayMovie(ScriptUINode* self, uint32_t id, bool) {
  ext::ui::MovieControl* m = Movie(self);
  if (m == nullptr) return;
  m->Pause();
  char name[16];
  std::snprintf(name, sizeof name, "%08x.usm", id);
  char path[128];
  if (!zk::BuildDataPath(path, sizeof path, kMenuMovieFolder, name)) return;
  m->SetFile(path, false);
  m->Play();
}
void StopMovie(ScriptUINode* self) {
  if (ext::ui::MovieControl* m = Movie(self)) m->Pause();
}
void SetLoop(ScriptUINode* self, bool loop) {
  if (ext::ui::MovieControl* m = Movie(self)) m->SetLoop(loop);
}

}  // namespace

void AppendOptionMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_option_prev_button(ui_node@)", asFUNCTION(SetOptionPrevButton)},
      {"void set_option_next_button(ui_node@)", asFUNCTION(SetOptionNextButton)},
      {"void set_option_text(ui_node@)", asFUNCTION(SetOptionText)},
      {"void set_option_button(ui_node@)", asFUNCTION(SetOptionButton)},
      {"void set_option_item_num(uint)", asFUNCTION(SetOptionItemNum)},
      {"void set_option_item_index(uint)", asFUNCTION(SetOptionItemIndex)},
      {"uint get_option_item_index()", asFUNCTION(GetOptionItemIndex)},
      {"void set_option_item_text(uint,const string &in)", asFUNCTION(SetOptionItemMessage)},
      {"void set_option_item_text(uint,vptr)", asFUNCTION(SetOptionItemPointer)},
      {"void set_option_item_text(uint,ui_text@)", asFUNCTION(SetOptionItemScriptText)},
  });
}

void AppendMovieMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void play_movie(uint,bool)", asFUNCTION(PlayMovie)},
      {"void stop_movie()", asFUNCTION(StopMovie)},
      {"void set_loop(bool)", asFUNCTION(SetLoop)},
  });
}

}  // namespace app::system
