// The global functions of user-interface scripts and the "ui_popup_option" type. Each acts
// on the screen that runs the script; without one (a script run outside a screen, or
// "on_preload", where only preload_texture applies) it does nothing and answers 0.
#include <cstring>
#include <string>

#include "runtime/name_hash.h"
#include "script/ui/script_popup_option.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_values.h"
#include "script/ui/ui_script_api.h"
#include "ui/controls/base_control.h"

namespace app::system {

using namespace AngelScript;

namespace {

uint32_t MessageId(const std::string& name) { return name.empty() ? 0 : qor::util::NameHash(std::string_view(name)); }
uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

void ExitRequest() {
  if (UIPlayer* s = GetActiveScreen()) s->RequestExit();
}
void PopupRequest(const std::string& name, bool suspend) {
  if (UIPlayer* s = GetActiveScreen()) s->RequestPopup(name.c_str(), suspend);
}
void ChangeRequest(const std::string& name) {
  if (UIPlayer* s = GetActiveScreen()) s->RequestChange(name.c_str());
}
void SetUpdateFunction(const std::string& name) {
  if (UIPlayer* s = GetActiveScreen()) s->set_update_function(name.c_str());
}
void LoadTexture(uint32_t id) {
  if (UIPlayer* s = GetActiveScreen()) s->LoadTexture(id);
}
void LoadTextureNamed(const std::string& name) { LoadTexture(TextureId(name)); }
void ReleaseTexture(uint32_t id) {
  if (UIPlayer* s = GetActiveScreen()) s->ReleaseTexture(id);
}
void ReleaseTextureNamed(const std::string& name) { ReleaseTexture(TextureId(name)); }
bool IsLoadedTexture(uint32_t id) {
  UIPlayer* s = GetActiveScreen();
  return s != nullptr && s->IsTextureLoaded(id);
}
bool IsLoadedTextureNamed(const std::string& name) { return IsLoadedTexture(TextureId(name)); }

ScriptUIPopupOption* CreatePopupOption(uint32_t ints, uint32_t floats, uint32_t texts) {
  UIPlayer* s = GetActiveScreen();
  return s != nullptr ? s->CreatePopupOption(ints, floats, texts) : nullptr;
}
ScriptUIPopupOption* GetPopupOption() {
  UIPlayer* s = GetActiveScreen();
  return s != nullptr ? s->popup_option() : nullptr;
}
ScriptUIPopupOption* GetParentPopupOption() {
  UIPlayer* s = GetActiveScreen();
  return s != nullptr ? s->GetParentPopupOption() : nullptr;
}
void ReleasePopupOption() {
  if (UIPlayer* s = GetActiveScreen()) s->DestroyPopupOption();
}

void WorldShutdownRequest() {
  if (UIPlayer* s = GetActiveScreen()) s->manager()->worldShutdownRequest = 1;
}
void PhotoModeTransitionRequest() {
  if (UIPlayer* s = GetActiveScreen()) s->manager()->photoModeRequest = 1;
}
// Outputs are copied back from temporaries, so every path writes them.
// The script engine may hand the "vptr" out slot 4-byte aligned: it is copied in.
void GetSystemMessageData(void* text, bool* flag, uint32_t* value) {
  UIPlayer* s = GetActiveScreen();
  UIManager* m = s != nullptr ? s->manager() : nullptr;
  const uint64_t address = m != nullptr ? Address(m->systemMessageText) : 0;
  std::memcpy(text, &address, sizeof address);
  *flag = m != nullptr && m->systemMessageFlag != 0;
  *value = m != nullptr ? m->systemMessageValue : 0;
}
void SetSystemMessageResult(int32_t result) {
  if (UIPlayer* s = GetActiveScreen()) s->manager()->systemMessageResult = result;
}
void RequestUserDataSlotIndex(uint32_t slot) {
  if (UIPlayer* s = GetActiveScreen()) s->manager()->requestedUserDataSlot = slot;
}
void ApplyKeyConfiguration() {
  if (UIPlayer* s = GetActiveScreen()) s->manager()->ApplyKeyConfiguration();
}
void LoadMessage(const std::string& name, uint32_t language) {
  if (UIPlayer* s = GetActiveScreen()) s->LoadMessageTable(name.c_str(), language);
}
bool IsLoadMessageEnd() {
  UIPlayer* s = GetActiveScreen();
  return s == nullptr || !s->IsMessageTableLoading();
}
// The text stays readable for later calls until the screen's table goes.
uint64_t FindMessage(const std::string& name, uint32_t index) {
  UIPlayer* s = GetActiveScreen();
  if (s == nullptr) return 0;
  const char16_t* text = s->FindMessage(MessageId(name), index);
  NoteMessageText(s, text);
  return Address(text);
}
uint32_t GetMultiMessageNum(const std::string& name) {
  UIPlayer* s = GetActiveScreen();
  return s != nullptr ? s->GetMultiMessageCount(MessageId(name)) : 0;
}
void ActivateLanguageFont(uint32_t language) {
  if (UIPlayer* s = GetActiveScreen()) s->ActivateLanguageFont(language);
}
bool IsMotionEnd() {
  UIPlayer* s = GetActiveScreen();
  return s == nullptr || s->root() == nullptr || s->root()->AllMotionsFinished(true, true);
}
void SetDefaultFocus(bool on) {
  if (UIPlayer* s = GetActiveScreen()) s->set_default_focus(on);
}
void SetInput(bool on) {
  if (UIPlayer* s = GetActiveScreen()) s->SetInput(on);
}
// In "on_preload" the manager running it; elsewhere the screen's manager.
void PreloadTexture(uint32_t id) {
  UIManager* m = GetPreloadingManager();
  if (m == nullptr) {
    if (UIPlayer* s = GetActiveScreen()) m = s->manager();
  }
  if (m != nullptr) m->PreloadTexture(id);
}
void PreloadTextureNamed(const std::string& name) { PreloadTexture(TextureId(name)); }

// "ui_popup_option" methods.
void PopupSetScriptText(ScriptUIPopupOption* o, uint32_t i, ScriptUIText* text) {
  if (text != nullptr) o->SetText(i, text->text());
  ReleaseHandle(text);
}
// Only a live text of the interface is copied; any other value is ignored.
void PopupSetPointerText(ScriptUIPopupOption* o, uint32_t i, uint64_t value) {
  char16_t copy[kScriptTextUnits];
  if (ReadScriptText(value, copy)) o->SetText(i, copy);
}
uint64_t PopupGetText(ScriptUIPopupOption* o, uint32_t i) { return Address(o->GetText(i)); }
void PopupSetInt(ScriptUIPopupOption* o, uint32_t i, int32_t v) { o->SetInt(i, v); }
int32_t PopupGetInt(ScriptUIPopupOption* o, uint32_t i) { return o->GetInt(i); }
void PopupSetFloat(ScriptUIPopupOption* o, uint32_t i, int32_t v) { o->SetFloat(i, float(v)); }
float PopupGetFloat(ScriptUIPopupOption* o, uint32_t i) { return o->GetFloat(i); }

struct Row {
  const char* declaration;
  asSFuncPtr function;
};

}  // namespace

int RegisterUiPopupOptionType(asIScriptEngine* engine) {
  int r = engine->RegisterObjectType("ui_popup_option", 0, asOBJ_REF | asOBJ_NOCOUNT);
  if (r < 0) return r;
  const Row methods[] = {
      {"void set_text(uint,ui_text@)", asFUNCTION(PopupSetScriptText)},
      {"void set_text(uint,vptr)", asFUNCTION(PopupSetPointerText)},
      {"vptr get_text(uint)", asFUNCTION(PopupGetText)},
      {"void set_int(uint,int)", asFUNCTION(PopupSetInt)},
      {"int get_int(uint)", asFUNCTION(PopupGetInt)},
      {"void set_float(uint,int)", asFUNCTION(PopupSetFloat)},
      {"float get_float(uint)", asFUNCTION(PopupGetFloat)},
  };
  for (const Row& m : methods) {
    r = engine->RegisterObjectMethod("ui_popup_option", m.declaration, m.function, asCALL_CDECL_OBJFIRST);
    if (r < 0) return r;
  }
  return 0;
}

const std::vector<UiGlobalFunction>& UiGlobalFunctions() {
  static const std::vector<UiGlobalFunction> rows = {
      {"void exit_request()", asFUNCTION(ExitRequest)},
      {"void popup_request(const string &in,bool =true)", asFUNCTION(PopupRequest)},
      {"void change_request(const string &in)", asFUNCTION(ChangeRequest)},
      {"void set_update_function(const string &in)", asFUNCTION(SetUpdateFunction)},
      {"void load_texture(uint)", asFUNCTION(LoadTexture)},
      {"void load_texture(const string &in)", asFUNCTION(LoadTextureNamed)},
      {"void release_texture(uint)", asFUNCTION(ReleaseTexture)},
      {"void release_texture(const string &in)", asFUNCTION(ReleaseTextureNamed)},
      {"bool is_loaded_texture(uint)", asFUNCTION(IsLoadedTexture)},
      {"bool is_loaded_texture(const string &in)", asFUNCTION(IsLoadedTextureNamed)},
      {"ui_popup_option@ create_popup_option(uint,uint,uint)", asFUNCTION(CreatePopupOption)},
      {"ui_popup_option@ get_popup_option()", asFUNCTION(GetPopupOption)},
      {"ui_popup_option@ get_parent_popup_option()", asFUNCTION(GetParentPopupOption)},
      {"void release_popup_option()", asFUNCTION(ReleasePopupOption)},
      {"void world_shutdown_request()", asFUNCTION(WorldShutdownRequest)},
      {"void photomode_transition_request()", asFUNCTION(PhotoModeTransitionRequest)},
      {"void get_system_message_data(vptr &out,bool &out,uint &out)", asFUNCTION(GetSystemMessageData)},
      {"void set_system_message_result(int)", asFUNCTION(SetSystemMessageResult)},
      {"void request_user_data_slot_index(uint)", asFUNCTION(RequestUserDataSlotIndex)},
      {"void apply_key_configuration()", asFUNCTION(ApplyKeyConfiguration)},
      {"void load_message(const string &in,uint=0)", asFUNCTION(LoadMessage)},
      {"bool is_load_message_end()", asFUNCTION(IsLoadMessageEnd)},
      {"vptr find_message(const string &in,uint=0)", asFUNCTION(FindMessage)},
      {"uint get_multi_message_num(const string &in)", asFUNCTION(GetMultiMessageNum)},
      {"void activate_language_font(uint)", asFUNCTION(ActivateLanguageFont)},
      {"bool is_motion_end()", asFUNCTION(IsMotionEnd)},
      {"void set_default_focus(bool)", asFUNCTION(SetDefaultFocus)},
      {"void set_input(bool)", asFUNCTION(SetInput)},
      {"void preload_texture(uint)", asFUNCTION(PreloadTexture)},
      {"void preload_texture(const string &in)", asFUNCTION(PreloadTextureNamed)},
  };
  return rows;
}

}  // namespace app::system
