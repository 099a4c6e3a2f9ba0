#include "script/ui/script_ui_motion.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>

#include "effects_sound/service/effect_service.h"
#include "runtime/name_hash.h"
#include "runtime/util/thread_random.h"
#include "script/event/script_links.h"
#include "script/ui/script_ref_type.h"
#include "script/ui/script_ui_node.h"

namespace app::system {

using namespace AngelScript;
using MotionResult = ext::ui::BaseControl::MotionResult;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void PlayOnEffectService(uint32_t id) {
  ScriptEngineLink* link = GetScriptEngineLink();
  EffectService* effects = link != nullptr ? link->effect_service() : nullptr;
  if (effects == nullptr) return;
  EffectHandle handle;
  effects->PlaySound2D(handle, 0, id);
}

std::atomic<ScriptUIMotion::SoundPlayer> g_sound_player{&PlayOnEffectService};

// Per channel: the value slots written (x, y, scale x, scale y, alpha, rotation; the
// second equals the first but for the scale pair) and the flag bits.
constexpr uint8_t kFirstSlot[7] = {0, 1, 2, 2, 3, 4, 5};
constexpr uint8_t kSecondSlot[7] = {0, 1, 3, 2, 3, 4, 5};
constexpr uint8_t kChannelFlags[7] = {
    MotionResult::kTransSet,  MotionResult::kTransSet,  MotionResult::kScaleXSet | MotionResult::kScaleYSet,
    MotionResult::kScaleXSet, MotionResult::kScaleYSet, MotionResult::kAlphaSet,
    MotionResult::kRotateSet};

}  // namespace

void ScriptUIMotion::SetSoundPlayer(SoundPlayer player) {
  g_sound_player.store(player != nullptr ? player : &PlayOnEffectService);
}

// Binders.

ScriptUIMotion::Binder::Binder(ScriptUIMotion* motion) : motion_(motion), serial_(motion->next_serial_++) {
  ++motion_->binders_;
}
ScriptUIMotion::Binder::Binder(const Binder& other) : motion_(other.motion_), serial_(0) { ++motion_->binders_; }
ScriptUIMotion::Binder::Binder(Binder&& other) noexcept : motion_(other.motion_), serial_(other.serial_) {
  other.serial_ = 0;
  ++motion_->binders_;
}
ScriptUIMotion::Binder::~Binder() {
  // The binding leaves its slot (unbound, replaced, or its control destroyed).
  if (serial_ != 0 && serial_ == motion_->binding_serial_) {
    motion_->binding_serial_ = 0;
    motion_->control_ = nullptr;
    motion_->slot_ = kUnbound;
  }
  --motion_->binders_;
  motion_->FreeIfUnused();
}
bool ScriptUIMotion::Binder::operator()(float& t, MotionResult& result) const { return motion_->Evaluate(t, result); }

// The motion.

void ScriptUIMotion::FreeIfUnused() {
  if (count_ == 0 && binders_ == 0) delete this;
}

void ScriptUIMotion::Release() {
  if (count_ == 0 || --count_ != 0) return;
  // The control must never call a freed motion: unbind first.
  binders_++;  // keeps the motion while the unbinding destroys its binder
  Unbind();
  binders_--;
  FreeIfUnused();
}

void ScriptUIMotion::SetParam(uint32_t channel, float from, float to, uint32_t curve, uint32_t period,
                              uint32_t duration, uint32_t delay, uint32_t repeat) {
  if (track_count_ >= kMaxTracks) return;
  Track& t = tracks_[track_count_++];
  t = Track{};
  t.channel = channel, t.from = from, t.to = to, t.curve = curve, t.period = period;
  t.duration = duration, t.delay = delay, t.repeat = repeat;
}

void ScriptUIMotion::Bind(ext::ui::BaseControl* control, uint32_t slot) {
  Unbind();
  if (control == nullptr || slot >= ext::ui::BaseControl::kSlotCount) return;
  Binder binder(this);
  const uint32_t serial = next_serial_ - 1;
  binders_++;  // the slot's old function may be this motion's copy: keep the motion
  control->SetMotionCallback(slot, ext::ui::BaseControl::MotionCallback(std::move(binder)));
  binders_--;
  control_ = control, slot_ = slot, binding_serial_ = serial;
}

void ScriptUIMotion::Unbind() {
  if (control_ == nullptr) return;
  ext::ui::BaseControl* control = control_;
  const uint32_t slot = slot_;
  control_ = nullptr, slot_ = kUnbound, binding_serial_ = 0;
  control->SetMotionCallback(slot, {});
}

void ScriptUIMotion::SetStartSound(uint32_t id, bool with_first_track) {
  start_sound_ = id;
  if (id != 0) start_with_first_track_ = with_first_track ? 1 : 0;
}

void ScriptUIMotion::PlayStartSound() {
  start_sound_played_ = 1;
  g_sound_player.load()(start_sound_);
}

bool ScriptUIMotion::Evaluate(float& t, MotionResult& result) {
  ScriptEngineLink* link = GetScriptEngineLink();
  return Evaluate(t, result, (link != nullptr ? link->frame_time() : 1.0f / 60.0f) * 60.0f);
}

bool ScriptUIMotion::Evaluate(float& t, MotionResult& result, float step) {
  if (t < step) {
    start_sound_played_ = 0;
    if (start_sound_ != 0 && start_with_first_track_ == 0) PlayStartSound();
  }
  bool finished = true;
  // Written into the result at the end; slots follow kFirstSlot.
  float v[6] = {result.trans_x, result.trans_y, result.scale_x, result.scale_y, result.alpha, result.rotate};
  uint8_t flags = result.flags;
  uint8_t written = 0;  // channels written in this call
  float value = 0;
  const auto write = [&](uint32_t channel) {
    if (channel >= 7) return;
    written |= uint8_t(1u << channel);
    v[kFirstSlot[channel]] = value;
    v[kSecondSlot[channel]] = value;
    flags |= kChannelFlags[channel];
  };
  for (uint32_t i = 0; i < track_count_; ++i) {
    Track& k = tracks_[i];
    if (t < float(k.delay)) {
      value = k.from;
      if (k.repeat == 0) finished = false;
      if (k.channel < 7 && (written & (1u << k.channel)) == 0) write(k.channel);
      continue;
    }
    if (start_sound_ != 0 && start_sound_played_ == 0) PlayStartSound();
    float u = t - float(k.delay);
    const float d = float(k.duration);
    // A track of no length is at its end at once (no division by zero): `from` for the
    // pulse curves 7 and 8, else `to`.
    if (k.duration == 0) {
      value = (k.curve == 7 || k.curve == 8) ? k.from : k.to;
      write(k.channel);
      continue;
    }
    if (k.repeat == 1) {
      u -= std::trunc(u / d) * d;
    } else if (k.repeat == 2) {
      const float p = 2 * d;
      u -= std::trunc(u / p) * p;
      if (u >= d) u = p - u;
    }
    if (u >= d) {
      value = (k.curve == 7 || k.curve == 8) ? k.from : k.to;
      write(k.channel);
      continue;
    }
    if (k.repeat == 0) finished = false;
    const float delta = k.to - k.from, r = u / d;
    switch (k.curve) {
      case 0: value = k.from + delta * u / d; break;
      case 1: value = k.from + delta * std::sin(r * kPi / 2); break;
      case 2: value = k.from + delta * (std::sin(r * kPi / 2) * (1 - r) + r); break;
      case 3: value = k.from + delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1); break;
      case 4: value = k.from + delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1) * r; break;
      case 5: value = k.from + delta * (std::sin(u * kPi / 2 / (d * 0.5f) + 3 * kPi / 2) * 0.5f + 0.5f); break;
      case 6: {
        const float a = u * kPi / 2 / (d * 0.5f) + 3 * kPi / 2;
        const float s = std::sin(a) * 0.5f + 0.5f;
        value = k.from + (r < 0.5f ? delta * s * 2 * r : delta * (s * (2 - 2 * r) + (2 * r - 1)));
        break;
      }
      case 7:
      case 8: {
        // A period of 0 takes the short-period branch (no division by zero).
        const uint32_t n = k.period != 0 ? uint32_t(u / float(k.period)) : 0;
        if (n != k.last_step) {
          k.amplitude = k.curve == 7 ? 1.0f : qor::util::ThreadRandom::Get().NextFloat();
          k.last_step = n;
        }
        if (k.period < 3) {
          value = k.from + k.amplitude * k.to;
        } else {
          const float p = float(k.period);
          value = k.from + std::sin((u - float(n & ~1u) * p) * 2 * kPi / (2 * p)) * k.amplitude * k.to;
        }
        break;
      }
      default:
        break;  // an unknown curve writes the value last computed
    }
    write(k.channel);
  }
  result.trans_x = v[0], result.trans_y = v[1], result.scale_x = v[2], result.scale_y = v[3];
  result.alpha = v[4], result.rotate = v[5];
  result.flags = flags;
  t += step;
  return finished;
}

// Registration.

namespace {

ScriptUIMotion* MotionFactory() { return new ScriptUIMotion(); }
void MotionAddRef(ScriptUIMotion* m) { m->AddRef(); }
void MotionRelease(ScriptUIMotion* m) { m->Release(); }
void MotionSetParam(ScriptUIMotion* m, uint32_t channel, float from, float to, uint32_t curve, uint32_t period,
                    uint32_t duration, uint32_t delay, uint32_t repeat) {
  m->SetParam(channel, from, to, curve, period, duration, delay, repeat);
}
void MotionClearParam(ScriptUIMotion* m) { m->ClearParam(); }
void MotionBind(ScriptUIMotion* m, ScriptUINode* node, uint32_t slot) {
  m->Bind(node != nullptr ? node->control() : nullptr, slot);
  ReleaseHandle(node);
}
void MotionUnbind(ScriptUIMotion* m) { m->Unbind(); }
void MotionSetStartSe(ScriptUIMotion* m, const std::string& name, bool with_first_track) {
  m->SetStartSound(name.empty() ? 0 : qor::util::NameHash(std::string_view(name)), with_first_track);
}

}  // namespace

int RegisterUiMotionType(asIScriptEngine* engine) {
  const ScriptFunction factories[] = {{"ui_motion@ f()", asFUNCTION(MotionFactory)}};
  const ScriptFunction methods[] = {
      {"void set_param(uint,float,float,uint,uint,uint,uint,uint)", asFUNCTION(MotionSetParam)},
      {"void clear_param()", asFUNCTION(MotionClearParam)},
      {"void bind(ui_node@,uint)", asFUNCTION(MotionBind)},
      {"void unbind()", asFUNCTION(MotionUnbind)},
      {"void set_start_se(string &in,bool=true)", asFUNCTION(MotionSetStartSe)},
  };
  return RegisterScriptRefType(engine, "ui_motion", factories, asFUNCTION(MotionAddRef), asFUNCTION(MotionRelease),
                               methods);
}

}  // namespace app::system
