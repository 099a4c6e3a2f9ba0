#pragma once
// "ui_motion": a control motion computed from up to eight parameter tracks (channel,
// from, to, curve, period, duration, delay, repeat), bound to one motion slot of a control
// as its motion function, with an optional start sound.
#include <angelscript.h>

#include <cstdint>

#include "ui/controls/base_control.h"

namespace app::system {

class ScriptUIMotion {
 public:
  static constexpr uint32_t kMaxTracks = 8;
  static constexpr uint32_t kUnbound = 0xFFFFFFFFu;

  struct Track {
    float from = 0, to = 0;
    uint32_t channel = 0;   // 0 x, 1 y, 2 scale, 3 scale x, 4 scale y, 5 alpha, 6 rotation
    uint32_t duration = 0;  // frames
    uint32_t curve = 0;     // 0-8
    uint32_t period = 0;    // frames, curves 7 and 8
    uint32_t delay = 0;     // frames
    uint32_t repeat = 0;    // 0 once, 1 loop, 2 back and forth
    uint32_t last_step = 0xFFFFFFFFu;
    float amplitude = 0;
  };

  // The motion function installed on the slot: calls the motion's evaluator. Copies (a
  // cloned control's) keep the motion alive but are not its binding.
  class Binder {
   public:
    explicit Binder(ScriptUIMotion* motion);
    Binder(const Binder& other);
    Binder(Binder&& other) noexcept;
    Binder& operator=(const Binder&) = delete;
    ~Binder();
    bool operator()(float& t, ext::ui::BaseControl::MotionResult& result) const;

   private:
    ScriptUIMotion* motion_;
    uint32_t serial_;  // the binding's serial; 0 for copies
  };

  ScriptUIMotion() = default;
  ScriptUIMotion(const ScriptUIMotion&) = delete;
  ScriptUIMotion& operator=(const ScriptUIMotion&) = delete;

  void AddRef() { ++count_; }
  // At 0: unbinds, and frees the motion once no copied binder holds it.
  void Release();

  // Appends a track while fewer than eight exist.
  void SetParam(uint32_t channel, float from, float to, uint32_t curve, uint32_t period, uint32_t duration,
                uint32_t delay, uint32_t repeat);
  void ClearParam() { track_count_ = 0; }
  // Installs the motion on the control's slot (replacing what it held).
  void Bind(ext::ui::BaseControl* control, uint32_t slot);
  void Unbind();
  // 0 for none; else the sound plays at the first call, or with `with_first_track` when
  // the first track whose delay has passed runs.
  void SetStartSound(uint32_t id, bool with_first_track);

  // One update at motion time `t` (frames, advanced by `step`): writes the tracks' values
  // and answers whether the motion has finished.
  bool Evaluate(float& t, ext::ui::BaseControl::MotionResult& result, float step);
  // The same with the engine's frame (frame time x 60).
  bool Evaluate(float& t, ext::ui::BaseControl::MotionResult& result);

  ext::ui::BaseControl* control() const { return control_; }
  uint32_t slot() const { return slot_; }
  uint32_t track_count() const { return track_count_; }
  const Track& track(uint32_t i) const { return tracks_[i]; }
  bool start_sound_played() const { return start_sound_played_ != 0; }

  // Where the start sound goes; the effect service's 2-D sound by default. Tests set their own.
  using SoundPlayer = void (*)(uint32_t id);
  static void SetSoundPlayer(SoundPlayer player);

 private:
  ~ScriptUIMotion() = default;
  void PlayStartSound();
  void FreeIfUnused();

  ext::ui::BaseControl* control_ = nullptr;
  uint32_t slot_ = kUnbound;
  Track tracks_[kMaxTracks];
  uint32_t track_count_ = 0;
  uint32_t count_ = 1;
  uint32_t start_sound_ = 0;
  uint8_t start_with_first_track_ = 0, start_sound_played_ = 0;
  uint32_t binders_ = 0;        // live Binder objects
  uint32_t binding_serial_ = 0;  // the serial of the installed binding, 0 when unbound
  uint32_t next_serial_ = 1;
};

// Registers "ui_motion" (factory, reference behaviours, 5 methods).
int RegisterUiMotionType(AngelScript::asIScriptEngine* engine);

}  // namespace app::system
