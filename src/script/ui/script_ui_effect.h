#pragma once
// "ui_effect": a 2-D effect or sound placed on the screen, optionally following a
// control, playing at most one instance at a time in the render view of its screen's
// manager.
#include <angelscript.h>

#include <cstdint>

#include "effects_sound/service/effect_service.h"

namespace app::system {

class ScriptUINode;

class ScriptUIEffect {
 public:
  // `kind` is the kind of the screen's manager (view kind + 1).
  explicit ScriptUIEffect(uint32_t kind) : kind_(kind) {}
  ScriptUIEffect(const ScriptUIEffect&) = delete;
  ScriptUIEffect& operator=(const ScriptUIEffect&) = delete;

  void AddRef() { ++count_; }
  // At 0: stops a playing instance and frees the effect.
  void Release();

  void SetEffect(uint32_t id, bool is_sound) { effect_id_ = id, is_sound_ = is_sound; }
  // Follows the node's control (null: none) at the offset; a playing instance moves at once.
  void SetTrans(ScriptUINode* node, float x, float y);
  void SetScale(float x, float y) { scale_[0] = x, scale_[1] = y; }
  void SetRotate(float radians) { rotation_ = radians; }
  // Stops what plays, then plays anew (the "Ex" twin with `ex`).
  void Play(bool ex);
  void Stop();

  // The effect position in the 1920 x 1080 effect space: the control's position in
  // render pixels plus the offset times its scale, mapped from the render size; without
  // a control the offset itself.
  void Position(float out[2]) const;

  uint32_t effect_id() const { return effect_id_; }
  bool is_sound() const { return is_sound_; }
  EffectHandle instance() const { return instance_; }

 private:
  ~ScriptUIEffect();
  static EffectService* Service();

  uint32_t count_ = 1;
  uint32_t kind_;
  uint32_t effect_id_ = 0;
  ScriptUINode* node_ = nullptr;  // held: its control goes null when the control is destroyed
  float offset_[2] = {0, 0};
  float scale_[2] = {1, 1};
  float rotation_ = 0;
  EffectHandle instance_{};
  bool is_sound_ = false;
};

// Registers "ui_effect" (factory, reference behaviours, 8 methods).
int RegisterUiEffectType(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
