#include "script/ui/script_ui_effect.h"

#include <string>

#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/script_ref_type.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_values.h"
#include "ui/controls/base_control.h"

namespace app::system {

using namespace AngelScript;

EffectService* ScriptUIEffect::Service() {
  ScriptEngineLink* link = GetScriptEngineLink();
  return link != nullptr ? link->effect_service() : nullptr;
}

ScriptUIEffect::~ScriptUIEffect() { ReleaseHandle(node_); }

void ScriptUIEffect::Release() {
  if (count_ == 0 || --count_ != 0) return;
  Stop();
  delete this;
}

void ScriptUIEffect::Position(float out[2]) const {
  const ext::ui::BaseControl* control = node_ != nullptr ? node_->control() : nullptr;
  if (control == nullptr) {
    out[0] = offset_[0], out[1] = offset_[1];
    return;
  }
  uint32_t width = 0, height = 0;
  UIManager::CurrentRenderSize(&width, &height);
  const float x = control->world_trans().x + offset_[0] * control->world_scale().x;
  const float y = control->world_trans().y + offset_[1] * control->world_scale().y;
  out[0] = width != 0 ? x * 1920.0f / float(width) : x;
  out[1] = height != 0 ? y * 1080.0f / float(height) : y;
}

void ScriptUIEffect::SetTrans(ScriptUINode* node, float x, float y) {
  if (node != nullptr) node->AddRef();
  ReleaseHandle(node_);
  node_ = node;
  offset_[0] = x, offset_[1] = y;
  EffectService* effects = Service();
  if (effects == nullptr || instance_.null()) return;
  EffectReference held = effects->GetInstance(instance_);
  if (held) {
    float position[2];
    Position(position);
    EffectRequest::SetPosition2D(held.get(), position[0], position[1]);
  }
  held.Release();
}

namespace {

struct PlaySetUp {
  const float* scale;
  bool with_scale;
};

// Writes the scale (effects only) and the user-interface effect group.
void ConfigurePlay(void* context, EffectPlayOptions* options) {
  const auto* set_up = static_cast<const PlaySetUp*>(context);
  if (set_up->with_scale) options->scale[0] = set_up->scale[0], options->scale[1] = set_up->scale[1];
  options->group_mask = kUIEffectGroupMask;
}

}  // namespace

void ScriptUIEffect::Play(bool ex) {
  Stop();
  EffectService* effects = Service();
  if (effects == nullptr) return;
  PlaySetUp set_up{scale_, !is_sound_};
  const EffectConfigure configure{&set_up, &ConfigurePlay};
  if (is_sound_) {
    ex ? effects->PlaySound2DEx(instance_, 0, effect_id_, configure) : effects->PlaySound2D(instance_, 0, effect_id_, configure);
    return;
  }
  float position[2];
  Position(position);
  if (ex) {
    effects->PlayEffect2DEx(instance_, 0, effect_id_, kind_, position, rotation_, configure);
  } else {
    effects->PlayEffect2D(instance_, 0, effect_id_, kind_, position, rotation_, configure);
  }
}

void ScriptUIEffect::Stop() {
  if (instance_.null()) return;
  if (EffectService* effects = Service()) effects->Stop(instance_, 0.0f);
  instance_ = EffectHandle{};
}

namespace {

ScriptUIEffect* EffectFactory() {
  UIPlayer* screen = RunningScreen();
  return new ScriptUIEffect(screen != nullptr ? screen->manager()->kind() : 0);
}
void EffectAddRef(ScriptUIEffect* e) { e->AddRef(); }
void EffectRelease(ScriptUIEffect* e) { e->Release(); }
void EffectSetEffect(ScriptUIEffect* e, const std::string& name, bool is_sound) {
  e->SetEffect(name.empty() ? 0 : qor::util::NameHash(std::string_view(name)), is_sound);
}
void EffectSetTrans(ScriptUIEffect* e, ScriptUINode* node, float x, float y) {
  e->SetTrans(node, x, y);
  ReleaseHandle(node);
}
// A 2-element array as the offset; anything else leaves the effect as it is.
void EffectSetTransDictionary(ScriptUIEffect* e, ScriptUINode* node, const CScriptDictValue* value) {
  float v[2];
  if (DictionaryNumbers(value, v, 2)) e->SetTrans(node, v[0], v[1]);
  ReleaseHandle(node);
}
void EffectSetScale(ScriptUIEffect* e, float x, float y) { e->SetScale(x, y); }
void EffectSetScaleDictionary(ScriptUIEffect* e, const CScriptDictValue* value) {
  float v[2];
  if (DictionaryNumbers(value, v, 2)) e->SetScale(v[0], v[1]);
}
void EffectSetRotate(ScriptUIEffect* e, float radians) { e->SetRotate(radians); }
void EffectPlay(ScriptUIEffect* e, bool ex) { e->Play(ex); }
void EffectStop(ScriptUIEffect* e) { e->Stop(); }

}  // namespace

int RegisterUiEffectType(asIScriptEngine* engine) {
  const ScriptFunction factories[] = {{"ui_effect@ f()", asFUNCTION(EffectFactory)}};
  const ScriptFunction methods[] = {
      {"void set_effect(string &in,bool=false)", asFUNCTION(EffectSetEffect)},
      {"void set_trans(ui_node@,float,float)", asFUNCTION(EffectSetTrans)},
      {"void set_trans(ui_node@,dictionaryValue &in)", asFUNCTION(EffectSetTransDictionary)},
      {"void set_scale(float,float)", asFUNCTION(EffectSetScale)},
      {"void set_scale(dictionaryValue &in)", asFUNCTION(EffectSetScaleDictionary)},
      {"void set_rotate(float)", asFUNCTION(EffectSetRotate)},
      {"void play(bool=false)", asFUNCTION(EffectPlay)},
      {"void stop()", asFUNCTION(EffectStop)},
  };
  return RegisterScriptRefType(engine, "ui_effect", factories, asFUNCTION(EffectAddRef), asFUNCTION(EffectRelease),
                               methods);
}

}  // namespace app::system
