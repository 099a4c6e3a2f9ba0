// Screen fades: per 2D view two layers of two slots, each fading to a colour or back to
// transparent; a layer shows slot 1 composited over slot 0.
#include <algorithm>
#include <cmath>

#include "engine/core/engine_proxy.h"

namespace zk {

namespace {

constexpr float kMinDuration = 1.1920929e-7f;

// A fade's length: a non-finite or too short duration (NaN, infinity, zero or negative)
// is the minimum, so every fade completes and its colour stays finite.
float FadeLength(float duration) {
  return std::isfinite(duration) && duration > kMinDuration ? duration : kMinDuration;
}

// Slot s of a layer for Start and End: 0 or 1 only.
FadeSlot* SlotAt(FadeLayer* layer, int32_t slot) {
  return layer != nullptr && slot >= 0 && slot < 2 ? &layer->slots[slot] : nullptr;
}

// A query over slot s: 0 or 1, or either slot for 2 and above.
template <typename Test>
bool AnySlot(const FadeLayer* layer, int32_t slot, Test test) {
  if (layer == nullptr || slot < 0) return false;
  if (slot >= 2) return test(layer->slots[0]) || test(layer->slots[1]);
  return test(layer->slots[slot]);
}

void Advance(FadeSlot& s, float time_step) {
  if (s.duration == 0.0f || !(s.progress < 1.0f)) return;
  s.elapsed += time_step;
  const float length = std::fabs(s.duration);
  if (s.elapsed >= length) {
    s.progress = 1.0f;
    if (s.duration < 0.0f) s.duration = 0.0f;
  } else {
    s.progress = s.elapsed / length;
  }
}

}  // namespace

FadeLayer* EngineProxy::FadeLayerAt(uint32_t view, int32_t layer) {
  return const_cast<FadeLayer*>(static_cast<const EngineProxy*>(this)->FadeLayerAt(view, layer));
}

const FadeLayer* EngineProxy::FadeLayerAt(uint32_t view, int32_t layer) const {
  // Negative layers are refused as well as those above 1.
  if (view >= views_.size() || layer < 0 || layer >= 2) return nullptr;
  const FadeLayer& l = views_[view].fades[layer];
  return l.mesh != nullptr ? &l : nullptr;
}

void EngineProxy::StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) {
  FadeSlot* s = SlotAt(FadeLayerAt(view, layer), slot);
  if (s == nullptr || colour == nullptr) return;
  const float d = FadeLength(duration);
  if (s->idle()) {
    s->start[0] = colour[0];
    s->start[1] = colour[1];
    s->start[2] = colour[2];
    s->start[3] = 0.0f;
  } else {
    float shown[4];
    s->CurrentColour(shown);
    std::copy(shown, shown + 4, s->start);
  }
  std::copy(colour, colour + 4, s->target);
  s->duration = d;
  s->progress = 0.0f;
  s->elapsed = 0.0f;
}

void EngineProxy::EndFade(uint32_t view, int32_t layer, int32_t slot, float duration) {
  FadeSlot* s = SlotAt(FadeLayerAt(view, layer), slot);
  if (s == nullptr || s->idle()) return;
  float shown[4];
  s->CurrentColour(shown);
  std::copy(shown, shown + 4, s->start);
  std::copy(shown, shown + 3, s->target);
  s->target[3] = 0.0f;
  s->duration = -FadeLength(duration);
  s->progress = 0.0f;
  s->elapsed = 0.0f;
}

bool EngineProxy::IsFading(uint32_t view, int32_t layer, int32_t slot) const {
  return AnySlot(FadeLayerAt(view, layer), slot, [](const FadeSlot& s) { return s.duration != 0.0f; });
}

bool EngineProxy::IsFadingToColour(uint32_t view, int32_t layer, int32_t slot) const {
  return AnySlot(FadeLayerAt(view, layer), slot,
                 [](const FadeSlot& s) { return s.duration > 0.0f && s.progress < 1.0f; });
}

bool EngineProxy::IsFadingToClear(uint32_t view, int32_t layer, int32_t slot) const {
  return AnySlot(FadeLayerAt(view, layer), slot,
                 [](const FadeSlot& s) { return s.duration < 0.0f && s.progress < 1.0f; });
}

void EngineProxy::UpdateViewFades(uint32_t view, float time_step) {
  for (int32_t l = 0; l < 2; ++l) {
    FadeLayer* layer = FadeLayerAt(view, l);
    if (layer == nullptr) continue;
    FadeSlot& s0 = layer->slots[0];
    FadeSlot& s1 = layer->slots[1];
    if (s0.idle() && s1.idle()) continue;  // the quad keeps its last colour
    Advance(s0, time_step);
    Advance(s1, time_step);
    float result[4];
    s0.CurrentColour(result);
    if (!s1.idle()) {
      float b[4];
      s1.CurrentColour(b);
      if (result[3] >= kMinDuration) {
        const float alpha = (1.0f - b[3]) * result[3] + b[3];
        if (alpha >= kMinDuration) {
          for (int i = 0; i < 3; ++i) result[i] = (result[i] * result[3] * (1.0f - b[3]) + b[i] * b[3]) / alpha;
          result[3] = alpha;
        }
      } else {
        std::copy(b, b + 4, result);
      }
    }
    display_services_->WriteFadeQuad(view, static_cast<uint32_t>(l), result);
  }
}

}  // namespace zk
